/*
 * Builds a Qt file dialog from a request. For saving, it checks the chosen path against the
 * request's refusal before Qt accepts it. Chosen turns an accepted selection into a FolderItem.
 */
#include "platform/ui/FileDialog.h"

namespace tamrix {

FileDialog::FileDialog(QWidget* parent, const FileDialogRequest& request, Mode mode)
    : QFileDialog(parent, QString::fromStdString(request.title),
                  QString::fromStdString(Seams::Current().StartFolder(request)),
                  QString::fromStdString(request.filter)) {
  if (mode == Mode::Save) {
    // Qt's own dialog routes acceptance through the overridden accept() below, which holds the
    // refusal check.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Added before the name is checked and before the dialog asks whether
    // to replace an existing file.
    setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    if (!request.suggestedName.empty()) selectFile(QString::fromStdString(request.suggestedName));
    refuse_ = request.refuse;
  } else {
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
  }
}

std::shared_ptr<FolderItem> FileDialog::Chosen() const {
  if (result() != QDialog::Accepted) return nullptr;
  const QStringList files = selectedFiles();
  // An empty first path gives nullptr rather than a FolderItem with no path.
  if (files.isEmpty() || files.first().isEmpty()) return nullptr;
  return std::make_shared<FolderItem>(files.first().toStdString());
}

void FileDialog::accept() {
  const QStringList files = selectedFiles();
  // Folders are not checked, so choosing a folder still reaches Qt's accept, which enters it.
  if (refuse_ && !files.isEmpty() && !QFileInfo(files.first()).isDir()) {
    const std::string reason = refuse_(files.first().toStdString());
    if (!reason.empty()) {
      // Returning without the base accept keeps the dialog open for another name.
      Seams::Current().messageBox(reason);
      return;
    }
  }
  QFileDialog::accept();
}

}  // namespace tamrix

/*
 * Builds the production seams from Qt dialogs and desktop services, held in one function-local
 * static that Current() returns. Each dialog runs under BusyScope::Pause, so it takes input while
 * work is going on. File dialogs also record the chosen file's folder in lastFolder, and
 * StartFolder falls back to it when a request names no folder.
 */
#include "platform/ui/Seams.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <filesystem>
#include <utility>

#include "platform/ui/BusyScope.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Window.h"

namespace tamrix {

namespace {

// Window::ShowModal lets input through while it runs.
void RunModal(Window& window) {
  // The window may be deleted while it is shown (a document window deletes itself on close), so
  // the guard is checked before each later use.
  QPointer<Window> guard(&window);
  QEventLoop loop;
  QObject::connect(&window, &Window::Closed, &loop, &QEventLoop::quit);
  window.setWindowModality(Qt::ApplicationModal);
  window.Show();
  // Skips the loop when the window is gone or hidden after Show, because Closed would then never
  // come to end it.
  if (guard && window.isVisible()) loop.exec(QEventLoop::DialogExec);
  if (guard) window.setWindowModality(Qt::NonModal);
}

std::shared_ptr<FolderItem> RunFileDialog(const FileDialogRequest& request, FileDialog::Mode mode) {
  BusyScope::Pause pause;
  FileDialog dialog(QApplication::activeWindow(), request, mode);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  std::shared_ptr<FolderItem> chosen = dialog.Chosen();
  if (chosen) {
    // Keeps the parent folder: for /home/u/a.eqns the next dialog starts in /home/u.
    Seams::Current().lastFolder =
        std::filesystem::path(chosen->AbsolutePath()).parent_path().string();
  }
  return chosen;
}

ScreenSize AvailableArea(const QScreen* screen) {
  // No screen gives an all-zero size, which PlaceNew treats as an empty area and then leaves the
  // window where it is.
  if (!screen) return ScreenSize{};
  const QRect area = screen->availableGeometry();
  return ScreenSize{area.width(), area.height(), area.left(), area.top()};
}

}  // namespace

Seams& Seams::Current() {
  // Initialised on the first call; a test can assign other functions through this reference.
  static Seams current = Production();
  return current;
}

Seams Seams::Production() {
  Seams seams;
  seams.messageBox = [](const std::string& message) {
    BusyScope::Pause pause;
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                    QString::fromStdString(message), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
  };
  seams.runModal = RunModal;
  seams.openFile = [](const FileDialogRequest& request) {
    return RunFileDialog(request, FileDialog::Mode::Open);
  };
  seams.saveFile = [](const FileDialogRequest& request) {
    return RunFileDialog(request, FileDialog::Mode::Save);
  };
  seams.selectColor = [](Color& color, const std::string& prompt) {
    BusyScope::Pause pause;
    QColor chosen =
        QColorDialog::getColor(QColor(color.Red(), color.Green(), color.Blue()),
                               QApplication::activeWindow(), QString::fromStdString(prompt));
    // An invalid colour means the dialog was cancelled, and `color` stays untouched.
    if (!chosen.isValid()) return false;
    color = Color::FromRGB(chosen.red(), chosen.green(), chosen.blue());
    return true;
  };
  seams.fontNames = [] {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
    return names;
  };
  seams.screenSize = [] { return AvailableArea(QGuiApplication::primaryScreen()); };
  seams.screenAt = [](const QPoint& at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    // A point that lies on no screen falls back to the primary screen.
    return AvailableArea(screen ? screen : QGuiApplication::primaryScreen());
  };
  seams.showURL = [](const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  };
  seams.setClipboardPicture = [](const QImage& picture) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture);
  };
  return seams;
}

std::string Seams::StartFolder(const FileDialogRequest& request) const {
  if (!request.folder.empty()) return request.folder;
  if (!lastFolder.empty()) return lastFolder;
  return QDir::homePath().toStdString();
}

}  // namespace tamrix

#pragma once

#include <QFileDialog>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/FolderItem.h"
#include "platform/ui/Seams.h"

namespace tamrix {

// Qt's file dialog set up from a request: its title and filter, the folder
// it starts in (Seams::StartFolder), and for saving the suggested name and
// the suffix added to a name typed without one. Saving checks the file
// chosen against the request's refusal before it asks whether to replace an
// existing file; a refused file is told to the user (Seams messageBox) and
// the dialog stays open. Qt's own dialog is used for saving on every
// platform, so that the check comes before the question.
class FileDialog : public QFileDialog {
  Q_OBJECT

 public:
  enum class Mode { Open, Save };

  FileDialog(QWidget* parent, const FileDialogRequest& request, Mode mode);

  // The file chosen, once the dialog was accepted; nullptr otherwise.
  std::shared_ptr<FolderItem> Chosen() const;

 public slots:
  void accept() override;

 private:
  std::function<std::string(const std::string& path)> refuse_;
};

}  // namespace tamrix

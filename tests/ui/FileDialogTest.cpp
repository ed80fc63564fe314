// The file dialogs: where they start, and a save that refuses a file before
// it would ask whether to replace it.
#include <gmock/gmock.h>

#include <unistd.h>
#include <QDir>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/FileDialog.h"
#include "platform/ui/Seams.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seams->messageBox = [this](const std::string& message) { messages.push_back(message); };
    dir = fs::temp_directory_path() / ("tamrix_file_dialog_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  ScopedSeams seams;
  std::vector<std::string> messages;
  fs::path dir;
};

TEST_F(FileDialogTest, StartsInTheRequestsFolderElseTheLastUsedElseHome) {
  FileDialogRequest request;
  EXPECT_EQ(seams->StartFolder(request), QDir::homePath().toStdString());
  seams->lastFolder = "/last/used";
  EXPECT_EQ(seams->StartFolder(request), "/last/used");
  request.folder = "/the/document";
  EXPECT_EQ(seams->StartFolder(request), "/the/document");

  // The dialog itself opens there, with the request's filter.
  request.folder = dir.string();
  request.filter = "tamrix (*.eqns *.tamrix)";
  for (auto mode : {FileDialog::Mode::Open, FileDialog::Mode::Save}) {
    FileDialog dialog(nullptr, request, mode);
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir.string());
    EXPECT_EQ(dialog.selectedNameFilter().toStdString(), request.filter);
  }
}

TEST_F(FileDialogTest, ASaveRefusesAFileBeforeItAsksToReplaceIt) {
  const std::string held = (dir / "held.eqns").string();
  std::vector<std::string> asked;
  FileDialogRequest request;
  request.folder = dir.string();
  request.suggestedName = "Saved Tamrix Stuff.tamrix";
  request.defaultSuffix = "eqns";
  request.refuse = [&](const std::string& path) {
    asked.push_back(path);
    return path == held ? std::string("The file is open in another window.") : std::string();
  };
  FileDialog dialog(nullptr, request, FileDialog::Mode::Save);

  // A name without an extension is checked with the suffix the dialog adds.
  // (The file does not exist: were it not refused, the dialog would take it
  // without asking anything.)
  dialog.selectFile("held");
  dialog.accept();
  EXPECT_EQ(asked, std::vector<std::string>{held});
  EXPECT_EQ(messages, std::vector<std::string>{"The file is open in another window."});
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.Chosen());

  // Another name is taken.
  dialog.selectFile("free.tamrix");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_TRUE(dialog.Chosen());
  EXPECT_EQ(dialog.Chosen()->AbsolutePath(), (dir / "free.tamrix").string());
  EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
}  // namespace tamrix

#pragma once

#include <gmock/gmock.h>

#include <unistd.h>
#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Seams.h"
#include "platform/ui/WindowList.h"
#include "shell/DocumentWindow.h"
#include "shell/Startup.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {

// The text of a file that FakeDocumentWindow refuses as it would refuse a
// file that is not a document.
inline constexpr char kNotADocument[] = "not a document";

// A document window that records what the application object asks of it.
// Its load reads the file: one that holds kNotADocument fails with the
// document window's message, and the window stays as it was.
class FakeDocumentWindow : public DocumentWindow {
 public:
  explicit FakeDocumentWindow(std::vector<std::string>* log) : log_(log) {
    SetContentSize(200, 100);
  }

  bool hasEquations = false;
  bool modified = false;
  bool keepOpen = false;
  int loads = 0;
  std::string name;

  bool IsEmpty() override { return !hasEquations && !modified && !theFile; }
  bool HasFile(const FolderItem& file) override {
    return theFile && theFile->AbsolutePath() == file.AbsolutePath();
  }
  void LoadEverything() override {
    ++loads;
    if (!theFile) theFile = Seams::Current().openFile(OpenRequest());
    if (!theFile) return;
    std::ifstream in(theFile->AbsolutePath(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text == kNotADocument) {
      log_->push_back(name + " refuses " + theFile->Name());
      Seams::Current().messageBox("Invalid tamrix file " + theFile->AbsolutePath());
      theFile = loaded_;
      return;
    }
    log_->push_back(name + " loads " + theFile->Name());
    loaded_ = theFile;
  }
  bool Event_CancelClose(bool) override {
    log_->push_back(name + (keepOpen ? " stays" : " closes"));
    return keepOpen;
  }

 private:
  std::vector<std::string>* log_;
  std::shared_ptr<FolderItem> loaded_;
};

// Start-up without the default view: file types, the application object
// with the shared menu bar and its handlers, and a factory of fake windows
// named "new1", "new2", ... Messages are kept in `messages`; `folder` is a
// folder of this test's own for documents (Doc).
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = (std::filesystem::temp_directory_path() /
              ("tamrix_shell_app_" + std::to_string(::getpid())))
                 .string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    seams->messageBox = [this](const std::string& message) { messages.push_back(message); };
    DocumentWindow::SetFactory([this] { return NewFake("new" + std::to_string(++created)); });
    InitFileTypes();
    NewAppInstance();
    ApplicationAddMenuHandlers();
  }
  void TearDown() override {
    Shutdown();
    DocumentWindow::SetFactory(nullptr);
    std::filesystem::remove_all(folder);
  }

  FakeDocumentWindow* NewFake(const std::string& title) {
    auto* window = new FakeDocumentWindow(&log);
    window->name = title;
    window->Show();
    return window;
  }
  // The absolute path of `name` in the test's folder, written with
  // `content` first unless that is null.
  std::string Doc(const std::string& name, const char* content = "document") const {
    const std::string path = folder + "/" + name;
    if (content) std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  int DocumentWindowCount() const {
    int count = 0;
    for (int i = 0; i < WindowList::Count(); ++i) {
      if (dynamic_cast<DocumentWindow*>(WindowList::At(i))) ++count;
    }
    return count;
  }
  static void DeleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  ScopedSeams seams;
  std::string folder;
  std::vector<std::string> log;
  std::vector<std::string> messages;
  int created = 0;
};

}  // namespace tamrix

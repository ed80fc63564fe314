#pragma once

#include <gmock/gmock.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Seams.h"
#include "platform/ui/WindowList.h"
#include "shell/DocumentWindow.h"
#include "shell/Startup.h"

namespace tamrix {

// A document window that records what the application object asks of it.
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
    log_->push_back(name + " loads " + (theFile ? theFile->Name() : std::string("nothing")));
  }
  bool Event_CancelClose(bool) override {
    log_->push_back(name + (keepOpen ? " stays" : " closes"));
    return keepOpen;
  }

 private:
  std::vector<std::string>* log_;
};

// Start-up without the default view: file types, the application object
// with the shared menu bar and its handlers, and a factory of fake windows
// named "new1", "new2", ...
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DocumentWindow::SetFactory([this] { return NewFake("new" + std::to_string(++created)); });
    InitFileTypes();
    NewAppInstance();
    ApplicationAddMenuHandlers();
  }
  void TearDown() override {
    Shutdown();
    DocumentWindow::SetFactory(nullptr);
  }

  FakeDocumentWindow* NewFake(const std::string& name) {
    auto* window = new FakeDocumentWindow(&log);
    window->name = name;
    window->Show();
    return window;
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
  std::vector<std::string> log;
  int created = 0;
};

}  // namespace tamrix

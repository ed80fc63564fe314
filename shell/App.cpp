#include "shell/App.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QPointer>

#include "platform/core/FileStreams.h"
#include "platform/core/Hooks.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Seams.h"
#include "platform/ui/WindowList.h"
#include "shell/AboutWindow.h"
#include "shell/DocumentWindow.h"

namespace tamrix {

namespace {

MenuItem* FindAppItem(const std::string& name) {
  Application* app = Application::Instance();
  MenuBar* bar = app ? app->GetMenuBar() : nullptr;
  return bar ? bar->FindItem(name) : nullptr;
}

// The first document window, in window order, for which `pick` holds.
template <typename Pick>
DocumentWindow* FirstDocumentWindow(Pick pick) {
  for (int i = 0; i < WindowList::Count(); ++i) {
    BackgroundTasks();
    auto* window = dynamic_cast<DocumentWindow*>(WindowList::At(i));
    if (window && pick(window)) return window;
  }
  return nullptr;
}

// Why no document can be read from `path`, as the message that says so;
// "" for a regular file (not a folder, a FIFO or a device, which are
// refused without being opened) that this user may read.
std::string WhyUnreadable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return UnableToReadMessage(path, "");
  if (!S_ISREG(info.st_mode)) return UnableToReadMessage(path, kNotARegularFile);
  if (::access(path.c_str(), R_OK) != 0) return UnableToReadMessage(path, "");
  return "";
}

// The innermost batch, or nullptr.
App::Batch*& CurrentBatch() {
  static App::Batch* batch = nullptr;
  return batch;
}

}  // namespace

App::Batch::Batch() : outer_(CurrentBatch()) { CurrentBatch() = this; }

App::Batch::~Batch() { End(); }

void App::Batch::End() {
  if (ended_) return;
  ended_ = true;
  CurrentBatch() = outer_;
  for (const QPointer<DocumentWindow>& window : spare_) {
    BackgroundTasks();
    if (window && window->IsEmpty()) window->Close();
  }
  spare_.clear();
}

App* App::Default() { return dynamic_cast<App*>(Application::Instance()); }

void App::Event_EnableMenuItems() {
  if (MenuItem* item = FileNew()) item->Enable();
  if (MenuItem* item = FileOpen()) item->Enable();
  if (MenuItem* item = ViewAboutTamrix()) item->Enable();
}

void App::Event_OpenDocument(const std::shared_ptr<FolderItem>& item) {
  if (!item) return;
  if (DocumentWindow* holder =
          FirstDocumentWindow([&](DocumentWindow* w) { return w->HasFile(*item); })) {
    holder->Show();
    return;
  }
  // No window is made, or handed, a file that cannot be read.
  if (const std::string why = WhyUnreadable(item->AbsolutePath()); !why.empty()) {
    Seams::Current().messageBox(why);
    return;
  }
  DocumentWindow* window = FirstDocumentWindow([](DocumentWindow* w) { return w->IsEmpty(); });
  const bool made = !window;
  if (made) window = DocumentWindow::New();
  if (!window) return;
  QPointer<DocumentWindow> guard(window);
  window->theFile = item;
  window->LoadEverything();
  // A window made for a document that did not load goes again, as no
  // window stays after a cancelled File > Open; the window reports why.
  if (made && guard && guard->IsEmpty()) {
    if (Batch* batch = CurrentBatch()) {
      batch->spare_.push_back(guard);
    } else {
      guard->Close();
    }
  }
}

bool App::FileNew_Action() {
  DocumentWindow::New();
  return true;
}

bool App::FileOpen_Action() {
  if (auto file = Seams::Current().openFile(DocumentWindow::OpenRequest())) {
    Event_OpenDocument(file);
  }
  return true;
}

bool App::ViewAboutTamrix_Action() {
  new AboutWindow();
  return true;
}

MenuItem* FileNew() { return FindAppItem("FileNew"); }
MenuItem* FileOpen() { return FindAppItem("FileOpen"); }
MenuItem* FileClose() { return FindAppItem("FileClose"); }
AppleMenuItem* ViewAboutTamrix() {
  return dynamic_cast<AppleMenuItem*>(FindAppItem("ViewAboutTamrix"));
}

}  // namespace tamrix

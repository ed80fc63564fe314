#include "shell/App.h"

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

}  // namespace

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
  DocumentWindow* window = FirstDocumentWindow([](DocumentWindow* w) { return w->IsEmpty(); });
  if (!window) window = DocumentWindow::New();
  if (!window) return;
  window->theFile = item;
  window->LoadEverything();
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

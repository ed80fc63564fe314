#include "shell/Startup.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <memory>

#include "platform/ui/BusyScope.h"
#include "platform/ui/WindowList.h"
#include "shell/AboutWindow.h"
#include "shell/App.h"
#include "shell/DocumentWindow.h"
#include "shell/FileTypes.h"
#include "shell/TamrixBar.h"

namespace tamrix {

namespace {
std::unique_ptr<App>& TheApp() {
  static std::unique_ptr<App> app;
  return app;
}
}  // namespace

void Startup() {
  InitFileTypes();
  NewAppInstance();
  ApplicationAddMenuHandlers();
  MakeDefaultView();
}

void InitFileTypes() { FileTypes::Initialize(); }

void NewAppInstance() {
  auto& app = TheApp();
  if (!app) app = std::make_unique<App>();
  app->SetMenuBar(TamrixBar::Default());
}

void ApplicationAddMenuHandlers() {
  App* app = App::Default();
  if (!app) return;
  app->AddMenuHandler("FileNew", [app] { return app->FileNew_Action(); });
  app->AddMenuHandler("FileOpen", [app] { return app->FileOpen_Action(); });
  app->AddMenuHandler("ViewAboutTamrix", [app] { return app->ViewAboutTamrix_Action(); });
}

void MakeDefaultView() {
  if (DocumentWindow::HasFactory()) {
    DocumentWindow::Default();
  } else {
    new AboutWindow();
  }
}

void OpenDocuments(const std::vector<std::string>& paths) {
  App* app = App::Default();
  if (!app) return;
  for (const auto& path : paths) app->Event_OpenDocument(std::make_shared<FolderItem>(path));
}

void ReceiveDocuments(const std::vector<std::string>& paths) {
  // Not in the middle of a solve, nor under a question the user must
  // answer first: later.
  if (BusyScope::Active() || QApplication::activeModalWidget()) {
    constexpr int kRetryMs = 100;
    QTimer::singleShot(kRetryMs, qApp, [paths] { ReceiveDocuments(paths); });
    return;
  }
  App* app = App::Default();
  if (!app) return;
  if (paths.empty()) {
    app->FileNew_Action();
  } else {
    OpenDocuments(paths);
  }
  if (Window* front = WindowList::Front()) front->Show();
}

void Shutdown() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  while (WindowList::Count() > 0) delete WindowList::At(0);
  FileTypes::Release();
  TheApp().reset();
  TamrixBar::Release();
}

}  // namespace tamrix

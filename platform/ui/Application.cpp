#include "platform/ui/Application.h"

#include <QCoreApplication>
#include <QPointer>
#include <vector>

#include "platform/core/Hooks.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowList.h"

namespace tamrix {

namespace {
Application* instance = nullptr;
}

Application::Application() { instance = this; }

Application::~Application() {
  if (instance == this) instance = nullptr;
}

Application* Application::Instance() { return instance; }

bool Application::Quit() {
  if (BusyScope::Active()) {
    // Closing windows under the work would delete what it works on: it is
    // stopped first, and the quit asks its questions once it has ended.
    BusyScope::StopThen(QCoreApplication::instance(), [] {
      if (Application* app = Instance()) app->Quit();
    });
    return false;
  }
  std::vector<QPointer<Window>> windows;
  for (int i = 0; i < WindowList::Count(); ++i) windows.emplace_back(WindowList::At(i));
  auto open = [](const QPointer<Window>& window) { return window && WindowList::Contains(window); };
  for (auto& window : windows) {
    BackgroundTasks();
    if (open(window) && !window->Event_MayQuit()) return false;
  }
  for (auto& window : windows) {
    BackgroundTasks();
    if (open(window) && !window->Close(true)) return false;
  }
  QCoreApplication::quit();
  return true;
}

}  // namespace tamrix

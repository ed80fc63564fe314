#pragma once

#include <memory>

#include "platform/core/FolderItem.h"
#include "platform/ui/MenuTarget.h"

namespace tamrix {

class MenuBar;

// The application object: receives the menu commands that no window
// handled, the menu-enabling event and documents opened from the desktop.
// The QApplication is made by main(); this object is the program's own
// layer over it. Exactly one exists at a time: constructing it registers it
// as Instance(), destroying it unregisters it.
class Application : public MenuTarget {
 public:
  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The registered application object, or nullptr.
  static Application* Instance();

  // The shared menu bar (not owned).
  MenuBar* GetMenuBar() const { return menuBar_; }
  void SetMenuBar(MenuBar* bar) { menuBar_ = bar; }

  // A document the desktop asked the application to open.
  virtual void Event_OpenDocument(const std::shared_ptr<FolderItem>& /*item*/) {}

  // Quit: first asks every open window, front to back, whether it may quit
  // (Window::Event_MayQuit, where a window with unsaved changes asks its
  // question); the first that says no stops the quit before any window has
  // closed, and it returns false. Then asks each window to close (with
  // `appQuitting` true); stops at the first that stays open and returns
  // false. When all have closed, ends the event loop and returns true.
  // While work runs (BusyScope) it stops the work and returns false; the
  // quit then goes on as above once the work has ended.
  virtual bool Quit();

 private:
  MenuBar* menuBar_ = nullptr;
};

}  // namespace tamrix

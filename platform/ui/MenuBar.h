#pragma once

#include <memory>
#include <string>

#include "platform/ui/MenuItem.h"

class QMenuBar;
class QObject;
class QWidget;

namespace tamrix {

// The menu model: an item whose children are the menus, whose children are
// the commands. One model serves every window: each window gets its own
// QMenuBar built from the shared actions (CreateQMenuBar), and windows
// without a menu bar of their own still answer the shortcuts
// (AttachShortcuts).
//
// A command goes to the front window of the WindowList first, then to the
// application object, each by item name (MenuTarget::AddMenuHandler). A
// QuitMenuItem that nobody handles makes the application quit.
//
// Before a menu opens and before a shortcut fires, UpdateEnabling resets
// every item to its auto-enable flag, enables the text commands (Undo, Cut,
// Copy, Paste, Clear: MenuItem::SetTextCommand) that the focused text field
// or cell editor can do, and runs Event_EnableMenuItems of the front window
// and then of the application object. A text command acts on that editor.
//
// While a window works (BusyScope), only the commands that run while busy
// (MenuItem::RunsWhileBusy) are enabled, and any other command that reaches
// the bar, however it comes (a global menu bar, an accessibility tool,
// QAction::trigger), is refused: nothing may change a document or start
// other work under the work. The enabled states are brought up to date as
// work starts and ends.
class MenuBar : public MenuItem {
 public:
  MenuBar();
  ~MenuBar() override;

  // A new menu bar for `window` showing every menu of the model.
  QMenuBar* CreateQMenuBar(QWidget* window);
  // Adds every command's action to `window`, so that its shortcuts work
  // there even when the window shows no menu bar.
  void AttachShortcuts(QWidget* window);

  void UpdateEnabling();
  // Sends the command of `item` to its handler (no enabling check).
  void Dispatch(MenuItem* item);

 private:
  class ShortcutWatcher;
  std::unique_ptr<ShortcutWatcher> watcher_;
  void WatchShortcuts();
};

}  // namespace tamrix

/*
 * Builds each window's menu bar from the shared actions, keeps the enabled states current and
 * routes triggered commands. UpdateEnabling works in a fixed order (reset to auto-enable flags,
 * text commands for the focused QLineEdit, front window, application object, then busy disabling),
 * so each step can override the ones before it. It runs when a menu is about to show, when
 * BusyScope calls back, and from an application-wide event filter just before a shortcut key is
 * matched. Dispatch refuses commands that may not run while busy, serves text commands on the
 * focused editor, then offers the item's name to the front window and the application object.
 */
#include "platform/ui/MenuBar.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "platform/ui/Application.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowList.h"

namespace tamrix {

namespace {

// Recurses depth first, so items in submenus are reset too; the item passed in keeps its own
// state.
void ResetToAutoEnable(MenuItem* item) {
  for (int i = 0; i < item->Count(); ++i) {
    MenuItem* child = item->Item(i);
    child->SetEnabled(child->AutoEnable());
    ResetToAutoEnable(child);
  }
}

// The text field or cell editor that has the keyboard focus, or nullptr.
QLineEdit* FocusedTextEditor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// Copy works even on a read-only field; Cut, Paste and Clear need only a writable field, not a
// selection or clipboard text.
bool CanDo(const QLineEdit& editor, MenuItem::TextCommand command) {
  if (command == MenuItem::TextCommand::Copy) return true;
  if (editor.isReadOnly()) return false;
  return command != MenuItem::TextCommand::Undo || editor.isUndoAvailable();
}

// Only ever enables: an item the editor cannot serve keeps the state ResetToAutoEnable gave it.
void EnableTextCommands(MenuItem* item, const QLineEdit& editor) {
  for (int i = 0; i < item->Count(); ++i) {
    MenuItem* child = item->Item(i);
    const MenuItem::TextCommand command = child->GetTextCommand();
    if (command != MenuItem::TextCommand::None && CanDo(editor, command)) child->Enable();
    EnableTextCommands(child, editor);
  }
}

void Do(QLineEdit& editor, MenuItem::TextCommand command) {
  switch (command) {
    case MenuItem::TextCommand::Undo: editor.undo(); break;
    case MenuItem::TextCommand::Cut: editor.cut(); break;
    case MenuItem::TextCommand::Copy: editor.copy(); break;
    case MenuItem::TextCommand::Paste: editor.paste(); break;
    case MenuItem::TextCommand::Clear:
      // Removes the selected text, as Delete does, without copying it.
      if (editor.hasSelectedText()) editor.del();
      break;
    case MenuItem::TextCommand::None: break;
  }
}

// Disables every command that may not run while a window works.
void DisableWhileBusy(MenuItem* item) {
  // An item with children is a menu: it stays enabled so that it can still be opened, and only its
  // leaf commands are disabled.
  for (int i = 0; i < item->Count(); ++i) {
    MenuItem* child = item->Item(i);
    if (child->Count() > 0) {
      DisableWhileBusy(child);
    } else if (!child->RunsWhileBusy()) {
      child->SetEnabled(false);
    }
  }
}

// Items with no shortcut text are skipped, so their empty key sequences never count as a match.
bool HasShortcut(const MenuItem* item, const QKeySequence& keys) {
  for (int i = 0; i < item->Count(); ++i) {
    const MenuItem* child = item->Item(i);
    if (!child->KeyboardShortcut().empty() && child->action()->shortcut() == keys) return true;
    if (HasShortcut(child, keys)) return true;
  }
  return false;
}

}  // namespace

// Brings the enabled states up to date when a key that some item uses as its
// shortcut is about to be matched: Qt sends ShortcutOverride to the focus
// object before it looks the key up, and only enabled actions take it.
class MenuBar::ShortcutWatcher : public QObject {
 public:
  explicit ShortcutWatcher(MenuBar* bar) : bar_(bar) {}

 protected:
  // Installed on qApp, so it sees the ShortcutOverride of whatever object has the focus; updating_
  // keeps a nested override raised during UpdateEnabling from starting it again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride && !updating_) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Plain typing and shifted letters are skipped, so UpdateEnabling does not run on every
      // keystroke: Ctrl+N passes, Shift+A does not.
      if ((key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != 0) {
        const QKeySequence keys(key->keyCombination());
        if (HasShortcut(bar_, keys)) {
          updating_ = true;
          bar_->UpdateEnabling();
          updating_ = false;
        }
      }
    }
    // The event is never swallowed; Qt goes on to match the shortcut against the states just set.
    return QObject::eventFilter(watched, event);
  }

 private:
  MenuBar* bar_;
  bool updating_ = false;
};

MenuBar::MenuBar() = default;

// Unregisters from BusyScope and removes the filter before watcher_ is destroyed; qApp may already
// be gone at exit.
MenuBar::~MenuBar() {
  BusyScope::RemoveWatcher(this);
  if (watcher_ && qApp) qApp->removeEventFilter(watcher_.get());
}

void MenuBar::WatchShortcuts() {
  // Idempotent: the filter and the busy callback are set up once; without a QApplication nothing
  // is installed and a later call tries again.
  if (watcher_ || !qApp) return;
  watcher_ = std::make_unique<ShortcutWatcher>(this);
  qApp->installEventFilter(watcher_.get());
  BusyScope::AddWatcher(this, [this] { UpdateEnabling(); });
}

QMenuBar* MenuBar::CreateQMenuBar(QWidget* window) {
  WatchShortcuts();
  auto* bar = new QMenuBar(window);
  for (int i = 0; i < Count(); ++i) {
    MenuItem* menuItem = Item(i);
    QMenu* menu = bar->addMenu(QString::fromStdString(menuItem->Text()));
    menu->setObjectName(QString::fromStdString(menuItem->Name()));
    for (int j = 0; j < menuItem->Count(); ++j) menu->addAction(menuItem->Item(j)->action());
    // The menu is the connection's context, so the connection ends when the menu is destroyed.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { UpdateEnabling(); });
  }
  return bar;
}

// Only commands directly under a menu are added, and only those with a shortcut; the
// window-shortcut context set in MenuItem limits them to this window when it is active.
void MenuBar::AttachShortcuts(QWidget* window) {
  WatchShortcuts();
  for (int i = 0; i < Count(); ++i) {
    MenuItem* menuItem = Item(i);
    for (int j = 0; j < menuItem->Count(); ++j) {
      MenuItem* command = menuItem->Item(j);
      if (!command->IsSeparator() && !command->KeyboardShortcut().empty()) {
        window->addAction(command->action());
      }
    }
  }
}

void MenuBar::UpdateEnabling() {
  ResetToAutoEnable(this);
  if (const QLineEdit* editor = FocusedTextEditor()) EnableTextCommands(this, *editor);
  if (Window* front = WindowList::Front()) front->Event_EnableMenuItems();
  if (Application* app = Application::Instance()) app->Event_EnableMenuItems();
  if (BusyScope::Active()) DisableWhileBusy(this);
}

// A text command falls through to the handlers when no focused editor can serve it.
void MenuBar::Dispatch(MenuItem* item) {
  if (BusyScope::Active() && !item->RunsWhileBusy()) return;
  const MenuItem::TextCommand command = item->GetTextCommand();
  if (command != MenuItem::TextCommand::None) {
    if (QLineEdit* editor = FocusedTextEditor(); editor && CanDo(*editor, command)) {
      Do(*editor, command);
      return;
    }
  }
  const std::string name = item->Name();
  if (Window* front = WindowList::Front()) {
    // A handler may destroy the front window; the QPointer then reads null and dispatch stops
    // without reaching the application object.
    QPointer<Window> guard(front);
    if (front->HandleMenuCommand(name)) return;
    if (!guard) return;
  }
  Application* app = Application::Instance();
  if (app && app->HandleMenuCommand(name)) return;
  // Quits only when no window and not the application object handled the command.
  if (app && dynamic_cast<QuitMenuItem*>(item)) app->Quit();
}

}  // namespace tamrix

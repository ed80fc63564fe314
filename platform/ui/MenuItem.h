#pragma once

#include <memory>
#include <string>
#include <vector>

class QAction;

namespace tamrix {

class MenuBar;

// One entry of the menu tree: a menu (an item that holds items) or a command.
// Every item owns one QAction that all windows share, so a caption or an
// enabled state set here shows in every window's menu bar at once.
//
// The caption "-" makes the item a separator; an ampersand in a caption marks
// the mnemonic. Shortcuts are written with "Cmd" as the command modifier
// ("Cmd+N"); Qt gets them as "Ctrl+N", which it shows as Command on macOS.
class MenuItem {
 public:
  MenuItem();
  virtual ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  // As given ("Cmd+N"); empty for none.
  const std::string& KeyboardShortcut() const { return shortcut_; }
  void SetKeyboardShortcut(const std::string& shortcut);
  bool AutoEnable() const { return autoEnable_; }
  void SetAutoEnable(bool autoEnable) { autoEnable_ = autoEnable; }
  void SetEnabled(bool enabled);
  void Enable() { SetEnabled(true); }
  bool IsSeparator() const { return text_ == "-"; }
  // Whether the command may run while a window works (BusyScope): one that
  // changes no document and starts no work (switching tabs, copying), or
  // one that stops the work before it acts (closing, quitting). Every other
  // command is disabled and refused while work runs (see MenuBar).
  bool RunsWhileBusy() const { return runsWhileBusy_; }
  void SetRunsWhileBusy(bool runs) { runsWhileBusy_ = runs; }

  // An editing command that the menu bar itself serves on the text field (or
  // cell editor) that has the keyboard focus: while there is one that can
  // take it (a read-only field takes only Copy; Undo needs a change to take
  // back), the item is enabled and acts on it, whatever its auto-enable
  // flag; otherwise it keeps its flag and goes to its handlers as any item
  // does.
  enum class TextCommand { None, Undo, Cut, Copy, Paste, Clear };
  TextCommand GetTextCommand() const { return textCommand_; }
  void SetTextCommand(TextCommand command) { textCommand_ = command; }

  // Children, in order. Append takes ownership.
  void Append(std::unique_ptr<MenuItem> item);
  int Count() const { return static_cast<int>(children_.size()); }
  MenuItem* Item(int index) const;
  // A direct child by name, or nullptr.
  MenuItem* Child(const std::string& name) const;
  // An item by name anywhere below this one, or nullptr.
  MenuItem* FindItem(const std::string& name) const;

  QAction* action() const { return action_; }

 private:
  friend class MenuBar;
  MenuBar* Bar();

  std::string name_;
  std::string text_;
  std::string shortcut_;
  bool autoEnable_ = true;
  bool runsWhileBusy_ = false;
  TextCommand textCommand_ = TextCommand::None;
  MenuItem* parent_ = nullptr;
  QAction* action_;
  std::vector<std::unique_ptr<MenuItem>> children_;
};

// The kinds of item that a platform places in its application menu. On Linux
// they stay where they are built; their menu role tells macOS where they go.
class AppleMenuItem : public MenuItem {
 public:
  AppleMenuItem();
};

class PrefsMenuItem : public MenuItem {
 public:
  PrefsMenuItem();
};

// Quit: when no window and not the application object handles it, the
// application quits through Application::Quit.
class QuitMenuItem : public MenuItem {
 public:
  QuitMenuItem();
};

}  // namespace tamrix

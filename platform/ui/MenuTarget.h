#pragma once

#include <functional>
#include <map>
#include <string>

namespace tamrix {

// Something that handles menu commands by item name: a window or the
// application object. A command goes to the front window first, then to the
// application object (see MenuBar).
class MenuTarget {
 public:
  // A menu handler takes nothing and returns true when it handled the command.
  using Handler = std::function<bool()>;

  virtual ~MenuTarget() = default;

  // Binds `handler` to the item named `name`, replacing an earlier binding.
  void AddMenuHandler(const std::string& name, Handler handler);
  // Runs the handler bound to `name`; false when there is none or it declined.
  bool HandleMenuCommand(const std::string& name);

  // Raised whenever the menus are brought up to date (before a menu opens and
  // before a shortcut fires), after every item was reset to its auto-enable
  // flag. Enable here what this target can do now.
  virtual void Event_EnableMenuItems() {}

 private:
  std::map<std::string, Handler> handlers_;
};

}  // namespace tamrix

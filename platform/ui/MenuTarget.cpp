#include "platform/ui/MenuTarget.h"

#include <utility>

namespace tamrix {

void MenuTarget::AddMenuHandler(const std::string& name, Handler handler) {
  handlers_[name] = std::move(handler);
}

bool MenuTarget::HandleMenuCommand(const std::string& name) {
  auto it = handlers_.find(name);
  if (it == handlers_.end() || !it->second) return false;
  // A copy, so that a handler may rebind or destroy its own target.
  Handler handler = it->second;
  return handler();
}

}  // namespace tamrix

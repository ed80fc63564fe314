#pragma once

#include <QAction>
#include <string>

#include "platform/ui/MenuBar.h"
#include "platform/ui/MenuItem.h"

namespace tamrix {

// Chooses the item named `name` of `bar` as the user would: brings the
// enabled states up to date and dispatches the command when the item is
// enabled. False when there is no such item or it is disabled.
inline bool InvokeMenuItem(MenuBar& bar, const std::string& name) {
  MenuItem* item = bar.FindItem(name);
  if (!item || item->IsSeparator()) return false;
  bar.UpdateEnabling();
  if (!item->action()->isEnabled()) return false;
  bar.Dispatch(item);
  return true;
}

}  // namespace tamrix

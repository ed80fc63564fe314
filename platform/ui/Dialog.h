#pragma once

#include "platform/ui/Window.h"

namespace tamrix {

// A modal dialog: a window with the movable modal frame, shown with
// ShowModal, not deleted when closed (it lives on the caller's stack).
// Default and cancel buttons and the key-down event are the Window's.
class Dialog : public Window {
  Q_OBJECT

 public:
  Dialog();
};

}  // namespace tamrix

/*
 * Constructs a Window with the movable modal frame; nothing else differs.
 */
#include "platform/ui/Dialog.h"

namespace tamrix {

Dialog::Dialog() : Window(Frame::MovableModal) {}

}  // namespace tamrix

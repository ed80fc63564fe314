/*
 * Moves or stretches each tied control by how far the content size has changed since that control
 * was tied. Tying the same control again replaces its record rather than adding a second one.
 */
#include "platform/ui/Anchors.h"

#include <algorithm>

namespace tamrix {

void Anchors::Tie(QWidget* control, int edges, QSize contentSize) {
  for (auto& tied : tied_) {
    if (tied.control == control) {
      tied = {control, edges, control->geometry(), contentSize};
      return;
    }
  }
  tied_.push_back({control, edges, control->geometry(), contentSize});
}

void Anchors::Apply(QSize contentSize) {
  for (const auto& tied : tied_) {
    if (!tied.control) continue;
    const int dw = contentSize.width() - tied.basis.width();
    const int dh = contentSize.height() - tied.basis.height();
    QRect g = tied.geometry;
    if ((tied.edges & Left) && (tied.edges & Right)) {
      // Example: a control tied Left and Right, 100 wide, with a basis width of 400. At width 350,
      // dw is -50 and the control becomes 50 wide; below 300 its width stops at 0.
      g.setWidth(std::max(0, g.width() + dw));
    } else if (tied.edges & Right) {
      g.moveLeft(g.left() + dw);
    }
    if ((tied.edges & Top) && (tied.edges & Bottom)) {
      g.setHeight(std::max(0, g.height() + dh));
    } else if (tied.edges & Bottom) {
      g.moveTop(g.top() + dh);
    }
    // Only a changed geometry is set, which avoids needless move and resize events.
    if (tied.control->geometry() != g) tied.control->setGeometry(g);
  }
}

}  // namespace tamrix

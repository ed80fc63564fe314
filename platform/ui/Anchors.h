#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace tamrix {

// Keeps controls tied to chosen edges of their window's content area. A
// control tied to the left and the right edge stretches with the window; to
// the right edge only, it moves with it; to neither, it stays where it is.
// The same holds for top and bottom. Controls inside a container that itself
// grows with the window (a tab panel's page) are tied the same way, since
// they follow the window's growth, not their parent's.
class Anchors {
 public:
  enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };

  // Ties `control` at its present geometry to `edges`, measured against the
  // content size the window has (or is laid out for) now.
  void Tie(QWidget* control, int edges, QSize contentSize);
  // Places every tied control for the content size `contentSize`.
  void Apply(QSize contentSize);

 private:
  struct Tied {
    QPointer<QWidget> control;
    int edges;
    QRect geometry;  // at the time of Tie
    QSize basis;     // content size at the time of Tie
  };
  std::vector<Tied> tied_;
};

}  // namespace tamrix

#pragma once

namespace tamrix {

class Window;

// The open windows in front-to-back order (index 0 is the front window).
// A window joins when it is created, comes to the front when it is shown or
// activated, and leaves as soon as it has agreed to close, so a walk never
// meets a window that is closing.
class WindowList {
 public:
  static int Count();
  // nullptr for an index out of range.
  static Window* At(int index);
  static Window* Front();
  static bool Contains(const Window* window);

  // Kept up to date by Window.
  static void Add(Window* window);
  static void Remove(Window* window);
  static void BringToFront(Window* window);
};

}  // namespace tamrix

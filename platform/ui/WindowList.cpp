/*
 * Keeps one process-wide list of window pointers, built on first use inside a function, with index
 * 0 as the front. At checks bounds, so Front gives nullptr on an empty list. Add skips a window
 * already listed, and Remove drops every copy of it.
 */
#include "platform/ui/WindowList.h"

#include <algorithm>
#include <vector>

namespace tamrix {

namespace {
std::vector<Window*>& Windows() {
  static std::vector<Window*> windows;
  return windows;
}
}  // namespace

int WindowList::Count() { return static_cast<int>(Windows().size()); }

Window* WindowList::At(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return Windows()[static_cast<size_t>(index)];
}

Window* WindowList::Front() { return At(0); }

bool WindowList::Contains(const Window* window) {
  const auto& windows = Windows();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

void WindowList::Add(Window* window) {
  if (!Contains(window)) Windows().push_back(window);
}

void WindowList::Remove(Window* window) {
  auto& windows = Windows();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

void WindowList::BringToFront(Window* window) {
  auto& windows = Windows();
  auto it = std::find(windows.begin(), windows.end(), window);
  if (it == windows.end()) return;
  // Moves the found window to index 0 and keeps the others in order: for [A, B, C, D] and C,
  // rotate(begin, C, C + 1) gives [C, A, B, D]. A window that is not listed is left out.
  std::rotate(windows.begin(), it, it + 1);
}

}  // namespace tamrix

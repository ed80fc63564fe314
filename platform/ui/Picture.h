#pragma once

#include <QImage>
#include <memory>

#include "platform/ui/Graphics.h"

namespace tamrix {

// An off-screen picture: an image of a given size and depth (16 or 32 bits
// per pixel) with one drawing context that stays the same object for the
// picture's life, so that font, size and colour set through it hold for later
// drawing. A new picture is white. A width or height of 0 or less gives an
// empty picture on which drawing does nothing.
class Picture {
 public:
  Picture(int width, int height, int depth);
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  int Depth() const { return depth_; }

  Graphics& graphics() { return *graphics_; }

  // The image as drawn so far (drawing can go on afterwards).
  const QImage& Image();
  // An independent copy of the image, for handing out (the clipboard).
  QImage CopyImage();

 private:
  QImage image_;
  int depth_;
  std::unique_ptr<Graphics> graphics_;
};

}  // namespace tamrix

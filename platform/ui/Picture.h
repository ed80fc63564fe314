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
//
// A picture for a screen that shows `ratio` device pixels per pixel (2 at a
// scale factor of 2) holds that many more pixels each way: it is drawn in
// and measured in pixels as any picture, and shown at its size sharp.
class Picture {
 public:
  Picture(int width, int height, int depth, double ratio = 1);
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  double Ratio() const { return image_.devicePixelRatio(); }
  // The ratio that a picture asked for `ratio` gets: 1 for anything that
  // is not a screen's (below 1, above 16, not a number).
  static double UsableRatio(double ratio) { return ratio >= 1 && ratio <= 16 ? ratio : 1; }
  // Whether this picture is the one a screen of `ratio` gets.
  bool IsFor(double ratio) const { return Ratio() == UsableRatio(ratio); }

  Graphics& graphics() { return *graphics_; }

  // The image as drawn so far (drawing can go on afterwards), in device
  // pixels.
  const QImage& Image();
  // An independent copy of the image, for handing out (the clipboard).
  QImage CopyImage();

 private:
  QImage image_;
  int width_;
  int height_;
  std::unique_ptr<Graphics> graphics_;
};

}  // namespace tamrix

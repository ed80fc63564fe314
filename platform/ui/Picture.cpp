/*
 * Allocates the backing image in device pixels while keeping the logical size, and gives Graphics
 * that logical size. Image and CopyImage end the drawing first, so pending painting is in the
 * image.
 */
#include "platform/ui/Picture.h"

#include <algorithm>
#include <cmath>

namespace tamrix {

namespace {
// Negative sizes count as 0 and fractions round up: 101 pixels at ratio 1.5 give 152.
int DevicePixels(int pixels, double ratio) {
  return static_cast<int>(std::ceil(std::max(0, pixels) * Picture::UsableRatio(ratio)));
}
}  // namespace

Picture::Picture(int width, int height, int depth, double ratio)
    : image_(DevicePixels(width, ratio), DevicePixels(height, ratio),
             depth == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32),
      width_(std::max(0, width)),
      height_(std::max(0, height)) {
  image_.setDevicePixelRatio(UsableRatio(ratio));
  // A zero-sized image is null and cannot be filled.
  if (!image_.isNull()) image_.fill(Qt::white);
  graphics_ = std::make_unique<Graphics>(&image_, width_, height_);
}

const QImage& Picture::Image() {
  graphics_->End();
  return image_;
}

QImage Picture::CopyImage() {
  graphics_->End();
  return image_.copy();
}

}  // namespace tamrix

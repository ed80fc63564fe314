#include "platform/ui/Picture.h"

#include <algorithm>

namespace tamrix {

Picture::Picture(int width, int height, int depth)
    : image_(std::max(0, width), std::max(0, height),
             depth == 16 ? QImage::Format_RGB16 : QImage::Format_RGB32),
      depth_(depth == 16 ? 16 : 32) {
  if (!image_.isNull()) image_.fill(Qt::white);
  graphics_ = std::make_unique<Graphics>(&image_);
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

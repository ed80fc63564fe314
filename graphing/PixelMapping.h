#pragma once

#include <cstdint>

namespace tamrix {

// Places values on a row or column of pixels: `min` at the pixel `offset`,
// `max` at `size` pixels from it (towards larger pixels for a column,
// smaller for a row). A value lands on the pixel nearest its exact place,
// worked out from the doubles as they are; a place exactly half way between
// two pixels goes to the one farther from zero, as ToInt32 rounds. An empty
// or unusable range (min equal to max, an end that is not finite) puts
// every value at the offset.
class PixelMapping {
 public:
  PixelMapping(int32_t size, double min, double max);

  // The distance in pixels from the offset, in double precision (0 for a
  // value that has none).
  double Distance(double value) const;
  // The pixel column of `value`.
  int32_t Column(int32_t offset, double value) const { return Pixel(offset, value, 1); }
  // The pixel row of `value` (rows grow downwards).
  int32_t Row(int32_t offset, double value) const { return Pixel(offset, value, -1); }

 private:
  int32_t Pixel(int32_t offset, double value, int direction) const;
  // The sign of offset + direction * (exact distance) - boundary, worked out
  // without rounding; 2 when the terms are too large or small for that.
  int ExactSide(int32_t offset, double value, int direction, double boundary) const;

  double size_;
  double min_;
  double max_;
  double range_;
  bool halved_ = false;
  bool usable_ = false;
};

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Color.h"

namespace tamrix {

class DataSet;

// Where the graph canvas plotted each point, in drawing order, so that the
// point under the pointer is found without one object per point: a grid of
// the canvas's pixels holds, for each pixel, the last point plotted there;
// points that fall outside the canvas are kept in a short list of their own.
class PlottedPoints {
 public:
  // One plotted point: its set, its index in the set, its pixel and its
  // place in the drawing order (later points were drawn over earlier ones).
  struct Point {
    std::shared_ptr<DataSet> set;
    Color colour;
    int32_t index = 0;
    int32_t x = 0;
    int32_t y = 0;
    int64_t order = 0;
  };

  // The largest canvas, in pixels, that gets a grid; on a larger one every
  // point is kept in the list of its own.
  static constexpr int64_t kMaxGridPixels = int64_t{1} << 24;

  // Forgets every point and sizes the grid for a canvas of this size.
  void Reset(int32_t width, int32_t height);
  // The points added from now on belong to `set`, drawn in `colour`.
  void BeginSet(std::shared_ptr<DataSet> set, Color colour);
  // Adds point `index` of the current set, plotted at pixel (x, y).
  void Add(int32_t index, int32_t x, int32_t y);
  int64_t Count() const { return static_cast<int64_t>(indexes_.size()); }
  // Counts the resets, so that a point found before one is not taken for
  // the point with the same order found after it.
  uint64_t Generation() const { return generation_; }

  // The last point drawn whose pixel lies within left..right and
  // top..bottom (both ends included), if any.
  std::optional<Point> LastWithin(int32_t left, int32_t right, int32_t top, int32_t bottom) const;

 private:
  struct Outside {
    int32_t order;
    int32_t x;
    int32_t y;
  };
  struct SetStart {
    int64_t first;
    std::shared_ptr<DataSet> set;
    Color colour;
  };

  int32_t width_ = 0;
  int32_t height_ = 0;
  uint64_t generation_ = 0;
  // Per pixel, row by row: the order of the last point plotted there, or -1.
  std::vector<int32_t> last_;
  std::vector<Outside> outside_;
  // Per order: the point's index in its set.
  std::vector<int32_t> indexes_;
  std::vector<SetStart> sets_;
};

}  // namespace tamrix

/*
 * Records where each point was plotted. Call Reset first, then BeginSet before each set's Add
 * calls. Each added point gets the next order number. BeginSet stores the order at which its set
 * begins, so a binary search over those starts maps an order back to its set. LastWithin finds the
 * highest order inside a rectangle, scanning both the pixel grid and the list of points that fall
 * outside the canvas.
 */
#include "graphing/PlottedPoints.h"

#include <algorithm>
#include <limits>

namespace tamrix {

void PlottedPoints::Reset(int32_t width, int32_t height) {
  ++generation_;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Above the limit, e.g. 5000 by 4000 = 20,000,000 pixels, the grid is empty, so every point goes
  // to `outside_`.
  if (int64_t{width_} * height_ > kMaxGridPixels) width_ = height_ = 0;
  last_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), -1);
  outside_.clear();
  indexes_.clear();
  sets_.clear();
}

void PlottedPoints::BeginSet(std::shared_ptr<DataSet> set, Color colour) {
  sets_.push_back({Count(), std::move(set), colour});
}

void PlottedPoints::Add(int32_t index, int32_t x, int32_t y) {
  // Orders are kept in 32 bits; a chart holds far fewer points than that.
  if (sets_.empty() || Count() >= std::numeric_limits<int32_t>::max()) return;
  const auto order = static_cast<int32_t>(Count());
  indexes_.push_back(index);
  if (x >= 0 && x < width_ && y >= 0 && y < height_) {
    // A later point on the same pixel overwrites the earlier one's order, so only the topmost
    // point is kept.
    last_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = order;
  } else {
    outside_.push_back({order, x, y});
  }
}

std::optional<PlottedPoints::Point> PlottedPoints::LastWithin(int32_t left, int32_t right,
                                                              int32_t top, int32_t bottom) const {
  int32_t best = -1;
  int32_t bestX = 0;
  int32_t bestY = 0;
  const int32_t fromX = std::max(left, 0);
  const int32_t toX = std::min(right, width_ - 1);
  // The rectangle is clipped to the grid; points off the grid are found in the loop over
  // `outside_` below.
  for (int32_t y = std::max(top, 0); y <= std::min(bottom, height_ - 1); ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width_);
    for (int32_t x = fromX; x <= toX; ++x) {
      const int32_t order = last_[row + static_cast<size_t>(x)];
      if (order > best) {
        best = order;
        bestX = x;
        bestY = y;
      }
    }
  }
  for (const Outside& p : outside_) {
    if (p.order > best && left <= p.x && p.x <= right && top <= p.y && p.y <= bottom) {
      best = p.order;
      bestX = p.x;
      bestY = p.y;
    }
  }
  if (best < 0) return std::nullopt;
  // The set whose first order is the last one not above `best`.
  const auto owner =
      std::prev(std::upper_bound(sets_.begin(), sets_.end(), int64_t{best},
                                 [](int64_t order, const SetStart& s) { return order < s.first; }));
  return Point{owner->set, owner->colour, indexes_[static_cast<size_t>(best)], bestX, bestY, best};
}

}  // namespace tamrix

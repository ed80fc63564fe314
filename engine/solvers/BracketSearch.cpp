#include "engine/solvers/BracketSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/solvers/Residuals.h"

namespace tamrix {

namespace {

// The truncation moves an interpolated point towards the middle by
// kTruncation times the bracket's width squared over the stretch's first
// width: enough that one end never sticks, as it can with the chord alone.
constexpr double kTruncation = 0.2;

}  // namespace

BracketSearch::BracketSearch(double lower, double lowerReading, double upper, double upperReading)
    : lower_(lower),
      upper_(upper),
      lowerReading_(lowerReading),
      upperReading_(upperReading),
      lowerWeighted_(lowerReading),
      upperWeighted_(upperReading) {}

bool BracketSearch::Settled(double a, double b) {
  const double mid = (a + b) * 0.5;
  return !(a < mid && mid < b) || b - a <= kSettledStep * std::max(std::fabs(a), std::fabs(b));
}

double BracketSearch::Interpolated() const {
  const double a = lower_;
  const double b = upper_;
  if (haveOther_ && !stuck_) {
    // Inverse quadratic interpolation, on readings scaled to at most 1 (no
    // product of them overflows).
    const double size =
        std::max({std::fabs(lowerReading_), std::fabs(upperReading_), std::fabs(otherReading_)});
    const double fa = lowerReading_ / size;
    const double fb = upperReading_ / size;
    const double fc = otherReading_ / size;
    if (fa != fc && fb != fc) {
      const double c = other_;
      const double x = a * (fb / (fa - fb)) * (fc / (fa - fc)) +
                       b * (fa / (fb - fa)) * (fc / (fb - fc)) +
                       c * (fa / (fc - fa)) * (fb / (fc - fb));
      if (a < x && x < b) return x;
    }
  }
  // The chord through the ends, the end that stays weighted down (see
  // Take): the fraction of the way from a at which it crosses 0.
  const double t = 1.0 / (1.0 - upperWeighted_ / lowerWeighted_);
  return a + t * (b - a);
}

double BracketSearch::Next() {
  if (!split_ && lower_ < 0 && 0 < upper_) {
    split_ = true;
    return 0.0;
  }
  const double width = upper_ - lower_;
  if (steps_ == 0) {
    start_ = width;
    scale_ = kTruncation / width;
  }
  // Halving from the bracket the search started with leaves width / 2^k
  // after k steps, and it needs at least `halvings` of them before the
  // digits can settle: until the width is kSettledStep of the far end. The
  // point may lie as far from the middle as leaves the bracket within that
  // pace (within one step of it: the pace takes the count rounded up).
  // Once the width is down there unsettled (the root lies much nearer 0
  // than the far end), the far end as it is now sets the pace on.
  if (steps_ == 0 || width <= 2 * epsilon_) {
    const double far = std::max(std::fabs(lower_), std::fabs(upper_));
    epsilon_ = std::max(0.5 * kSettledStep * far, std::numeric_limits<double>::denorm_min());
    // (No more than double's exponents span.)
    halvings_ = static_cast<int32_t>(
        std::clamp(std::ceil(std::log2(start_ / (2 * epsilon_))), 0.0, 4096.0));
  }
  const double radius = std::max(0.0, std::ldexp(epsilon_, halvings_ - steps_) - 0.5 * width);
  const double mid = lower_ + 0.5 * width;
  ++steps_;
  const double interpolated = Interpolated();
  const double toward = mid - interpolated;
  const double truncation = scale_ * width * width;
  // Interpolation that has not halved the bracket over the last two steps
  // (a curve that bends sharply inside it) gives way to the middle.
  const bool slow = steps_ > 2 && width > 0.5 * widths_[0];
  widths_[0] = widths_[1];
  widths_[1] = width;
  double x = mid;
  if (!slow && std::isfinite(interpolated) && std::fabs(toward) > truncation) {
    x = interpolated + std::copysign(truncation, toward);
  }
  if (!(std::fabs(x - mid) <= radius)) x = mid - std::copysign(radius, toward);
  return lower_ < x && x < upper_ ? x : mid;
}

void BracketSearch::Take(double x, double reading) {
  haveOther_ = true;
  const bool lower = (reading > 0) == (lowerReading_ > 0);
  double& end = lower ? lower_ : upper_;
  double& endReading = lower ? lowerReading_ : upperReading_;
  double& endWeighted = lower ? lowerWeighted_ : upperWeighted_;
  double& staying = lower ? upperWeighted_ : lowerWeighted_;
  // The same end moving twice running, the other staying: the chord would
  // go on creeping from the moving side (as on a convex curve), so the
  // staying end's reading is weighted down as Anderson and Bjorck do, by
  // how much the moving end's reading shrank.
  stuck_ = lower == lastLower_;
  if (stuck_) {
    const double shrink = 1.0 - reading / endReading;
    staying *= shrink > 0 ? shrink : 0.5;
  }
  lastLower_ = lower;
  other_ = end;
  otherReading_ = endReading;
  end = x;
  endReading = reading;
  endWeighted = reading;
}

}  // namespace tamrix

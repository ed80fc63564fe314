#include "graphing/PixelMapping.h"

#include <array>
#include <cmath>

#include "platform/core/Text.h"

namespace tamrix {

namespace {

// A sum of doubles held without rounding: components of growing magnitude
// that do not overlap (Shewchuk's expansion), so the sign of the sum is the
// sign of its largest nonzero component.
class ExactSum {
 public:
  void Add(double x) {
    for (int i = 0; i < count_; ++i) {
      const double sum = parts_[static_cast<size_t>(i)] + x;
      const double back = sum - parts_[static_cast<size_t>(i)];
      const double error = (parts_[static_cast<size_t>(i)] - (sum - back)) + (x - back);
      parts_[static_cast<size_t>(i)] = error;
      x = sum;
    }
    parts_[static_cast<size_t>(count_++)] = x;
  }
  // a * b, as its rounded product and the product's rounding error.
  void AddProduct(double a, double b) {
    const double product = a * b;
    Add(std::fma(a, b, -product));
    Add(product);
  }
  int Sign() const {
    for (int i = count_ - 1; i >= 0; --i) {
      const double part = parts_[static_cast<size_t>(i)];
      if (part != 0) return part > 0 ? 1 : -1;
    }
    return 0;
  }
  bool Finite() const {
    for (int i = 0; i < count_; ++i) {
      if (!std::isfinite(parts_[static_cast<size_t>(i)])) return false;
    }
    return true;
  }

 private:
  std::array<double, 8> parts_{};
  int count_ = 0;
};

// Products this far from 1 may lose bits below the smallest normal double
// or overflow: no exact answer then.
bool SafeForProducts(double x) {
  const double magnitude = std::fabs(x);
  return magnitude == 0 || (magnitude > 1e-250 && magnitude < 1e250);
}

}  // namespace

PixelMapping::PixelMapping(int32_t size, double min, double max)
    : size_(size), min_(min), max_(max), range_(max - min) {
  // Ends too far apart for their difference: halves, which differ by half
  // as much.
  halved_ = std::isinf(range_) && std::isfinite(min) && std::isfinite(max);
  if (halved_) range_ = max / 2 - min / 2;
  usable_ = range_ != 0 && std::isfinite(range_);
}

double PixelMapping::Distance(double value) const {
  if (!usable_) return 0;
  const double d = halved_ ? value / 2 - min_ / 2 : value - min_;
  // The product before the quotient: a value a whole or half number of
  // pixels away (an even spread of round numbers) lands there exactly.
  double p = d * size_ / range_;
  // A range near the largest double: the product alone overflows.
  if (!std::isfinite(p)) p = d * (size_ / range_);
  return std::isfinite(p) ? p : 0;
}

int32_t PixelMapping::Pixel(int32_t offset, double value, int direction) const {
  const double place = offset + direction * Distance(value);
  const int32_t pixel = ToInt32(place);
  // Within the rounding of the place of a boundary between two pixels:
  // which side it lies on is worked out exactly.
  const double boundary = std::floor(place) + 0.5;
  if (!usable_ || std::fabs(place - boundary) > 1e-6) return pixel;
  const int side = ExactSide(offset, value, direction, boundary);
  if (side == 2) return pixel;
  if (side > 0 || (side == 0 && boundary > 0)) return ToInt32(std::ceil(boundary));
  return ToInt32(std::floor(boundary));
}

int PixelMapping::ExactSide(int32_t offset, double value, int direction, double boundary) const {
  if (halved_) return 2;
  for (double x : {value, min_, max_, boundary}) {
    if (!SafeForProducts(x)) return 2;
  }
  // offset + direction * (value - min) * size / range - boundary has the
  // sign of direction * ((value - min) * size - t * range), t being
  // direction * (boundary - offset), since range > 0; multiplied out, every
  // product is exact as a product and its error.
  const double t = direction * (boundary - offset);
  ExactSum sum;
  sum.AddProduct(value, size_);
  sum.AddProduct(-min_, size_);
  sum.AddProduct(-t, max_);
  sum.AddProduct(t, min_);
  if (!sum.Finite()) return 2;
  const int sign = sum.Sign() * (range_ > 0 ? 1 : -1);
  return direction * sign;
}

}  // namespace tamrix

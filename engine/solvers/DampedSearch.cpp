#include "engine/solvers/DampedSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <cminpack.h>

namespace tamrix {

namespace {

// What a residual that cannot be evaluated reads as in the damped search: a
// sum of squares far above any the equations give, which its trust region
// retreats from.
constexpr double kUnevaluable = 1e100;

}  // namespace

DampedSearch::DampedSearch(int32_t n, Evaluate evaluate, Reading reading, uint64_t& jacobiansBuilt)
    : n_(n),
      evaluate_(std::move(evaluate)),
      reading_(std::move(reading)),
      jacobiansBuilt_(jacobiansBuilt),
      trial_(static_cast<size_t>(n)),
      column_(static_cast<size_t>(n)) {}

int DampedSearch::Callback(void* search, int, const double* point, double* f, double* jacobian,
                           int stride, int flag) {
  return static_cast<DampedSearch*>(search)->Call(point, f, jacobian, stride, flag);
}

void DampedSearch::ReadInto(double* out) const {
  for (int32_t k = 0; k < n_; ++k) {
    const double r = reading_(k);
    out[k] = std::isfinite(r) ? r : kUnevaluable;
  }
}

int DampedSearch::Call(const double* point, double* f, double* jacobian, int stride, int flag) {
  std::copy(point, point + n_, trial_.begin());
  if (flag != 1) return Jacobian(f, jacobian, stride);
  if (!evaluate_(trial_, -1, 0.0)) return -1;
  ReadInto(f);
  return 0;
}

int DampedSearch::Jacobian(double* f, double* jacobian, int stride) {
  ++jacobiansBuilt_;
  // Forward differences with MINPACK's step, the square root of the
  // machine precision relative to the coordinate: the search's model
  // needs a Jacobian as exact as differences give.
  for (int32_t j = 0; j < n_; ++j) {
    const double root = std::sqrt(std::numeric_limits<double>::epsilon());
    double h = root * std::fabs(trial_[j]);
    if (h == 0) h = root;
    if (!evaluate_(trial_, j, h)) return -1;
    ReadInto(column_.data());
    // (Where a residual cannot be evaluated, its slope is taken as 0.)
    for (int32_t k = 0; k < n_; ++k) {
      const bool unevaluable = column_[k] == kUnevaluable || f[k] == kUnevaluable;
      const double entry = unevaluable ? 0.0 : (column_[k] - f[k]) / h;
      jacobian[k + static_cast<size_t>(j) * stride] = std::isfinite(entry) ? entry : 0.0;
    }
  }
  return 0;
}

bool DampedSearch::Run(std::vector<double>& x) {
  const auto size = static_cast<size_t>(n_);
  std::vector<double> f(size), jacobian(size * size), diag(size, 1.0), r(size * (size + 1) / 2),
      qtf(size), w1(size), w2(size), w3(size), w4(size);
  int evaluations = 0;
  int jacobians = 0;
  // The settings of MINPACK's own driver (hybrj1): the unknowns unscaled,
  // a first trust region of 100 times the start's size, at most 100 (n + 1)
  // evaluations; it stops once a step changes the point by less than the
  // square root of the machine precision, and Newton takes over.
  const int info =
      hybrj(Callback, this, n_, x.data(), f.data(), jacobian.data(), n_,
            std::sqrt(std::numeric_limits<double>::epsilon()), 100 * (n_ + 1), diag.data(), 2,
            100.0, 0, &evaluations, &jacobians, r.data(), static_cast<int>(r.size()), qtf.data(),
            w1.data(), w2.data(), w3.data(), w4.data());
  return info >= 0;
}

}  // namespace tamrix

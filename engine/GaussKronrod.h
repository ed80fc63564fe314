#pragma once

#include <array>
#include <cstdint>

// The 15-point Gauss-Kronrod rule with its embedded 7-point Gauss rule, on
// one panel [a, b] of an integral: where to sample, and what the samples
// give (the integral, an estimate of its error, and the integral of the
// magnitude).
namespace tamrix::GaussKronrod {

inline constexpr int32_t kPoints = 15;

// The sample points of the panel: index 0 is its centre, then the points
// pair up symmetrically about it (1 and 2, 3 and 4, ...), from the outside
// in.
std::array<double, kPoints> Nodes(double a, double b);

struct Panel {
  double integral = 0.0;  // the Kronrod sum
  // A bound on its error, from how far the Gauss sum differs from it, never
  // below what rounding of the samples leaves.
  double error = 0.0;
  double magnitude = 0.0;  // the integral of |f| by the same rule
  // The part of `error` that rounding alone accounts for.
  double rounding = 0.0;
};

// Combines the samples taken at Nodes(a, b), in that order.
Panel Combine(double a, double b, const std::array<double, kPoints>& samples);

// The 7-point Gauss sum over the same samples (for tests of the weights).
double GaussSum(double a, double b, const std::array<double, kPoints>& samples);

}  // namespace tamrix::GaussKronrod

// The 15-point Kronrod rule and its 7-point Gauss rule, checked against
// closed forms: the Kronrod rule of 15 points is exact for polynomials up to
// degree 22, the Gauss rule of 7 points up to degree 13 and no further.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/GaussKronrod.h"

namespace tamrix {
namespace {

using GaussKronrod::kPoints;

std::array<double, kPoints> Samples(double a, double b, double (*f)(double, int), int k) {
  const std::array<double, kPoints> x = GaussKronrod::Nodes(a, b);
  std::array<double, kPoints> samples{};
  for (int32_t i = 0; i < kPoints; ++i) samples[i] = f(x[i], k);
  return samples;
}

double Power(double x, int k) { return std::pow(x, k); }

TEST(GaussKronrod, ExactForPolynomialsUpToTheirDegrees) {
  const struct {
    double a;
    double b;
  } ranges[] = {{0, 1}, {-1, 3}, {2, 0.5}};
  for (const auto& range : ranges) {
    for (int k = 0; k <= 22; ++k) {
      const std::array<double, kPoints> f = Samples(range.a, range.b, Power, k);
      const double exact = (std::pow(range.b, k + 1) - std::pow(range.a, k + 1)) / (k + 1);
      const GaussKronrod::Panel panel = GaussKronrod::Combine(range.a, range.b, f);
      const double gauss = GaussKronrod::GaussSum(range.a, range.b, f);
      const double scale = std::max(1.0, std::fabs(exact));
      const std::string context = "x^" + std::to_string(k) + " on " + std::to_string(range.a) +
                                  ".." + std::to_string(range.b);
      EXPECT_NEAR(panel.integral, exact, 1e-14 * scale) << context;
      if (k <= 13) {
        EXPECT_NEAR(gauss, exact, 1e-14 * scale) << context;
        // The two sums agree, so the estimate is what rounding leaves.
        EXPECT_EQ(panel.error, panel.rounding) << context;
      } else {
        EXPECT_GT(std::fabs(gauss - exact), 1e-14 * scale) << context;
        EXPECT_GT(panel.error, panel.rounding) << context;
      }
      // Where x^k is not negative on the range, the rule's integral of its
      // magnitude is the integral itself (reversed ranges count forwards).
      if ((k % 2 == 0 || std::min(range.a, range.b) >= 0)) {
        EXPECT_NEAR(panel.magnitude, std::fabs(exact), 1e-14 * scale) << context;
      }
    }
  }
}

TEST(GaussKronrod, NodesLieInsideThePanelSymmetrically) {
  const std::array<double, kPoints> x = GaussKronrod::Nodes(2, 6);
  EXPECT_EQ(x[0], 4);
  for (int32_t k = 0; k < 7; ++k) {
    const double below = x[2 * k + 1];
    const double above = x[2 * k + 2];
    EXPECT_GT(below, 2);
    EXPECT_LT(above, 6);
    EXPECT_NEAR(below + above, 8, 1e-15);
    if (k > 0) {
      EXPECT_GT(below, x[2 * k - 1]);  // from the outside in
    }
  }
}

TEST(GaussKronrod, ErrorBoundsTheKronrodSumOnSmoothFunctions) {
  // Integrals with closed forms over one panel: the estimate is never
  // below the actual error.
  const struct {
    double (*f)(double, int);
    double a;
    double b;
    double exact;
  } cases[] = {
      {[](double x, int) { return std::sin(x); }, 0, 3.141592653589793, 2.0},
      {[](double x, int) { return std::exp(-x); }, 0, 10, 1 - std::exp(-10.0)},
      {[](double x, int) { return std::sin(50 * x); }, 0, 1, (1 - std::cos(50.0)) / 50},
      {[](double x, int) { return 1 / (1 + x * x); }, -5, 5, 2 * std::atan(5.0)},
      {[](double x, int) { return std::sqrt(x); }, 0, 1, 2.0 / 3},
  };
  for (const auto& c : cases) {
    const GaussKronrod::Panel panel = GaussKronrod::Combine(c.a, c.b, Samples(c.a, c.b, c.f, 0));
    EXPECT_GE(panel.error, std::fabs(panel.integral - c.exact)) << c.exact;
  }
}

}  // namespace
}  // namespace tamrix

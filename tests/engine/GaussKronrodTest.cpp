// The 15-point Kronrod rule and its 7-point Gauss rule, checked against
// closed forms: the Kronrod rule of 15 points is exact for polynomials up to
// degree 22, the Gauss rule of 7 points up to degree 13 and no further.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "engine/integration/GaussKronrod.h"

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

// The search that follows the plain rule starts again from the whole range
// but takes the panels the plain rule measured: no panel is measured twice,
// and where the plain rule's pieces suffice (a singular end), nothing more
// is measured at all. Values from closed forms.
TEST(GaussKronrod, NoPanelIsMeasuredTwice) {
  const double pi = std::acos(-1.0);
  const struct {
    const char* name;
    double (*f)(double);
    double a;
    double b;
    int32_t plainPieces;
    double exact;
    bool onlyPlainPanels;
  } cases[] = {
      {"1/sqrt(x)", [](double x) { return 1 / std::sqrt(x); }, 0, 1, 24, 2.0, true},
      {"ln(x)*ln(1 - x)", [](double x) { return std::log(x) * std::log(1 - x); }, 0, 1, 24,
       2 - pi * pi / 6, true},
      {"sin(x)", [](double x) { return std::sin(x); }, 0, 1000, 24, 1 - std::cos(1000.0), false},
      // The plain rule's pieces reach a point that rounds onto the end.
      {"1/sqrt(1 - x)", [](double x) { return 1 / std::sqrt(1 - x); }, 0, 1, 1000, 2.0, false},
  };
  for (const auto& c : cases) {
    std::set<std::pair<double, double>> measured;
    bool twice = false;
    auto measure = [&](double a, double b, GaussKronrod::Panel& panel) {
      twice = twice || !measured.insert({a, b}).second;
      const std::array<double, kPoints> x = GaussKronrod::Nodes(a, b);
      std::array<double, kPoints> f{};
      for (int32_t i = 0; i < kPoints; ++i) {
        f[i] = c.f(x[i]);
        if (!std::isfinite(f[i])) return GaussKronrod::Measurement::kFailed;
      }
      panel = GaussKronrod::Combine(a, b, f);
      return GaussKronrod::Measurement::kMeasured;
    };
    const GaussKronrod::PanelSource source(measure);
    const GaussKronrod::Integration integration =
        GaussKronrod::Integrate(c.a, c.b, 1e-10, c.plainPieces, 40 * c.plainPieces, source);
    EXPECT_EQ(integration.outcome, GaussKronrod::Integration::Outcome::kAccurate) << c.name;
    EXPECT_NEAR(integration.integral, c.exact, 1e-10 * std::fabs(c.exact)) << c.name;
    EXPECT_FALSE(twice) << c.name;
    // The plain rule's pieces come of 2 * plainPieces - 1 panels.
    if (c.onlyPlainPanels) {
      EXPECT_LE(measured.size(), 2u * c.plainPieces - 1) << c.name;
    }
  }
}

// The epsilon algorithm on sequences whose limits are known: the partial
// sums of Leibniz's series for pi/4 (converging slowly, alternating), and
// the totals a rule leaves at an end where the integrand is x^-0.9 (the
// error shrinking by 2^-0.1 a level). Its estimate is always as close as
// its error says, and soon as close as rounding allows.
TEST(Extrapolation, FindsTheLimitOfSlowlyConvergingSequences) {
  const double pi = std::acos(-1.0);
  const struct {
    const char* name;
    double (*member)(int);
    double limit;
    int members;  // enough to reach 1e-13
  } sequences[] = {
      {"Leibniz",
       [](int n) {
         double sum = 0.0;
         for (int k = 0; k <= n; ++k) sum += (k % 2 == 0 ? 1.0 : -1.0) / (2 * k + 1);
         return sum;
       },
       pi / 4, 20},
      {"10 - 3 * 2^(-0.1 n)", [](int n) { return 10 - 3 * std::pow(2.0, -0.1 * n); }, 10.0, 8},
  };
  for (const auto& sequence : sequences) {
    GaussKronrod::Extrapolation extrapolation;
    for (int n = 0; n < sequence.members; ++n) {
      extrapolation.Add(sequence.member(n));
      EXPECT_LE(std::fabs(extrapolation.Estimate() - sequence.limit), extrapolation.Error())
          << sequence.name << " at " << n;
    }
    // The last member itself is still far off (1.2e-2 and 1.9).
    EXPECT_GT(std::fabs(sequence.member(sequence.members - 1) - sequence.limit), 1e-2);
    EXPECT_NEAR(extrapolation.Estimate(), sequence.limit, 1e-13 * sequence.limit) << sequence.name;
    EXPECT_LT(extrapolation.Error(), 1e-12 * sequence.limit) << sequence.name;
  }
}

// Sequences without a limit: the members growing by the same amount, or by
// a growing amount (the algorithm's estimate would be the anti-limit, here
// 1), or never settling. The error never claims an estimate.
TEST(Extrapolation, GivesNoLimitWhereThereIsNone) {
  const struct {
    const char* name;
    double (*member)(int);
  } sequences[] = {
      {"n", [](int n) { return static_cast<double>(n); }},
      {"1 + 1.5^n", [](int n) { return 1 + std::pow(1.5, n); }},
      {"1 - (-1.2)^n", [](int n) { return 1 - std::pow(-1.2, n); }},
      {"sin n", [](int n) { return std::sin(static_cast<double>(n)); }},
  };
  for (const auto& sequence : sequences) {
    GaussKronrod::Extrapolation extrapolation;
    for (int n = 0; n < 30; ++n) {
      extrapolation.Add(sequence.member(n));
      EXPECT_GT(extrapolation.Error(), 1e-3) << sequence.name << " at " << n;
    }
  }
}

}  // namespace
}  // namespace tamrix

// Bisection over a range, as the document solves it, on roots small beside
// their range and on ranges around the product forms whose point of meeting
// divides by the variable; and the bracketing steps on their own, against
// plain halving. Expected roots come from the closed forms, or from halving
// in long double arithmetic here in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/solvers/BracketSearch.h"
#include "platform/core/Text.h"
#include "tests/engine/EngineTestSupport.h"

namespace tamrix {
namespace {

using testing::SolveDocument;

using LongFunction = std::function<long double(long double)>;

// The root of f in [low, high] (readings of opposite signs at the ends), by
// halving in long double until no long double lies between the ends.
long double LongRoot(const LongFunction& f, long double low, long double high) {
  const bool lowNegative = f(low) < 0;
  for (int step = 0; step < 20000; ++step) {
    const long double mid = low + (high - low) / 2;
    if (!(low < mid && mid < high)) break;
    const long double reading = f(mid);
    if (reading == 0) return mid;
    ((reading < 0) == lowNegative ? low : high) = mid;
  }
  return low;
}

TEST(Bracketing, RootsSmallBesideTheirRangeAndRangesAroundAProductForm) {
  // Every one is found to the ten digits shown within the default limit of
  // steps, at each level. (Halving needs 55 steps for 1e-5 from [-1, 1], 75
  // for 1e-12, about 700 for 1e-200; the product forms were refused with
  // no sign change, their point of meeting dividing by x.)
  auto cubic = [](long double c) { return [c](long double x) { return x * x * x + x - c; }; };
  struct Case {
    const char* equation;
    const char* range;
    long double root;
  };
  const Case cases[] = {
      {"x^3 + x = 1e-5", "x?-1:1", LongRoot(cubic(1e-5L), 0, 1)},
      {"x^3 + x = 1e-8", "x?-1:1", LongRoot(cubic(1e-8L), 0, 1)},
      {"x^3 + x = 1e-12", "x?-1:1", LongRoot(cubic(1e-12L), 0, 1)},
      {"x^3 + x = 1e-200", "x?-1:1", LongRoot(cubic(1e-200L), 0, 1)},
      {"x^3 + x = 1e-5", "x?0:1", LongRoot(cubic(1e-5L), 0, 1)},
      {"x^3 + x = 1e-12", "x?0:1", LongRoot(cubic(1e-12L), 0, 1)},
      {"x^3 + x = 1e-5", "x?0.5e-8:1", LongRoot(cubic(1e-5L), 0, 1)},
      {"x^3 + x = 1e-8", "x?0.5e-8:1", LongRoot(cubic(1e-8L), 0, 1)},
      {"sin(x) + x = 2e-12", "x?-1:1",
       LongRoot([](long double x) { return sinl(x) + x - 2e-12L; }, 0, 1)},
      {"x*x*x = 8", "x?-1:3", 2},
      {"x*x*x = 8", "x?-3:3", 2},
      {"x*x*x = 8", "x?-0.1:3", 2},
      {"x*x*x = 8", "x?0:3", 2},
      {"x^3 = 8", "x?-1:3", 2},
      {"x*x*x + x = 10", "x?-1:3", 2},
      {"x*x*x*x = 16", "x?-1:3", 2},
      {"x*x*x = 1e-30", "x?-1:2", 1e-10L},
  };
  for (const Case& c : cases) {
    EquationSet set;
    const auto outcome = SolveDocument(set, c.equation, c.range);
    const std::string context = std::string(c.equation) + " | " + c.range;
    const ValuePtr x = set.variables->Lookup("x");
    ASSERT_EQ(outcome.solver, "Solved") << context;
    ASSERT_TRUE(x->HasNumberValue(true)) << context;
    const auto root = static_cast<double>(c.root);
    EXPECT_EQ(Str(x->numberval), Str(root)) << context << ": " << x->numberval;
    EXPECT_NEAR(x->numberval, root, 1e-11 * std::fabs(root)) << context;
    EXPECT_FALSE(set.IsOverdetermined()) << context;
  }
}

TEST(Bracketing, NestedLevelsCloseInTheSameWay) {
  // x is searched outermost against the first equation; for each of its
  // trials y is searched afresh against the second, which propagation
  // would otherwise solve: y = 1e-6 x, and x^3 + x = 1e-8 (1 + y^3 + y).
  // Both roots are tiny beside [-1, 1].
  const long double x = LongRoot(
      [](long double t) {
        const long double y = 1e-6L * t;
        return t * t * t + t - 1e-8L * (1 + y * y * y + y);
      },
      0, 1);
  EquationSet set;
  const auto outcome =
      SolveDocument(set, "x*x*x + x = 1e-8*(1 + y*y*y + y)\ry = 1e-6*x", "x?-1:1; y?-1:1");
  ASSERT_EQ(outcome.solver, "Solved");
  const ValuePtr xs = set.variables->Lookup("x");
  const ValuePtr ys = set.variables->Lookup("y");
  ASSERT_TRUE(xs->HasNumberValue(true) && ys->HasNumberValue(true));
  EXPECT_EQ(Str(xs->numberval), Str(static_cast<double>(x)));
  EXPECT_EQ(Str(ys->numberval), Str(static_cast<double>(1e-6L * x)));
}

// The steps plain halving takes to settle the bracket [a, b] (0 first when
// the bracket holds it), not counting a midpoint that happens to read 0.
int HalvingSteps(const std::function<double(double)>& f, double a, double b) {
  const bool aNegative = f(a) < 0;
  bool split = a < 0 && 0 < b;
  int steps = 0;
  while (!(b - a <= 1e-11 * std::max(std::fabs(a), std::fabs(b)) ||
           !(a < (a + b) / 2 && (a + b) / 2 < b))) {
    const double mid = split ? 0.0 : (a + b) / 2;
    split = false;
    ++steps;
    ((f(mid) < 0) == aNegative ? a : b) = mid;
  }
  return steps;
}

struct Searched {
  int steps = 0;
  double lower = 0;
  double upper = 0;
  bool exact = false;  // a point read exactly 0
};

Searched Search(const std::function<double(double)>& f, double a, double b) {
  BracketSearch search(a, f(a), b, f(b));
  Searched out;
  while (!search.Settled() && out.steps < 5000) {
    const double x = search.Next();
    ++out.steps;
    const double reading = f(x);
    if (reading == 0) {
      out.lower = out.upper = x;
      out.exact = true;
      return out;
    }
    search.Take(x, reading);
  }
  out.lower = search.lower();
  out.upper = search.upper();
  return out;
}

TEST(Bracketing, NeverSlowerThanHalvingAndFarFasterOnSmoothCurves) {
  // The steps inside the bracket against plain halving's: at most one more
  // (the steps keep within halving's pace rounded to whole steps, and the
  // digits settle relative to a far end that differs by the bracket), and
  // on smooth curves far fewer. Each ends around the root.
  struct Case {
    const char* name;
    std::function<double(double)> f;
    double a;
    double b;
    long double root;
    bool smooth;
  };
  const auto pi = std::acos(-1.0L);
  const Case cases[] = {
      {"x^3 + x - 1e-5", [](double x) { return x * x * x + x - 1e-5; }, -1, 1,
       LongRoot([](long double x) { return x * x * x + x - 1e-5L; }, 0, 1), true},
      {"x^3 + x - 1e-200", [](double x) { return x * x * x + x - 1e-200; }, -1, 1,
       LongRoot([](long double x) { return x * x * x + x - 1e-200L; }, 0, 1), true},
      {"cos x - x", [](double x) { return std::cos(x) - x; }, 0, 1,
       LongRoot([](long double x) { return cosl(x) - x; }, 0, 1), true},
      {"e^x - 1e10", [](double x) { return std::exp(x) - 1e10; }, 0, 700, logl(1e10L), true},
      {"x e^x - 1e-40", [](double x) { return x * std::exp(x) - 1e-40; }, -0.5, 3,
       LongRoot([](long double x) { return x * expl(x) - 1e-40L; }, 0, 1), true},
      {"sqrt x - 1e-5", [](double x) { return std::sqrt(x) - 1e-5; }, 0, 1, 1e-10L, true},
      {"x - 1e-300", [](double x) { return x - 1e-300; }, 0, 1, 1e-300L, true},
      {"1e300 (x - 3)", [](double x) { return (x - 3) * 1e300; }, 0, 1e10, 3, true},
      {"x^3 - 1e-30", [](double x) { return x * x * x - 1e-30; }, -1, 2, 1e-10L, false},
      {"(x - 1)^5", [](double x) { return std::pow(x - 1, 5); }, 0.5, 3, 1, false},
      {"atan 1e6 (x - 0.7)", [](double x) { return std::atan(1e6 * (x - 0.7)); }, 0, 1, 0.7L,
       false},
      {"a jump at 0.3", [](double x) { return x < 0.3 ? -1.0 : 1.0; }, 0, 1, 0.3L, false},
      {"a pole at 1", [](double x) { return 1 / (x - 1); }, 0, 3, 1, false},
      {"sin x at pi", [](double x) { return std::sin(x); }, 3, 4, pi, true},
  };
  for (const Case& c : cases) {
    const Searched searched = Search(c.f, c.a, c.b);
    const int halving = HalvingSteps(c.f, c.a, c.b);
    EXPECT_LE(searched.steps, halving + 1) << c.name;
    if (c.smooth) {
      EXPECT_LE(2 * searched.steps, halving) << c.name;
    }
    const auto root = static_cast<double>(c.root);
    // The root lies in the bracket, or beside an end by its rounding.
    const double slack = 4e-16 * std::fabs(root);
    EXPECT_LE(searched.lower - slack, root) << c.name;
    EXPECT_GE(searched.upper + slack, root) << c.name;
    if (!searched.exact) {
      EXPECT_LE(searched.upper - searched.lower, 1e-11 * std::fabs(root) + 1e-300) << c.name;
    }
  }

  // Random curves of every shape, roots at every scale.
  const unsigned seed = 20261215;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(-1, 1);
  int better = 0;
  int brackets = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const double root = std::pow(10.0, 20 * unit(random)) * (unit(random) > 0 ? 1 : -1);
    const int power = 1 + static_cast<int>(random() % 9);
    const double scale = std::pow(10.0, 5 * unit(random));
    const int shape = static_cast<int>(random() % 3);
    const auto f = [=](double x) {
      const double d = x - root;
      switch (shape) {
        case 0: return std::copysign(std::pow(std::fabs(d), power), d) * scale;
        case 1: return std::atan(scale * d);
        default: return d * d * d + scale * d;
      }
    };
    const double a = root - std::pow(10.0, 10 * unit(random)) * std::fabs(unit(random)) - 1e-300;
    const double b = root + std::pow(10.0, 10 * unit(random)) * std::fabs(unit(random)) + 1e-300;
    if (!(f(a) < 0 && f(b) > 0)) continue;
    ++brackets;
    const Searched searched = Search(f, a, b);
    const int halving = HalvingSteps(f, a, b);
    better += searched.steps < halving;
    EXPECT_LE(searched.steps, halving + 1)
        << "seed " << seed << " trial " << trial << ": shape " << shape << " power " << power
        << " root " << root << " over [" << a << ", " << b << "]";
  }
  std::printf("%d of %d random brackets in fewer steps than halving\n", better, brackets);
  EXPECT_GT(2 * better, brackets);
}

}  // namespace
}  // namespace tamrix

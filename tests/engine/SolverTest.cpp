// Newton-Raphson, matrix inversion and nested bisection, driven as the
// document window drives them: resets, inputs, propagation, then the solver.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace tamrix {
namespace {

using testing::ExpectValues;
using testing::RunSolveCases;
using testing::SolveCase;
using testing::SolveDocument;

TEST(Newton, Solves) {
  const SolveCase cases[] = {
      {"x*x + x = 6", "x?1", "x=2~4", "Solved"},
      {"x*x + x = 6", "x?-1", "x=-3~4", "Solved"},
      // A guess of 0 still gives a step.
      {"x*x*x + x = 10", "x?0", "x=2~4", "Solved"},
      {"x + y = 3\rx - y = 1", "x?0; y?0", "x=2~6; y=1~6", "Solved"},
      // The first residual depends only on the second unknown: the Jacobian
      // has zeros on its diagonal and needs a row exchange.
      {"0*x + y*y = 4\rx*x*x + 0*y = 27", "x?1; y?1", "x=3~4; y=2~4", "Solved"},
      // Large finite numbers are numbers.
      {"x + x = 40000000000000000", "x?1e16", "x=2e16", "Solved"},
      // A starting point that already meets the tolerance.
      {"x*x = 4", "x?2", "x=2", "Solved"},
      // Propagation finishes what Newton starts.
      {"x*x = a\ra = 9\rz = x + 1", "x?1", "x=3~4; z=4~4", "Solved"},
  };
  RunSolveCases(cases);
}

TEST(Newton, AcceptedPointIsAsGoodAsTheDifferencesAllow) {
  // After the sum of squares passes, steps that still reduce it are taken:
  // a simple root shows all ten digits, and no line is left contradicted.
  struct PointCase {
    const char* source;
    const char* inputs;
    const char* shown;  // Str of x
  };
  const PointCase cases[] = {
      {"x*x = 2", "x?1", "1.414213562"},
      {"1/x = x - 3", "x?0", "3.302775638"},
      {"x*x*x + x = 10", "x?0", "2"},
      {"x*x + x = 6", "x?1", "2"},
      {"x*x + x = 6", "x?-1", "-3"},
      {"x + y = 3\rx*y = 2", "x?0.5; y?2.5", "1"},
      {"exp(x) = 3*x + 1", "x?2", "1.903813694"},
  };
  for (const auto& c : cases) {
    EquationSet set;
    const auto outcome = SolveDocument(set, c.source, c.inputs);
    EXPECT_EQ(outcome.solver, "Solved") << c.source;
    EXPECT_EQ(Str(set.variables->Lookup("x")->numberval), c.shown) << c.source;
    EXPECT_FALSE(set.IsOverdetermined()) << c.source;
    for (const std::string& line : set.eqerrors) EXPECT_EQ(line, "") << c.source;
  }
}

TEST(Newton, NeverSolvedWhereAnEquationStillDisagrees) {
  // Residuals small in absolute terms can still be far apart relative to
  // their size: Newton steps on until the equation agrees, or fails.
  const SolveCase cases[] = {
      // No real root, though x*x + 1e-6 is within the sum's tolerance of 0.
      {"x*x + 0.000001 = 0", "x?0.001", "x=?", ""},
      {"x*x + 0.000000001 = 0.0000000005*x", "x?0.0001", "x=?", ""},
      {"exp(x) + 0.0001 = 1 + x", "x?0.01", "x=?", ""},
  };
  RunSolveCases(cases);
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, c.source, c.inputs);
    EXPECT_FALSE(set.IsOverdetermined()) << c.source;
  }
}

// The root of a x^2 + b x + c nearest to `start`, in long double.
double NearestQuadraticRoot(long double a, long double b, long double c, double start) {
  const long double root = std::sqrt(b * b - 4 * a * c);
  // The two roots without cancellation: q / a and c / q.
  const long double q = -0.5L * (b + (b < 0 ? -root : root));
  const long double x1 = q / a;
  const long double x2 = c / q;
  return static_cast<double>(std::fabs(x1 - start) < std::fabs(x2 - start) ? x1 : x2);
}

// A one-variable equation, x's guess, and a root of it.
struct RootCase {
  const char* source;
  const char* inputs;
  double root;
};

TEST(Newton, StopsAtTheRootNotWhereTheSumIsMerelySmall) {
  // Near-double roots: the slope at the root is small, so points well away
  // from it have residuals inside the sum's tolerance. Newton goes on to the
  // root itself (the one nearest the start), to every digit shown.
  const RootCase cases[] = {
      {"0.707*x*x + (-1.572)*x = (-0.8737564887442122)", "x?1.1428226105921535",
       NearestQuadraticRoot(0.707L, -1.572L, 0.8737564887442122L, 1.1428226105921535)},
      {"0.707*x*x + (-1.572)*x = (-0.8737564887442122)", "x?1.0",
       NearestQuadraticRoot(0.707L, -1.572L, 0.8737564887442122L, 1.0)},
      {"x*x - 2*x + 0.99999 = 0", "x?1.1", NearestQuadraticRoot(1, -2, 0.99999L, 1.1)},
      {"3*x*x + 6*x = -2.9999999", "x?-0.9", NearestQuadraticRoot(3, 6, 2.9999999L, -0.9)},
      {"x*x = 0.0000001*x + 2.25", "x?1.65", NearestQuadraticRoot(1, -1e-7L, -2.25L, 1.65)},
      // sin x = 0.9999 near its maximum (x named twice, so that
      // propagation leaves it to Newton).
      {"sin(x) = 0.9999 + 0*x", "x?1.4", std::asin(0.9999)},
      {"sin(x) = 0.9999 + 0*x", "x?1.62", std::acos(-1.0) - std::asin(0.9999)},
      // exp(x) = e x + 0.0001 near the tangent at 1: x = 1 + u with
      // e^u = 1 + u + 0.0001 / e, so u^2 / 2 + u^3 / 6 + ... = 0.0001 / e.
      {"exp(x) = 2.718281828459045*x + 0.0001", "x?1.1", 0},
  };
  for (const auto& c : cases) {
    double root = c.root;
    if (root == 0) {
      // The series solved for u by fixed point: u = sqrt(2 (d - u^3 / 6 - u^4 / 24 - ...)).
      const long double d = 0.0001L / 2.718281828459045L;
      long double u = std::sqrt(2 * d);
      for (int i = 0; i < 60; ++i) {
        long double rest = 0;
        long double term = u * u;
        long double factorial = 2;
        for (int k = 3; k < 12; ++k) {
          term *= u;
          factorial *= k;
          rest += term / factorial;
        }
        u = std::sqrt(2 * (d - rest));
      }
      root = static_cast<double>(1 + u);
    }
    EquationSet set;
    const auto outcome = SolveDocument(set, c.source, c.inputs);
    const std::string context = std::string(c.source) + " | " + c.inputs;
    ASSERT_EQ(outcome.solver, "Solved") << context;
    const double x = set.variables->Lookup("x")->numberval;
    EXPECT_NEAR(x, root, 1e-12 * std::fabs(root)) << context;
    EXPECT_EQ(Str(x), Str(root)) << context;
  }
}

TEST(Newton, NearSingularSystemsAreSolvedOnlyAtARoot) {
  // f = A g(x) with g_j(x) = (x_j - r_j)(x_j - s_j): f vanishes exactly
  // where every g_j does, so the roots are the points with each x_j at r_j
  // or s_j. A is nearly singular, its near-null direction that of g at the
  // start x0 = 1.1 r (10% away from the root r): there the sum of squares
  // is already far inside the tolerance, while every root is far away.
  // Newton goes on from there to a root, to every digit shown.
  struct SystemCase {
    std::vector<double> r;
    std::vector<double> s;
    double epsilon;  // how far A is from singular
  };
  const SystemCase cases[] = {
      {{1.5, -0.75}, {3, 0.5}, 1e-4},
      {{1.5, -0.75}, {3, 0.5}, 1e-6},
      {{0.25, 2}, {-1, 2.5}, 1e-5},
      {{1.25, 0.5}, {1.5, -2}, 1e-3},
      {{4, 1}, {5, 3}, 1e-4},
      {{-2, 3}, {-1.5, 2.75}, 1e-5},
      {{1.5, -0.75, 2.25}, {3, 0.5, -1}, 1e-4},
      {{0.5, 1, 1.5}, {0.75, 1.25, 1.75}, 1e-5},
      {{2, -1, 0.25}, {2.5, -0.5, 1}, 1e-6},
  };
  auto number = [](double v) {
    const std::string text = Str(std::fabs(v));
    return v < 0 ? "(-" + text + ")" : text;
  };
  for (const auto& c : cases) {
    const size_t n = c.r.size();
    std::vector<double> g0(n);
    for (size_t j = 0; j < n; ++j) g0[j] = (1.1 * c.r[j] - c.r[j]) * (1.1 * c.r[j] - c.s[j]);
    // Rows at right angles to g0, all but the last; the last is their sum
    // plus epsilon in its last column.
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i + 1 < n; ++i) {
      a[i][i] = g0[i + 1];
      a[i][i + 1] = -g0[i];
    }
    for (size_t i = 0; i + 1 < n; ++i) {
      for (size_t j = 0; j < n; ++j) a[n - 1][j] += a[i][j];
    }
    a[n - 1][n - 1] += c.epsilon;
    std::string source;
    std::string inputs;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        const std::string x = "x" + std::to_string(j + 1);
        source += (j ? " + " : "") + number(a[i][j]) + "*((" + x + " - " + number(c.r[j]) + ")*(" +
                  x + " - " + number(c.s[j]) + "))";
      }
      source += " = 0\r";
      inputs += "x" + std::to_string(i + 1) + "?" + Str(1.1 * c.r[i]) + "; ";
    }
    EquationSet set;
    const auto outcome = SolveDocument(set, source, inputs);
    // Newton from x0 does reach a root.
    ASSERT_EQ(outcome.solver, "Solved") << source;
    for (size_t j = 0; j < n; ++j) {
      const double x = set.variables->Lookup("x" + std::to_string(j + 1))->numberval;
      const double nearest = std::fabs(x - c.r[j]) < std::fabs(x - c.s[j]) ? c.r[j] : c.s[j];
      EXPECT_NEAR(x, nearest, 1e-10 * std::fabs(nearest)) << source << " x" << j + 1;
    }
  }
}

TEST(Newton, ASystemWithAFlatDirectionEndsAtARoot) {
  // From x2 = 100, exp(-x2) is flat: steps that grow x2 without bound keep
  // the sum inside the tolerance (the second residual stays near -1e-4).
  // The system is symmetric in x1 and x2; its roots are (u, v) and (v, u)
  // with 10000 u v = 1 and exp(-u) + exp(-v) = 1.0001, found here by
  // eliminating v = 1 / (10000 u) and bisecting in long double.
  auto g = [](long double u) { return std::exp(-u) + std::exp(-1 / (10000 * u)) - 1.0001L; };
  long double low = 1e-6L;   // g < 0 there
  long double high = 1e-4L;  // g > 0
  for (int i = 0; i < 200; ++i) {
    const long double mid = (low + high) / 2;
    (g(mid) < 0 ? low : high) = mid;
  }
  const double u = static_cast<double>(low);
  const double v = static_cast<double>(1 / (10000 * low));
  EquationSet set;
  const auto outcome = SolveDocument(
      set, "10000*x1*x2 - 1 = 0\rexp(0 - x1) + exp(0 - x2) - 1.0001 = 0", "x1?0; x2?100");
  ASSERT_EQ(outcome.solver, "Solved");
  const double x1 = set.variables->Lookup("x1")->numberval;
  const double x2 = set.variables->Lookup("x2")->numberval;
  const bool first = std::fabs(x1 - u) < std::fabs(x1 - v);
  EXPECT_NEAR(x1, first ? u : v, 1e-10 * (first ? u : v));
  EXPECT_NEAR(x2, first ? v : u, 1e-10 * (first ? v : u));
}

TEST(Newton, DoubleRootsAreNeverShownWithWrongDigits) {
  // At a double root the residual grows only as the square of the distance
  // to the root. Where the residual is computed without cancellation it
  // still measures that distance, and the root is shown to every digit (or
  // found exactly by the inverse rules). Where it is not, the equation holds
  // to rounding over a whole interval round the root, about 2e-8 wide: the
  // equation itself does not say which ten digits are the root's, so the
  // right answer is "Unable to solve" with nothing shown.
  struct DoubleRootCase {
    const char* source;
    const char* inputs;
    const char* shown;  // x as shown; nullptr: not solved, x undetermined
  };
  const DoubleRootCase cases[] = {
      // x*x and x*x*x are |x|^2 and x^3 to rounding: the root is 0 itself.
      {"x*x = 0", "x?1", "0"},
      {"x*x*x = 0", "x?1", "0"},
      // x - 1 is exact near 1, and its square is (x - 1)^2 to rounding.
      {"(x - 1)*(x - 1) = 0", "x?2", "1"},
      // The inverse rules: 1 plus the square root of 0.
      {"(x - 1)^2 = 0", "x?2", "1"},
      // Terms of size 1 cancel: x^2 - 2*x + 1 is exactly 0 for every x from
      // 1 - 7.4e-9 to 1 + 1.05e-8, where (x - 1)^2 is lost in the rounding
      // of x^2; x*x - 3*x + 2.25 is 0 or a unit of rounding (4.4e-16) for
      // every x within 1.2e-8 of 1.5.
      {"x^2 - 2*x + 1 = 0", "x?2", nullptr},
      {"x^2 - 2*x + 1 = 0", "x?0", nullptr},
      {"x*x - 3*x + 2.25 = 0", "x?1", nullptr},
      // sin(x), 1 - (x - pi/2)^2 / 2 near pi/2, is exactly 1 for every x
      // within 1.05e-8 of pi/2; the 0*x keeps x on both sides, out of the
      // inverse rules' reach.
      {"sin(x) = 1 + 0*x", "x?1", nullptr},
      // Without it, the inverse rule gives asin(1), pi/2 to rounding.
      {"sin(x) = 1", "x?1", "1.570796327"},
  };
  for (const auto& c : cases) {
    EquationSet set;
    const auto outcome = SolveDocument(set, c.source, c.inputs);
    const ValuePtr x = set.variables->Lookup("x");
    if (c.shown) {
      EXPECT_EQ(outcome.solver, "Solved") << c.source << " " << c.inputs;
      ASSERT_TRUE(x->HasNumberValue(true)) << c.source << " " << c.inputs;
      EXPECT_EQ(Str(x->numberval), c.shown) << c.source << " " << c.inputs;
    } else {
      EXPECT_EQ(outcome.solver, "") << c.source << " " << c.inputs;
      EXPECT_FALSE(x->HasNumberValue(true)) << c.source << " " << c.inputs << ": " << x->numberval;
    }
  }
}

TEST(Newton, EquationsWithIntegralsOrDerivativesSolveToTheirOwnAccuracy) {
  // A residual with an integral or a derivative in the set is judged
  // against that computation's accuracy, not against rounding.
  struct ApproximateCase {
    const char* source;
    double root;  // of a, guessed at 1
    double digits;
  };
  const ApproximateCase cases[] = {
      // a^3 / 3 = 9.
      {"integral(t*t, t, 0, a) = 9", 3, 10},
      // e^a - 1 = 2.
      {"y = integral(exp(t), t, 0, a)\ry = 2", std::log(3.0), 10},
      // a^4 / 8 = 1.
      {"integral(integral(s*t, s, 0, t), t, 0, a) = 1", std::pow(8.0, 0.25), 10},
      // 3 a^2 = 12.
      {"derivative(t^3, t, a) = 12", 2, 9},
      // cos a = 0.5.
      {"derivative(sin(t), t, a) = 0.5", std::acos(0.5), 9},
      // 3 a^2 a = 16, the derivative on a line of its own.
      {"d = derivative(t^3, t, a)\rd*a = 16", std::cbrt(16.0 / 3), 9},
      // a^3 = 8.
      {"integral(derivative(s^3, s, t), t, 0, a) = 8", 2, 9},
      // 12 a^2 = 48.
      {"derivative(derivative(t^4, t, s), s, a) = 48", 2, 6},
  };
  for (const auto& c : cases) {
    EquationSet set;
    const auto outcome = SolveDocument(set, c.source, "a?1");
    ASSERT_EQ(outcome.solver, "Solved") << c.source;
    EXPECT_NEAR(set.variables->Lookup("a")->numberval, c.root,
                std::pow(10.0, -c.digits) * std::fabs(c.root))
        << c.source;
  }
}

TEST(Newton, SolvedOnlyWhenEveryGuessedVariableHasAValue) {
  // Leaving every unknown out "solves" nothing: the retries fail, the
  // window shows "Unable to solve" and no trial number is left behind.
  const SolveCase cases[] = {
      {"x*x = -1", "x?1", "x=?", ""},
      {"x = x + 1", "x?1", "x=?", ""},
      {"x + y = 3", "x?1; y?1", "x=?; y=?", ""},
      {"x*x = -1\ry = 2*x", "x?1; y?1", "x=?; y=?", ""},
      // A retry that leaves y to propagation, which computes it.
      {"x*y = 2\rx*y*y = 4", "x?0; y?0", "x=1~6; y=2~6", "Solved"},
  };
  RunSolveCases(cases);
}

TEST(Newton, ARetryKeepsWhatItFound) {
  // No attempt of the walk determines every guessed variable; the values the
  // best attempt solved stay shown, the rest stay undetermined, and the
  // solve still does not answer "Solved".
  const SolveCase cases[] = {
      // Dropping z's guess solves x; y and z have nothing to determine them.
      {"x*x + x = 6\rz = y + 1", "x?1; z?1", "x=2~12; y=?; z=?", ""},
      {"x*x + x = 6\rz = y + 1", "x?-4; z?1", "x=-3~12; y=?; z=?", ""},
      {"x*x = 2\ry*y*y = 3\rw = v*2", "x?1; y?1; w?1",
       "x=1.4142135623730951~12; y=1.4422495703074083~12; v=?; w=?", ""},
      // What propagation computes from the values found stays too.
      {"x*x + x = 6\ry = 2*x\rz = q + 1", "x?1; z?1", "x=2~12; y=4~12; z=?; q=?", ""},
      // Nothing found: nothing shown.
      {"x*x = -1\rz = y + 1", "x?1; z?1", "x=?; y=?; z=?", ""},
  };
  RunSolveCases(cases);
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, c.source, c.inputs);
    EXPECT_FALSE(set.IsOverdetermined()) << c.source;
  }
}

TEST(Newton, RetryWalkReportsItsAttempts) {
  // Attempts allowed: the first, T(u, d) retries with T(u, d) = u + u T(u -
  // 1, d - 1), and the damped attempt.
  struct WalkCase {
    int unknowns;
    int32_t maxToRemove;
    long long allowed;
  };
  const WalkCase cases[] = {{1, 3, 3}, {3, 0, 2}, {3, 3, 17}, {5, 3, 87}, {6, 2, 38}, {12, 1, 14}};
  for (const auto& c : cases) {
    std::string source;
    std::string inputs;
    for (int i = 1; i <= c.unknowns; ++i) {
      source += "x" + std::to_string(i) + "*x" + std::to_string(i) + " = -1\r";
      inputs += "x" + std::to_string(i) + "?2; ";
    }
    testing::ProgressScope progress;
    EquationSet set;
    set.SetDefaults();
    set.maxToRemove = c.maxToRemove;
    SolveDocument(set, source, inputs);
    const std::string context = source + " depth " + std::to_string(c.maxToRemove);
    ASSERT_FALSE(progress.reports.empty()) << context;
    EXPECT_EQ(progress.reports.front(), std::make_pair(0LL, c.allowed)) << context;
    // Every attempt fails, so every attempt allowed is made, one by one.
    EXPECT_EQ(progress.reports.size(), static_cast<size_t>(c.allowed + 1)) << context;
    for (size_t i = 0; i < progress.reports.size(); ++i) {
      EXPECT_EQ(progress.reports[i], std::make_pair(static_cast<long long>(i), c.allowed))
          << context;
    }
  }
  // Past 500 guessed unknowns there is no damped attempt (its dense
  // factorization would keep Escape waiting): the walk alone is reported.
  {
    std::string source;
    std::string inputs;
    for (int i = 1; i <= 501; ++i) {
      source += "x" + std::to_string(i) + "*x" + std::to_string(i) + " = -1\r";
      inputs += "x" + std::to_string(i) + "?2; ";
    }
    testing::ProgressScope progress;
    EquationSet set;
    set.SetDefaults();
    set.maxToRemove = 0;
    set.maxIterations = 2;
    SolveDocument(set, source, inputs);
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.front(), std::make_pair(0LL, 1LL));
    EXPECT_EQ(progress.reports.size(), 2u);
  }
  // A solve without guessed variables has no walk to report.
  testing::ProgressScope progress;
  EquationSet set;
  SolveDocument(set, "x = 2");
  EXPECT_TRUE(progress.reports.empty());
}

TEST(Newton, CancelIsSeenBeforeTheNextPass) {
  // Whatever moment the cancel comes at, at most the pass under way and the
  // final propagation of the failed solve run after it.
  int cancelled = 0;
  for (const int n : {1, 4, 12}) {
    for (const int pollsBefore : {0, 1, 5, 37, 200}) {
      std::string source;
      std::string inputs;
      for (int i = 1; i <= n; ++i) {
        source += "x" + std::to_string(i) + "*x" + std::to_string(i) + " = -1\r";
        inputs += "x" + std::to_string(i) + "?2; ";
      }
      EquationSet set;
      set.SetDefaults();
      int polls = 0;
      uint64_t passesAtCancel = 0;
      testing::CancelScope cancel([&] {
        if (polls++ < pollsBefore) return false;
        if (passesAtCancel == 0) passesAtCancel = set.PropagationPasses();
        return true;
      });
      const auto outcome = SolveDocument(set, source, inputs);
      if (passesAtCancel == 0) continue;  // solved or failed before the cancel
      const std::string context = source + " after " + std::to_string(pollsBefore);
      EXPECT_NE(outcome.solver, "Solved") << context;
      EXPECT_TRUE(set.hasBeenCancelled) << context;
      EXPECT_LE(set.PropagationPasses() - passesAtCancel, 1u) << context;
      ++cancelled;
    }
  }
  EXPECT_GE(cancelled, 12);
}

TEST(Newton, FailuresLeaveNoTrialNumbers) {
  const SolveCase cases[] = {
      {"x*x = -1", "x?1", "x=?", "Too deep"},
      {"x + y = 3", "x?1; y?1", "x=?; y=?", "Too deep"},
  };
  RunSolveCases(cases, 0);

  EquationSet set;
  set.SetDefaults();
  set.maxToRemove = 0;
  SolveDocument(set, "x*x = -1", "x?1");
  const ValuePtr x = set.variables->Lookup("x");
  EXPECT_EQ(x->tag, "undefined");
  EXPECT_TRUE(x->hasGuess);
  EXPECT_EQ(x->guess, 1);
}

TEST(Newton, ResultWithoutUnknownsIsThatOfPropagation) {
  EquationSet set;
  auto outcome = SolveDocument(set, "x = 2\ry = x + 1\ry = 3", "y?5");
  EXPECT_EQ(outcome.solver, "Solved");
  EXPECT_FALSE(set.IsOverdetermined());
  ExpectValues(set, "y=3", "consistent");

  outcome = SolveDocument(set, "x = 2\ry = x + 1\ry = 4", "y?5");
  EXPECT_EQ(outcome.solver, "Equations are overdetermined");
  EXPECT_TRUE(set.IsOverdetermined());
}

TEST(Newton, FlagsAfterwardsAreThoseOfANumericPass) {
  // The redundant, consistent line makes the residual count differ from the
  // unknowns; the structural pass that found that flagged it overdetermined.
  EquationSet set;
  const auto outcome = SolveDocument(set, "x*x = 4\rz = 3\rz = 3", "x?1");
  EXPECT_NE(outcome.solver, "Solved");
  EXPECT_FALSE(set.IsOverdetermined());
  ExpectValues(set, "x=?; z=3", "redundant");
}

std::vector<std::string> Claims(const EquationSet& set) {
  std::vector<std::string> labels;
  for (int32_t i = 0; i < set.noperations; ++i) {
    if (set.operations[i]->errorValue) labels.push_back(set.operations[i]->errorValue->claimedBy);
  }
  return labels;
}

TEST(Newton, ResidualsAreClaimedByTheInnerSolver) {
  EquationSet set;
  SolveDocument(set, "x*x + x = 6", "x?1");
  EXPECT_EQ(Claims(set), std::vector<std::string>{"inner solver"});
  EXPECT_EQ(set.variables->Lookup("x")->tag, "output\r");
}

TEST(Newton, CancelStopsEveryAttempt) {
  int polls = 0;
  testing::CancelScope cancel([&] {
    ++polls;
    return true;
  });
  EquationSet set;
  const auto outcome = SolveDocument(set, "x*x + y = 6\ry = 2*x*x", "x?1; y?1");
  EXPECT_EQ(outcome.solver, "User Cancelled");
  EXPECT_TRUE(set.hasBeenCancelled);
  EXPECT_EQ(polls, 1);
  ExpectValues(set, "x=?; y=?", "cancelled");
}

TEST(Bisection, Solves) {
  const SolveCase cases[] = {
      {"x*x = 2", "x?0:2", "x=1.414213562~6", "Solved"},
      {"x*x = 2", "x?2:0", "x=1.414213562~6", "Solved"},
      {"x*x = 4", "x?2:5", "x=2", "Solved"},
      {"x*x = 4", "x?0:2", "x=2", "Solved"},
      {"x + y = 3\rx - y = 1", "x?0:5; y?0:5", "x=2~5; y=1~5", "Solved"},
      // A bracket narrower than the tolerance ends at its midpoint.
      {"100000000*x + 0*x = 100000005", "x?1:1.0000001", "x=1.00000005~12", "Solved"},
      // A ranged variable that propagation computes is not searched.
      {"x = 3\ry*y*y = x", "x?0:5; y?0.5:2", "x=3; y=1.44224957~6", "Solved"},
      // At y = 0 the residual cannot be evaluated (3 / y on the way to it):
      // the search moves in from that end.
      {"x = 3\ry*y*y = x", "y?0:2", "x=3; y=1.4422495703074083~10", "Solved"},
  };
  RunSolveCases(cases);
}

TEST(Bisection, SettlesEveryDigitShown) {
  // The bracket is narrowed until its ends agree to the ten digits shown; a
  // residual counts as zero only within rounding of the size of its terms,
  // and an end where the equation cannot be evaluated gives way inwards.
  // (x named twice keeps propagation from solving the line itself.)
  const double pi = std::acos(-1.0);
  // x^3 - x - 0.5 = 0 by Cardano's formula.
  const double d = std::sqrt(0.25 * 0.25 - 1.0 / 27);
  const double cardano = std::cbrt(0.25 + d) + std::cbrt(0.25 - d);
  struct DigitsCase {
    const char* source;
    const char* range;
    int32_t maxIterations;
    double root;  // NaN: not solved
  };
  const double unsolved = std::nan("");
  const DigitsCase cases[] = {
      // A small residual at an end is not a root there.
      {"x*x = 0.00000001", "x?0:1", 50, 1e-4},
      {"x*x = 0.00000001", "x?1:0", 50, 1e-4},
      // At 0 the residual divides by zero on its way.
      {"x*x*x = 10", "x?0:5", 50, std::cbrt(10.0)},
      {"x*x*x = 10", "x?1:5", 50, std::cbrt(10.0)},
      {"x*x*x*x*x = 7", "x?0:3", 50, std::pow(7.0, 0.2)},
      {"x^3 - x = 0.5", "x?1:2", 50, cardano},
      {"exp(x) = 5 + 0*x", "x?0:3", 50, std::log(5.0)},
      {"sin(x) = 0.5 + 0*x", "x?0:1.5", 50, pi / 6},
      // ln x is not a number below 0.
      {"ln(x) = 0.5 + 0*x", "x?-1:3", 50, std::exp(0.5)},
      // Ends that are roots.
      {"x*x = 9", "x?3:4", 50, 3},
      {"x*x = 9", "x?-1:3", 50, 3},
      {"x*x = 2", "x?1.4142135623730951:2", 50, std::sqrt(2.0)},
      // A root at 0 is found, not approached.
      {"sin(x) = 0 + 0*x", "x?-1:2", 50, 0},
      // The sign changes across a pole, where the equation never holds.
      {"1/(x - 1) = 0 + 0*x", "x?0:3", 50, unsolved},
      // Ten digits of 1e-10 take about 70 halvings from [0, 1], fewer steps
      // within the bracket than the 50 allowed; 5 are not enough.
      {"x*x*x + 0*x = 0.000000000000000000000000000001", "x?0:1", 50, 1e-10},
      {"x*x*x + 0*x = 0.000000000000000000000000000001", "x?0:1", 5, unsolved},
      // The sign changes across a pole at 0, where the bracket is split
      // first and the equation cannot be read.
      {"1/x = 0 + 0*x", "x?-1:2", 50, unsolved},
  };
  for (const auto& c : cases) {
    EquationSet set;
    set.SetDefaults();
    set.maxIterations = c.maxIterations;
    const auto outcome = SolveDocument(set, c.source, c.range);
    const std::string context = std::string(c.source) + " | " + c.range;
    const ValuePtr x = set.variables->Lookup("x");
    if (std::isnan(c.root)) {
      EXPECT_NE(outcome.solver, "Solved") << context;
      EXPECT_FALSE(x->HasNumberValue(true)) << context;
      continue;
    }
    ASSERT_EQ(outcome.solver, "Solved") << context;
    EXPECT_EQ(Str(x->numberval), Str(c.root)) << context << ": " << x->numberval;
    EXPECT_NEAR(x->numberval, c.root, 1e-11 * std::fabs(c.root)) << context;
    EXPECT_FALSE(set.IsOverdetermined()) << context;
  }
}

TEST(Bisection, FailuresLeaveTheVariableUndefined) {
  const SolveCase cases[] = {
      {"x*x = -1", "x?0:2", "x=?", "No sign change in range"},
      // No equation to search against.
      {"y = 2*x", "x?0:1", "x=?; y=?", "No sign change in range"},
      // Not-a-number readings never count as a root.
      {"log(x) = 1 + 0*x", "x?-1:1", "x=?", "No sign change in range"},
  };
  RunSolveCases(cases);

  EquationSet set;
  SolveDocument(set, "x*x = -1", "x?0:2");
  const ValuePtr x = set.variables->Lookup("x");
  EXPECT_TRUE(x->hasRange);
  EXPECT_EQ(x->guess, 0);
  EXPECT_EQ(x->guess2, 2);
}

TEST(Bisection, InnerLevelsUseTheirOwnResidual) {
  EquationSet set;
  SolveDocument(set, "x + y = 3\rx - y = 1", "x?0:5; y?0:5");
  EXPECT_EQ(Claims(set), (std::vector<std::string>{"bisection solve - y", "bisection solve - x"}));
}

TEST(Bisection, CancelEndsTheSolve) {
  int polls = 0;
  testing::CancelScope cancel([&] { return ++polls > 3; });
  EquationSet set;
  const auto outcome = SolveDocument(set, "x*x = 2", "x?0:2");
  EXPECT_EQ(outcome.solver, "User Cancelled");
  EXPECT_TRUE(set.hasBeenCancelled);
  EXPECT_EQ(polls, 4);
  ExpectValues(set, "x=?", "cancelled");
}

// The inversion routines on their own.
class Inverter : public EquationSet {
 public:
  using EquationSet::InvertMatrix;
  using EquationSet::Matrix;
  using EquationSet::OtherMatrixInverter;
};

TEST(MatrixInversion, PivotsAndRefusesSingularMatrices) {
  Inverter inverter;
  Inverter::Matrix swap = {{0, 1}, {1, 0}};
  EXPECT_EQ(inverter.OtherMatrixInverter(swap, 2), 0);
  EXPECT_EQ(swap, (Inverter::Matrix{{0, 1}, {1, 0}}));

  Inverter::Matrix a = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  Inverter::Matrix lu = a;
  Inverter::Matrix b(3, std::vector<double>(3));
  inverter.InvertMatrix(lu, b, 3);
  Inverter::Matrix gj = a;
  ASSERT_EQ(inverter.OtherMatrixInverter(gj, 3), 0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double product = 0;
      for (int k = 0; k < 3; ++k) product += a[i][k] * b[k][j];
      EXPECT_NEAR(product, i == j ? 1 : 0, 1e-12);
      EXPECT_NEAR(gj[i][j], b[i][j], 1e-12);
    }
  }

  Inverter::Matrix singular = {{1, 2}, {2, 4}};
  EXPECT_EQ(inverter.OtherMatrixInverter(singular, 2), -1);
  Inverter::Matrix infinite = {{1, 0}, {0, INFINITY}};
  EXPECT_EQ(inverter.OtherMatrixInverter(infinite, 2), -1);
  Inverter::Matrix empty;
  EXPECT_EQ(inverter.OtherMatrixInverter(empty, 0), 0);
}

TEST(MatrixInversion, WorksOnTheGivenOrderAndNeverResizes) {
  struct BlockCase {
    Inverter::Matrix matrix;
    int32_t n;
    int32_t result;
    Inverter::Matrix after;
  };
  const BlockCase cases[] = {
      // n = 0 touches nothing.
      {{{2, 1}, {1, 3}}, 0, 0, {{2, 1}, {1, 3}}},
      // The leading block only; the rest stays.
      {{{4, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 1, 0, {{0.25, 7, 7}, {7, 7, 7}, {7, 7, 7}}},
      {{{2, 0, 9}, {0, 4, 9}, {9, 9, 9}}, 2, 0, {{0.5, 0, 9}, {0, 0.25, 9}, {9, 9, 9}}},
      // A refused matrix is left as it was.
      {{{1, 2, 5}, {2, 4, 5}}, 2, -1, {{1, 2, 5}, {2, 4, 5}}},
      {{{0}}, 1, -1, {{0}}},
  };
  for (const auto& c : cases) {
    Inverter inverter;
    Inverter::Matrix matrix = c.matrix;
    EXPECT_EQ(inverter.OtherMatrixInverter(matrix, c.n), c.result) << "n = " << c.n;
    EXPECT_EQ(matrix, c.after) << "n = " << c.n;
  }
}

}  // namespace
}  // namespace tamrix

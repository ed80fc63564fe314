// The classic square test systems (TestProblems.h): their definitions
// against textbook facts, their equation texts against their residuals, and
// Newton's answers on all of them from their three starting points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Text.h"
#include "tests/Shards.h"
#include "tests/engine/TestProblems.h"

namespace tamrix {
namespace {

using testing::Judge;
using testing::StartAt;
using testing::TamrixCase;
using testing::TestProblem;
using testing::TestProblems;

const TestProblem& Find(const std::vector<TestProblem>& all, const std::string& name, int n) {
  for (const TestProblem& problem : all) {
    if (problem.name == name && problem.n == n) return problem;
  }
  ADD_FAILURE() << "no problem " << name << " " << n;
  return all.front();
}

std::vector<double> Residuals(const TestProblem& problem, const std::vector<double>& x) {
  std::vector<double> f(static_cast<size_t>(problem.n));
  problem.residuals(x.data(), f.data());
  return f;
}

std::string Describe(const TestProblem& problem) {
  return problem.name + " (" + std::to_string(problem.n) + ")";
}

TEST(TestProblems, AreTheTwentyFourSquareSystems) {
  const std::vector<TestProblem> all = TestProblems();
  ASSERT_EQ(all.size(), 24u);
  for (size_t i = 0; i < all.size(); ++i) {
    const TestProblem& problem = all[i];
    EXPECT_GE(problem.n, 2) << Describe(problem);
    EXPECT_LE(problem.n, 30) << Describe(problem);
    EXPECT_EQ(problem.start.size(), static_cast<size_t>(problem.n)) << Describe(problem);
    for (size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(all[j].name == problem.name && all[j].n == problem.n) << Describe(problem);
    }
  }
}

// The smaller real root a != 1 of n a^n - (n + 1) a^(n-1) + 1, which lies
// between 0 and the minimum at 1 - 1/n^2, by bisection.
double BrownRoot(int n) {
  auto p = [n](double a) { return n * std::pow(a, n) - (n + 1) * std::pow(a, n - 1) + 1; };
  double low = 0;
  double high = 1 - 1.0 / (n * n);
  for (int i = 0; i < 200; ++i) {
    const double middle = 0.5 * (low + high);
    (p(middle) > 0 ? low : high) = middle;
  }
  return low;
}

TEST(TestProblems, ResidualsVanishAtTheTextbookRoots) {
  const std::vector<TestProblem> all = TestProblems();
  struct RootCase {
    const char* name;
    int n;
    std::vector<double> x;
    double tolerance;  // on every |f_i|
  };
  std::vector<RootCase> cases = {
      {"Rosenbrock", 2, {1, 1}, 0},
      {"Powell singular", 4, {0, 0, 0, 0}, 0},
      // Given to seven digits.
      {"Powell badly scaled", 2, {1.098159e-5, 9.106146}, 1e-6},
      {"Powell badly scaled", 2, {9.106146, 1.098159e-5}, 1e-6},
      {"Wood", 4, {1, 1, 1, 1}, 0},
      {"Helical valley", 3, {1, 0, 0}, 0},
      {"Variably dimensioned", 10, std::vector<double>(10, 1.0), 0},
      {"Trigonometric", 5, std::vector<double>(5, 0.0), 0},
      {"Trigonometric", 10, std::vector<double>(10, 0.0), 0},
  };
  for (int n : {5, 10, 30}) {
    cases.push_back({"Brown almost-linear", n, std::vector<double>(n, 1.0), 1e-13});
    const double a = BrownRoot(n);
    std::vector<double> x(n, a);
    x.back() = std::pow(a, 1 - n);
    cases.push_back({"Brown almost-linear", n, x, 1e-12});
  }
  for (const RootCase& c : cases) {
    const TestProblem& problem = Find(all, c.name, c.n);
    const std::vector<double> f = Residuals(problem, c.x);
    for (int i = 0; i < c.n; ++i)
      EXPECT_LE(std::fabs(f[i]), c.tolerance) << Describe(problem) << " f" << i + 1;
  }
}

TEST(TestProblems, DiscreteProblemsApproximateTheirBoundaryValueProblem) {
  // Both discretise u'' = (u + t + 1)^3 / 2, u(0) = u(1) = 0, whose solution
  // is u(t) = 2 / (2 - t) - t - 1. At it the boundary value residuals are h^2
  // times the error of the second difference, h^2 u''''/12 with u'''' =
  // 48 / (2 - t)^5 <= 48: at most 4 h^4. And the two systems are one: the
  // integral equation's sums are the inverse of the second difference
  // matrix A = tridiag(-1, 2, -1), so that A f_integral(x) = f_boundary(x)
  // at every x.
  const std::vector<TestProblem> all = TestProblems();
  for (int n : {10, 30}) {
    const TestProblem& boundary = Find(all, "Discrete boundary value", n);
    const double h = 1.0 / (n + 1);
    std::vector<double> u;
    for (int i = 1; i <= n; ++i) u.push_back(2 / (2 - i * h) - i * h - 1);
    const std::vector<double> f = Residuals(boundary, u);
    for (int i = 0; i < n; ++i)
      EXPECT_LE(std::fabs(f[i]), 4 * std::pow(h, 4)) << Describe(boundary) << " f" << i + 1;
  }
  const TestProblem& boundary = Find(all, "Discrete boundary value", 10);
  const TestProblem& integral = Find(all, "Discrete integral equation", 10);
  for (double scale : {0.0, 0.3, -1.0, 2.0}) {
    std::vector<double> x;
    for (int i = 1; i <= 10; ++i) x.push_back(scale * std::sin(1.3 * i) + 0.1 * scale * i);
    const std::vector<double> fb = Residuals(boundary, x);
    const std::vector<double> fi = Residuals(integral, x);
    for (int i = 0; i < 10; ++i) {
      const double product = 2 * fi[i] - (i > 0 ? fi[i - 1] : 0) - (i < 9 ? fi[i + 1] : 0);
      EXPECT_NEAR(product, fb[i], 1e-12 * (1 + std::fabs(fb[i]))) << "x scale " << scale;
    }
  }
}

TEST(TestProblems, ChebyquadUsesTheShiftedChebyshevPolynomials) {
  // T_i(2x - 1) = cos(i arccos(2x - 1)) on [0, 1]; its integral there is
  // -1/(i^2 - 1) for even i.
  const std::vector<TestProblem> all = TestProblems();
  for (int n = 5; n <= 9; ++n) {
    const TestProblem& problem = Find(all, "Chebyquad", n);
    std::vector<double> x;
    for (int j = 1; j <= n; ++j) x.push_back(0.5 + 0.45 * std::sin(2.1 * j));
    const std::vector<double> f = Residuals(problem, x);
    for (int i = 1; i <= n; ++i) {
      double mean = 0;
      for (double c : x) mean += std::cos(i * std::acos(2 * c - 1)) / n;
      const double expected = i % 2 == 0 ? mean + 1.0 / (i * i - 1) : mean;
      EXPECT_NEAR(f[i - 1], expected, 1e-13) << Describe(problem) << " f" << i;
    }
  }
}

// The sums of squares whose gradients three of the systems are, as the
// textbook states them.
double WoodFunction(const std::vector<double>& x) {
  return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2) +
         90 * std::pow(x[3] - x[2] * x[2], 2) + std::pow(1 - x[2], 2) +
         10.1 * (std::pow(x[1] - 1, 2) + std::pow(x[3] - 1, 2)) + 19.8 * (x[1] - 1) * (x[3] - 1);
}
double WatsonFunction(const std::vector<double>& x) {
  const auto n = static_cast<int>(x.size());
  double total = x[0] * x[0] + std::pow(x[1] - x[0] * x[0] - 1, 2);
  for (int i = 1; i <= 29; ++i) {
    const double t = i / 29.0;
    double first = 0;
    double second = 0;
    for (int j = 1; j <= n; ++j) {
      if (j > 1) first += (j - 1) * x[j - 1] * std::pow(t, j - 2);
      second += x[j - 1] * std::pow(t, j - 1);
    }
    total += std::pow(first - second * second - 1, 2);
  }
  return total;
}
double VariablyDimensionedFunction(const std::vector<double>& x) {
  double total = 0;
  double s = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    total += std::pow(x[j] - 1, 2);
    s += static_cast<double>(j + 1) * (x[j] - 1);
  }
  return total + s * s + std::pow(s, 4);
}

TEST(TestProblems, GradientSystemsAreTheGradientsOfTheirFunctions) {
  // Central differences of the function, against the residuals times the
  // factor relating them to the gradient (Wood's are the gradient itself,
  // the others half of it).
  struct GradientCase {
    const char* name;
    int n;
    double (*function)(const std::vector<double>&);
    double factor;
  };
  const GradientCase cases[] = {
      {"Wood", 4, WoodFunction, 1},
      {"Watson", 6, WatsonFunction, 2},
      {"Watson", 9, WatsonFunction, 2},
      {"Variably dimensioned", 10, VariablyDimensionedFunction, 2},
  };
  const std::vector<TestProblem> all = TestProblems();
  for (const GradientCase& c : cases) {
    const TestProblem& problem = Find(all, c.name, c.n);
    for (double shift : {0.0, 0.5, -0.7}) {
      std::vector<double> x;
      for (int j = 1; j <= c.n; ++j) x.push_back(problem.start[j - 1] + shift * std::cos(1.9 * j));
      const std::vector<double> f = Residuals(problem, x);
      for (int k = 0; k < c.n; ++k) {
        const double h = 1e-5 * std::max(1.0, std::fabs(x[k]));
        std::vector<double> up = x;
        std::vector<double> down = x;
        up[k] += h;
        down[k] -= h;
        const double gradient = (c.function(up) - c.function(down)) / (2 * h);
        EXPECT_NEAR(c.factor * f[k], gradient, 1e-5 * (1 + std::fabs(gradient)))
            << Describe(problem) << " shift " << shift << " f" << k + 1;
      }
    }
  }
}

TEST(TestProblems, TextsAgreeWithTheResiduals) {
  // Each line "expression = 0" read as "r_i = expression" and evaluated by
  // propagation with every x given: r_i must be f_i, to rounding in the
  // size of its terms. At the starting points and at a point off them.
  for (const TestProblem& problem : TestProblems()) {
    std::string text;
    int lines = 0;
    size_t position = 0;
    while (position < problem.text.size()) {
      const size_t end = problem.text.find('\r', position);
      ASSERT_NE(end, std::string::npos) << Describe(problem);
      const std::string line = problem.text.substr(position, end - position);
      ASSERT_GT(line.size(), 4u) << Describe(problem);
      ASSERT_EQ(line.substr(line.size() - 4), " = 0") << Describe(problem) << ": " << line;
      text += "r" + std::to_string(++lines) + " = " + line.substr(0, line.size() - 4) + "\r";
      position = end + 1;
    }
    ASSERT_EQ(lines, problem.n) << Describe(problem);
    EquationSet set;
    set.SetDefaults();
    ASSERT_EQ(set.Parse(text), "") << Describe(problem);
    ASSERT_EQ(set.variables()->nvariables, 2 * problem.n) << Describe(problem);

    std::vector<std::vector<double>> points;
    for (double factor : testing::kStartFactors) points.push_back(StartAt(problem, factor));
    std::vector<double> off;
    for (int j = 1; j <= problem.n; ++j) off.push_back(problem.start[j - 1] + 0.3 * std::sin(j));
    points.push_back(off);
    for (const std::vector<double>& x : points) {
      set.ResetErrors();
      set.ResetTriggers();
      for (int j = 1; j <= problem.n; ++j) {
        const ValuePtr value = set.variables()->Lookup("x" + std::to_string(j));
        ASSERT_TRUE(value) << Describe(problem) << " x" << j;
        value->SetNumberInput(x[j - 1]);
      }
      set.Solve(true);
      std::vector<double> f(static_cast<size_t>(problem.n));
      std::vector<double> size(static_cast<size_t>(problem.n));
      problem.residuals(x.data(), f.data());
      problem.termSizes(x.data(), size.data());
      for (int i = 1; i <= problem.n; ++i) {
        const ValuePtr r = set.variables()->Lookup("r" + std::to_string(i));
        ASSERT_TRUE(r->HasNumberValue(true)) << Describe(problem) << " r" << i;
        EXPECT_NEAR(r->numberval, f[i - 1], 1e-12 * (1 + size[i - 1]))
            << Describe(problem) << " f" << i << " at x1 = " << x[0];
      }
    }
  }
}

TEST(TestProblems, FarStartsPlainNewtonOvershootsFromAreSolved) {
  // Plain Newton fails on these, the hybrid method's damped steps do not:
  // Chebyquad of six unknowns from its standard start, the trigonometric
  // function of ten from ten times it, the variably dimensioned function
  // from its start. Each ends at a root (see Judge).
  const struct {
    const char* name;
    int n;
    double factor;
  } cases[] = {{"Chebyquad", 6, 1}, {"Trigonometric", 10, 10}, {"Variably dimensioned", 10, 1}};
  for (const auto& c : cases) {
    for (const TestProblem& problem : TestProblems()) {
      if (problem.name != c.name || problem.n != c.n) continue;
      TamrixCase run(problem, StartAt(problem, c.factor));
      EXPECT_EQ(run.Solve(), kSolved) << Describe(problem) << " from " << c.factor << " x0";
      EXPECT_TRUE(Judge(problem, run.Point()).root) << Describe(problem);
    }
  }
}

// Each system from its textbook start, with every equation multiplied
// through by 10^r_i and every unknown measured in another unit (x_j written
// as x_j * 10^-c_j, its start times 10^c_j; an unknown that starts at 0 has
// no unit to change and keeps it), r_i and c_j drawn from [-rows, rows]
// and [-columns, columns], one generator seeded with `seed` drawing for
// each problem of `all` in turn: problem `index`, scaled.
struct ScaledProblem {
  TestProblem problem;
  std::vector<int> unit;  // c_j
};
ScaledProblem Scaled(const std::vector<TestProblem>& all, size_t index, int rows, int columns,
                     unsigned seed) {
  std::mt19937 random(seed);
  for (size_t k = 0;; ++k) {
    const TestProblem& problem = all[k];
    std::uniform_int_distribution<int> columnPower(-columns, columns);
    std::uniform_int_distribution<int> rowPower(-rows, rows);
    std::vector<int> unit(static_cast<size_t>(problem.n));
    for (int j = 0; j < problem.n; ++j) unit[j] = problem.start[j] == 0 ? 0 : columnPower(random);
    TestProblem scaled = problem;
    scaled.text.clear();
    for (int line = 1; line <= CountFields(problem.text, "\r"); ++line) {
      std::string equation = NthField(problem.text, "\r", line);
      if (equation.empty()) continue;
      // The problems before the one asked for only draw their numbers.
      if (k < index) {
        rowPower(random);
        continue;
      }
      // Unknowns from the highest index down, so that x1 never matches in x10.
      for (int j = problem.n; j >= 1; --j) {
        const std::string name = testing::problems::X(j);
        const std::string written = "(" + name + "*1e" + std::to_string(-unit[j - 1]) + ")";
        std::string out;
        for (size_t at = 0; at < equation.size();) {
          const bool match =
              equation.compare(at, name.size(), name) == 0 &&
              (at + name.size() == equation.size() ||
               !std::isdigit(static_cast<unsigned char>(equation[at + name.size()])));
          out += match ? written : std::string(1, equation[at]);
          at += match ? name.size() : 1;
        }
        equation = out;
      }
      const size_t equals = equation.rfind(" = ");
      scaled.text += "1e" + std::to_string(rowPower(random)) + "*(" + equation.substr(0, equals) +
                     ")" + equation.substr(equals) + "\r";
    }
    if (k == index) return {scaled, unit};
  }
}

// Whether the scaled system gives the same status as the plain one and,
// where solved, the same answer in the new units.
bool ScaledSolvesAlike(const TestProblem& problem, const ScaledProblem& scaled) {
  std::vector<double> start = problem.start;
  for (int j = 0; j < problem.n; ++j) start[j] *= std::pow(10.0, scaled.unit[j]);
  TamrixCase plain(problem, problem.start);
  TamrixCase other(scaled.problem, start);
  EXPECT_EQ(other.parseErrors, "") << Describe(problem);
  const std::string result = plain.Solve();
  bool same = other.Solve() == result;
  if (same && result == kSolved) {
    std::vector<double> x = plain.Point();
    std::vector<double> y = other.Point();
    for (int j = 0; j < problem.n; ++j) y[j] *= std::pow(10.0, -scaled.unit[j]);
    // Chebyquad's equations are symmetric in the unknowns: any ordering of
    // a root is a root, and either may be reached.
    if (problem.name == "Chebyquad") {
      std::sort(x.begin(), x.end());
      std::sort(y.begin(), y.end());
    }
    double largest = 0;
    for (const double c : x) largest = std::max(largest, std::fabs(c));
    for (int j = 0; j < problem.n; ++j) {
      same = same && std::fabs(y[j] - x[j]) <= 1e-9 * largest;
    }
  }
  return same;
}

// The problems, made once for the tests of several problems each.
const std::vector<TestProblem>& AllProblems() {
  static const std::vector<TestProblem> all = TestProblems();
  return all;
}

// Three scalings of every system: each pair of system and scaling is a case,
// and the cases are checked in kScalingShards tests (see Shards.h).
struct Scaling {
  int rows;
  int columns;
  // Problems whose answer the scaling changes.
  std::vector<std::string> exceptions;
};
const std::vector<Scaling>& Scalings() {
  // Wood's function and Chebyquad of 6, 7 and 9 unknowns are solved from
  // their textbook starts by the damped attempt, the first plain one failing
  // (for Chebyquad, a Jacobian singular to rounding); MINPACK's hybrid
  // method minimizes the plain sum of squares of the residuals, which
  // weighs an equation multiplied by 1e20 above the others, and then ends
  // elsewhere (a known limit).
  static const std::vector<Scaling> scalings = {
      {20, 0, {"Wood (4)", "Chebyquad (6)", "Chebyquad (7)", "Chebyquad (9)"}},
      {0, 20, {}},
      {6, 6, {}}};
  return scalings;
}
constexpr int kScalingShards = 12;
// ... but Watson's function of 9 unknowns, whose solves take longer than a
// whole part of the other cases, is checked under each scaling in a test of
// its own after them.
constexpr std::string_view kScaledAlone = "Watson (9)";

// The cases test `test` checks.
std::vector<size_t> ScaledCases(int test) {
  const std::vector<TestProblem>& all = AllProblems();
  const size_t scalings = Scalings().size();
  std::vector<size_t> cases;
  std::vector<size_t> alone;
  for (size_t c = 0; c < all.size() * scalings; ++c) {
    if (Describe(all[c / scalings]) == kScaledAlone) {
      alone.push_back(c);
    } else if (testing::InShard(c, test, kScalingShards)) {
      cases.push_back(c);
    }
  }
  if (test >= kScalingShards) return {alone.at(static_cast<size_t>(test - kScalingShards))};
  return cases;
}

class ScaledTestProblems : public ::testing::TestWithParam<int> {};

TEST_P(ScaledTestProblems, ScalingEquationsAndUnknownsChangesNoAnswer) {
  const std::vector<TestProblem>& all = AllProblems();
  const size_t scalings = Scalings().size();
  for (const size_t c : ScaledCases(GetParam())) {
    const size_t index = c / scalings;
    const Scaling& scaling = Scalings()[c % scalings];
    const TestProblem& problem = all[index];
    const ScaledProblem scaled = Scaled(all, index, scaling.rows, scaling.columns, 73);
    const bool exception =
        std::count(scaling.exceptions.begin(), scaling.exceptions.end(), Describe(problem)) > 0;
    EXPECT_EQ(!ScaledSolvesAlike(problem, scaled), exception)
        << Describe(problem) << ": rows by 1e+-" << scaling.rows << ", unknowns by 1e+-"
        << scaling.columns;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, ScaledTestProblems,
                         ::testing::Range(0, kScalingShards + static_cast<int>(Scalings().size())));

// Every system from each of its starts, solved as the window solves it: each
// pair of system and start is a case, and the cases are checked in
// kStartShards tests (see Shards.h). A "Solved" must stand on a root (see
// Judge). With the damped attempt every start is solved but the nine
// kMayFail lists, 63 of the 72 (MINPACK's hybrd1 solves 54 of them by the
// same judge): Chebyquad 8, which has no root, Watson 9, whose tenth digits
// rounding leaves open, and three far starts.
struct Start {
  const char* name;
  int n;
  double factor;
};
constexpr Start kMayFail[] = {
    {"Chebyquad", 8, 1},   {"Chebyquad", 8, 10}, {"Chebyquad", 8, 100},
    {"Watson", 9, 1},      {"Watson", 9, 10},    {"Watson", 9, 100},
    {"Chebyquad", 7, 100}, {"Chebyquad", 9, 10}, {"Chebyquad", 9, 100},
};
constexpr int kStartShards = 4;

void ExpectSolvedOnlyAtARoot(const TestProblem& problem, double factor) {
  TamrixCase run(problem, StartAt(problem, factor));
  ASSERT_EQ(run.parseErrors, "") << Describe(problem);
  const auto begin = std::chrono::steady_clock::now();
  const std::string result = run.Solve();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const testing::Judgement judgement = Judge(problem, run.Point());
  char line[160];
  std::snprintf(line, sizeof line, "%-28s %3d %5g  %-45.45s %9.3f ms  residual %.2g\n",
                problem.name.c_str(), problem.n, factor, result.c_str(), seconds * 1e3,
                judgement.residual);
  std::cout << line;
  const bool mayFail = std::any_of(std::begin(kMayFail), std::end(kMayFail), [&](const Start& s) {
    return s.name == problem.name && s.n == problem.n && s.factor == factor;
  });
  if (result != kSolved) {
    EXPECT_TRUE(mayFail) << Describe(problem) << " from " << factor << " x0: " << result;
    return;
  }
  EXPECT_TRUE(judgement.root) << Describe(problem) << " from " << factor
                              << " x0: Solved where the largest |f_i| / (1 + size_i) is "
                              << judgement.residual << " and the nearest known root "
                              << judgement.distance << " away";
}

class TestProblemStarts : public ::testing::TestWithParam<int> {};

TEST_P(TestProblemStarts, NewtonSolvedOnlyAtRoots) {
  const std::vector<TestProblem>& all = AllProblems();
  const size_t starts = std::size(testing::kStartFactors);
  for (size_t c = 0; c < all.size() * starts; ++c) {
    if (!testing::InShard(c, GetParam(), kStartShards)) continue;
    ExpectSolvedOnlyAtARoot(all[c / starts], testing::kStartFactors[c % starts]);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, TestProblemStarts, ::testing::Range(0, kStartShards));

}  // namespace
}  // namespace tamrix

#pragma once

// The classic collection of square nonlinear systems for testing equation
// solvers (Rosenbrock, Powell, Wood, the helical valley, Watson, Chebyquad,
// Brown, the discrete boundary value and integral equations, the
// trigonometric and variably dimensioned functions, Broyden's tridiagonal
// and banded functions), each at its textbook size or sizes with its
// textbook starting point: the equations as Tamrix text, and the same
// residuals in plain C++ for judging what a solver answers. Where the
// textbook states a function as a sum of squares (Wood, Watson, variably
// dimensioned), the system is its gradient set to zero.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/EquationSet.h"
#include "tests/engine/BroydenSystem.h"

namespace tamrix::testing {

// A number together with the size of the terms it was computed from: the
// value the expression has with every term taken by its magnitude (sums add
// the sizes, products multiply them, a function's result counts by its
// magnitude). A residual far below the size of its terms is zero to within
// the rounding of those terms.
struct Sized {
  double value;
  double size;
  // A constant is a term of its own size.
  Sized(double constant) : value(constant), size(std::fabs(constant)) {}
  Sized(double v, double s) : value(v), size(s) {}
};
inline Sized operator+(Sized a, Sized b) { return {a.value + b.value, a.size + b.size}; }
inline Sized operator-(Sized a, Sized b) { return {a.value - b.value, a.size + b.size}; }
inline Sized operator-(Sized a) { return {-a.value, a.size}; }
inline Sized operator*(Sized a, Sized b) { return {a.value * b.value, a.size * b.size}; }
inline Sized operator/(Sized a, Sized b) {
  return {a.value / b.value, a.size / std::fabs(b.value)};
}
inline Sized& operator+=(Sized& a, Sized b) { return a = a + b; }
inline Sized& operator-=(Sized& a, Sized b) { return a = a - b; }
inline Sized OfMagnitude(double value) { return {value, std::fabs(value)}; }
inline Sized exp(Sized a) { return OfMagnitude(std::exp(a.value)); }
inline Sized sqrt(Sized a) { return OfMagnitude(std::sqrt(a.value)); }
inline Sized sin(Sized a) { return OfMagnitude(std::sin(a.value)); }
inline Sized cos(Sized a) { return OfMagnitude(std::cos(a.value)); }
inline Sized atan(Sized a) { return OfMagnitude(std::atan(a.value)); }
inline double ValueOf(double a) { return a; }
inline double ValueOf(Sized a) { return a.value; }

// One system of n equations in n unknowns.
struct TestProblem {
  std::string name;
  int n = 0;
  // The textbook starting point.
  std::vector<double> start;
  // The equations as Tamrix text, one "expression = 0" a line (lines
  // separated by "\r"), in the unknowns x1 ... xn.
  std::string text;
  // f(x), and the size of the terms of each f_i (see Sized), at x.
  std::function<void(const double* x, double* f)> residuals;
  std::function<void(const double* x, double* size)> termSizes;
  // Every root the system has, where that is known (empty otherwise).
  std::vector<std::vector<double>> roots;
};

// The starting points a problem is tried from: the textbook one times 1, 10
// and 100; a start at the origin is moved to factor * (1, ..., 1) instead.
inline constexpr double kStartFactors[] = {1, 10, 100};
inline std::vector<double> StartAt(const TestProblem& problem, double factor) {
  std::vector<double> x = problem.start;
  const bool origin = std::all_of(x.begin(), x.end(), [](double c) { return c == 0; });
  for (double& c : x) c = factor == 1 ? c : origin ? factor : factor * c;
  return x;
}

// What a solver's answer is worth. A point is a root when each residual is
// within kRootTolerance of the size of its terms, that size never counted
// below 1 (the systems' coefficients are of order one):
// |f_i(x)| <= 1e-8 (1 + size_i(x)); and, where every root is known, when it
// is also within 1e-6 of one of them relative to that root's largest
// coordinate (at least 1).
inline constexpr double kRootTolerance = 1e-8;
inline constexpr double kKnownRootTolerance = 1e-6;
struct Judgement {
  bool root = false;
  // The largest |f_i| / (1 + size_i).
  double residual = INFINITY;
  // The distance to the nearest known root, relative as above (0 where the
  // roots are not known).
  double distance = 0;
};
inline Judgement Judge(const TestProblem& problem, const std::vector<double>& x) {
  Judgement judgement;
  const auto n = static_cast<size_t>(problem.n);
  if (x.size() != n || !std::all_of(x.begin(), x.end(), [](double c) { return std::isfinite(c); }))
    return judgement;
  std::vector<double> f(n);
  std::vector<double> size(n);
  problem.residuals(x.data(), f.data());
  problem.termSizes(x.data(), size.data());
  judgement.residual = 0;
  for (size_t i = 0; i < n; ++i) {
    const double relative = std::fabs(f[i]) / (1 + size[i]);
    judgement.residual =
        std::isfinite(relative) ? std::max(judgement.residual, relative) : INFINITY;
  }
  if (!problem.roots.empty()) {
    judgement.distance = INFINITY;
    for (const std::vector<double>& root : problem.roots) {
      double largest = 1;
      double distance = 0;
      for (size_t i = 0; i < n; ++i) {
        largest = std::max(largest, std::fabs(root[i]));
        distance = std::max(distance, std::fabs(x[i] - root[i]));
      }
      judgement.distance = std::min(judgement.distance, distance / largest);
    }
  }
  judgement.root =
      judgement.residual <= kRootTolerance && judgement.distance <= kKnownRootTolerance;
  return judgement;
}

namespace problems {

// A number as equation text: the shortest digits that read back as it.
inline std::string Number(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}
inline std::string X(int j) { return "x" + std::to_string(j); }
inline std::string Join(const std::vector<std::string>& terms, const std::string& between) {
  std::string text;
  for (size_t i = 0; i < terms.size(); ++i) text += (i ? between : "") + terms[i];
  return text;
}
inline std::string Lines(const std::vector<std::string>& expressions) {
  std::string text;
  for (const std::string& expression : expressions) text += expression + " = 0\r";
  return text;
}

// The residuals as a function of double or Sized numbers: a generic
// callable (n, x, f).
template <typename Residuals>
TestProblem Make(std::string name, int n, std::vector<double> start,
                 std::vector<std::string> expressions, Residuals residuals,
                 std::vector<std::vector<double>> roots = {}) {
  TestProblem problem;
  problem.name = std::move(name);
  problem.n = n;
  problem.start = std::move(start);
  problem.text = Lines(expressions);
  problem.residuals = [n, residuals](const double* x, double* f) { residuals(n, x, f); };
  problem.termSizes = [n, residuals](const double* x, double* size) {
    std::vector<Sized> sx(x, x + n);
    std::vector<Sized> sf(static_cast<size_t>(n), 0.0);
    residuals(n, sx.data(), sf.data());
    for (int i = 0; i < n; ++i) size[i] = sf[i].size;
  };
  problem.roots = std::move(roots);
  return problem;
}

// Rosenbrock: f1 = 10 (x2 - x1^2), f2 = 1 - x1; the root (1, 1).
inline TestProblem Rosenbrock() {
  return Make("Rosenbrock", 2, {-1.2, 1}, {"10*(x2 - x1^2)", "1 - x1"},
              [](int, const auto* x, auto* f) {
                f[0] = 10 * (x[1] - x[0] * x[0]);
                f[1] = 1 - x[0];
              },
              {{1, 1}});
}

// Powell's singular function: f1 = x1 + 10 x2, f2 = sqrt5 (x3 - x4),
// f3 = (x2 - 2 x3)^2, f4 = sqrt10 (x1 - x4)^2; the root 0 (singular).
inline TestProblem PowellSingular() {
  return Make("Powell singular", 4, {3, -1, 0, 1},
              {"x1 + 10*x2", "sqrt(5)*(x3 - x4)", "(x2 - 2*x3)^2", "sqrt(10)*(x1 - x4)^2"},
              [](int, const auto* x, auto* f) {
                f[0] = x[0] + 10 * x[1];
                f[1] = std::sqrt(5.0) * (x[2] - x[3]);
                f[2] = (x[1] - 2 * x[2]) * (x[1] - 2 * x[2]);
                f[3] = std::sqrt(10.0) * ((x[0] - x[3]) * (x[0] - x[3]));
              },
              {{0, 0, 0, 0}});
}

// Powell's badly scaled function: f1 = 10^4 x1 x2 - 1,
// f2 = exp(-x1) + exp(-x2) - 1.0001; the root (1.098159e-5, 9.106146) and,
// the system being symmetric, its mirror image.
inline TestProblem PowellBadlyScaled() {
  return Make("Powell badly scaled", 2, {0, 1}, {"10000*x1*x2 - 1", "exp(-x1) + exp(-x2) - 1.0001"},
              [](int, const auto* x, auto* f) {
                using std::exp;
                f[0] = 10000 * x[0] * x[1] - 1;
                f[1] = exp(-x[0]) + exp(-x[1]) - 1.0001;
              },
              {{1.098159e-5, 9.106146}, {9.106146, 1.098159e-5}});
}

// Wood's function 100 (x2 - x1^2)^2 + (1 - x1)^2 + 90 (x4 - x3^2)^2 +
// (1 - x3)^2 + 10.1 ((x2 - 1)^2 + (x4 - 1)^2) + 19.8 (x2 - 1)(x4 - 1): its
// gradient. The minimum (1, 1, 1, 1) is a root; so are its other
// stationary points.
inline TestProblem Wood() {
  return Make(
      "Wood", 4, {-3, -1, -3, -1},
      {"-400*x1*(x2 - x1^2) - 2*(1 - x1)", "200*(x2 - x1^2) + 20.2*(x2 - 1) + 19.8*(x4 - 1)",
       "-360*x3*(x4 - x3^2) - 2*(1 - x3)", "180*(x4 - x3^2) + 20.2*(x4 - 1) + 19.8*(x2 - 1)"},
      [](int, const auto* x, auto* f) {
        f[0] = -400 * x[0] * (x[1] - x[0] * x[0]) - 2 * (1 - x[0]);
        f[1] = 200 * (x[1] - x[0] * x[0]) + 20.2 * (x[1] - 1) + 19.8 * (x[3] - 1);
        f[2] = -360 * x[2] * (x[3] - x[2] * x[2]) - 2 * (1 - x[2]);
        f[3] = 180 * (x[3] - x[2] * x[2]) + 20.2 * (x[3] - 1) + 19.8 * (x[1] - 1);
      });
}

// The helical valley: f1 = 10 (x3 - 10 theta), f2 = 10 (sqrt(x1^2 + x2^2)
// - 1), f3 = x3, where 2 pi theta is the angle of (x1, x2) taken in
// (-pi/2, 3pi/2): arctan(x2 / x1), plus pi where x1 < 0. The text takes
// that angle as the two-argument arctangent of (x1, x2) turned by a
// quarter turn, whose cut lies along the negative x2 axis as the
// definition's does. The root (1, 0, 0).
inline TestProblem HelicalValley() {
  return Make("Helical valley", 3, {-1, 0, 0},
              {"10*(x3 - 10*(atan(x2, -x1)/(2*" + Number(std::numbers::pi) + ") + 0.25))",
               "10*(sqrt(x1^2 + x2^2) - 1)", "x3"},
              [](int, const auto* x, auto* f) {
                using std::atan;
                using std::sqrt;
                using T = std::remove_cv_t<std::remove_reference_t<decltype(x[0])>>;
                T theta = 0.0;
                if (ValueOf(x[0]) != 0) {
                  theta = atan(x[1] / x[0]) / (2 * std::numbers::pi);
                  if (ValueOf(x[0]) < 0) theta += 0.5;
                } else {
                  theta = ValueOf(x[1]) < 0 ? -0.25 : 0.25;
                }
                f[0] = 10 * (x[2] - 10 * theta);
                f[1] = 10 * (sqrt(x[0] * x[0] + x[1] * x[1]) - 1);
                f[2] = x[2];
              },
              {{1, 0, 0}});
}

// Watson's function: the sum of squares of r_i = sum_{j=2..n} (j-1) x_j
// t_i^(j-2) - (sum_{j=1..n} x_j t_i^(j-1))^2 - 1 with t_i = i/29 for i = 1
// ... 29, r_30 = x1 and r_31 = x2 - x1^2 - 1; its gradient (halved):
// f_k = sum_i r_i dr_i/dx_k.
template <typename T>
void WatsonResiduals(int n, const T* x, T* f) {
  for (int k = 0; k < n; ++k) f[k] = 0.0;
  for (int i = 1; i <= 29; ++i) {
    const double t = i / 29.0;
    T slope = 0.0;  // sum (j-1) x_j t^(j-2)
    T sum = 0.0;    // sum x_j t^(j-1)
    double power = 1;
    for (int j = 1; j <= n; ++j) {
      if (j > 1) slope += (j - 1) * (power / t) * x[j - 1];
      sum += power * x[j - 1];
      power *= t;
    }
    const T r = slope - sum * sum - 1;
    power = 1;
    for (int k = 1; k <= n; ++k) {
      // d r_i / d x_k = (k-1) t^(k-2) - 2 sum t^(k-1)
      const double derivative = k > 1 ? (k - 1) * (power / t) : 0.0;
      f[k - 1] += r * (derivative - 2 * sum * power);
      power *= t;
    }
  }
  const T last = x[1] - x[0] * x[0] - 1;
  f[0] += x[0] + last * (-2 * x[0]);
  f[1] += last;
}

inline TestProblem Watson(int n) {
  std::vector<std::string> expressions;
  for (int k = 1; k <= n; ++k) {
    std::vector<std::string> terms;
    for (int i = 1; i <= 29; ++i) {
      const double t = i / 29.0;
      std::vector<std::string> slope;
      std::vector<std::string> sum;
      double power = 1;
      for (int j = 1; j <= n; ++j) {
        if (j == 2) slope.push_back(X(j));
        if (j > 2) slope.push_back(Number((j - 1) * (power / t)) + "*" + X(j));
        sum.push_back(j == 1 ? X(j) : Number(power) + "*" + X(j));
        power *= t;
      }
      const std::string s = "(" + Join(sum, " + ") + ")";
      const std::string r = "(" + Join(slope, " + ") + " - " + s + "^2 - 1)";
      double tk = 1;  // t^(k-1)
      for (int j = 1; j < k; ++j) tk *= t;
      const std::string derivative =
          k == 1 ? "(-2*" + s + ")"
                 : "(" + Number((k - 1) * (tk / t)) + " - 2*" + Number(tk) + "*" + s + ")";
      terms.push_back(r + "*" + derivative);
    }
    std::string expression = Join(terms, " + ");
    if (k == 1) expression += " + x1 - 2*x1*(x2 - x1^2 - 1)";
    if (k == 2) expression += " + (x2 - x1^2 - 1)";
    expressions.push_back(expression);
  }
  return Make("Watson", n, std::vector<double>(static_cast<size_t>(n), 0.0), expressions,
              [](int size, const auto* x, auto* f) { WatsonResiduals(size, x, f); });
}

// Chebyquad: f_i = (1/n) sum_j T_i(x_j) - integral of T_i over [0, 1], with
// T_i the Chebyshev polynomial shifted to [0, 1] (T_i(2x - 1)), whose
// integral is -1/(i^2 - 1) for even i and 0 for odd i. The text gives each
// T_i by its coefficients; the residuals use the three-term recurrence. No
// root for n = 8.
template <typename T>
void ChebyquadResiduals(int n, const T* x, T* f) {
  for (int i = 0; i < n; ++i) f[i] = 0.0;
  for (int j = 0; j < n; ++j) {
    const T y = 2 * x[j] - 1;
    T before = 1.0;
    T current = y;
    for (int i = 1; i <= n; ++i) {
      f[i - 1] += current;
      const T next = 2 * y * current - before;
      before = current;
      current = next;
    }
  }
  for (int i = 1; i <= n; ++i) {
    f[i - 1] = f[i - 1] / n;
    if (i % 2 == 0) f[i - 1] += 1.0 / (i * i - 1);
  }
}

inline TestProblem Chebyquad(int n) {
  // coefficients[i][k]: the coefficient of y^k in T_i(y).
  std::vector<std::vector<double>> coefficients{{1}, {0, 1}};
  for (int i = 1; i < n; ++i) {
    std::vector<double> next(static_cast<size_t>(i) + 2, 0.0);
    for (int k = 0; k <= i; ++k) next[k + 1] += 2 * coefficients[i][k];
    for (int k = 0; k < i; ++k) next[k] -= coefficients[i - 1][k];
    coefficients.push_back(next);
  }
  std::vector<std::string> expressions;
  for (int i = 1; i <= n; ++i) {
    std::string sum;
    for (int k = i; k >= 0; --k) {
      const double c = coefficients[i][k];
      if (c == 0) continue;
      std::string term;
      if (k == 0) {
        term = Number(std::fabs(c) * n);
      } else {
        std::vector<std::string> powers;
        for (int j = 1; j <= n; ++j)
          powers.push_back("(2*" + X(j) + " - 1)" + (k > 1 ? "^" + std::to_string(k) : ""));
        term =
            (std::fabs(c) == 1 ? "" : Number(std::fabs(c)) + "*") + "(" + Join(powers, " + ") + ")";
      }
      sum += sum.empty() ? (c < 0 ? "-" : "") + term : (c < 0 ? " - " : " + ") + term;
    }
    std::string expression = "(" + sum + ")/" + std::to_string(n);
    if (i % 2 == 0) expression += " + 1/" + std::to_string(i * i - 1);
    expressions.push_back(expression);
  }
  std::vector<double> start;
  for (int j = 1; j <= n; ++j) start.push_back(j / (n + 1.0));
  return Make("Chebyquad", n, start, expressions,
              [](int size, const auto* x, auto* f) { ChebyquadResiduals(size, x, f); });
}

// Brown's almost-linear function: f_i = x_i + sum_j x_j - (n + 1) for
// i < n, f_n = x1 x2 ... xn - 1. Its roots are (a, ..., a, a^(1-n)) for
// the real roots a of n a^n - (n + 1) a^(n-1) + 1 = 0, a = 1 among them.
inline TestProblem BrownAlmostLinear(int n) {
  std::vector<std::string> all;
  for (int j = 1; j <= n; ++j) all.push_back(X(j));
  std::vector<std::string> expressions;
  for (int i = 1; i < n; ++i)
    expressions.push_back(X(i) + " + (" + Join(all, " + ") + ") - " + std::to_string(n + 1));
  expressions.push_back(Join(all, "*") + " - 1");
  return Make("Brown almost-linear", n, std::vector<double>(static_cast<size_t>(n), 0.5),
              expressions, [](int size, const auto* x, auto* f) {
                using T = std::remove_cv_t<std::remove_reference_t<decltype(x[0])>>;
                T sum = 0.0;
                T product = 1.0;
                for (int j = 0; j < size; ++j) {
                  sum += x[j];
                  product = product * x[j];
                }
                for (int i = 0; i + 1 < size; ++i) f[i] = x[i] + sum - (size + 1);
                f[size - 1] = product - 1;
              });
}

// The start of the discrete boundary value and integral equations:
// x_j = t_j (t_j - 1) with t_j = j/(n + 1).
inline std::vector<double> DiscreteStart(int n) {
  std::vector<double> start;
  for (int j = 1; j <= n; ++j) {
    const double t = j / (n + 1.0);
    start.push_back(t * (t - 1));
  }
  return start;
}

// The discrete boundary value function: f_i = 2 x_i - x_(i-1) - x_(i+1) +
// h^2 (x_i + t_i + 1)^3 / 2, h = 1/(n + 1), t_i = i h, x_0 = x_(n+1) = 0.
// Its root is unique (a positive definite matrix plus an increasing term).
inline TestProblem DiscreteBoundaryValue(int n) {
  const int m = n + 1;
  std::vector<std::string> expressions;
  for (int i = 1; i <= n; ++i) {
    std::string expression = "2*" + X(i);
    if (i > 1) expression += " - " + X(i - 1);
    if (i < n) expression += " - " + X(i + 1);
    expression += " + (" + X(i) + " + " + std::to_string(m + i) + "/" + std::to_string(m) + ")^3/" +
                  std::to_string(2 * m * m);
    expressions.push_back(expression);
  }
  return Make("Discrete boundary value", n, DiscreteStart(n), expressions,
              [](int size, const auto* x, auto* f) {
                const double h = 1.0 / (size + 1);
                for (int i = 0; i < size; ++i) {
                  const auto c = x[i] + (i + 1) * h + 1;
                  auto value = 2 * x[i];
                  if (i > 0) value -= x[i - 1];
                  if (i + 1 < size) value -= x[i + 1];
                  f[i] = value + h * h * (c * c * c) / 2;
                }
              });
}

// The discrete integral equation function: f_i = x_i + h ((1 - t_i)
// sum_{j<=i} t_j (x_j + t_j + 1)^3 + t_i sum_{j>i} (1 - t_j) (x_j + t_j +
// 1)^3) / 2, h and t as above.
inline TestProblem DiscreteIntegralEquation(int n) {
  const int m = n + 1;
  auto fraction = [](int a, int b) { return std::to_string(a) + "/" + std::to_string(b); };
  auto cube = [&](int j) { return "(" + X(j) + " + " + fraction(m + j, m) + ")^3"; };
  std::vector<std::string> expressions;
  for (int i = 1; i <= n; ++i) {
    std::vector<std::string> before;
    std::vector<std::string> after;
    for (int j = 1; j <= i; ++j) before.push_back("(" + fraction(j, m) + ")*" + cube(j));
    for (int j = i + 1; j <= n; ++j) after.push_back("(" + fraction(m - j, m) + ")*" + cube(j));
    std::string inner = "(" + fraction(m - i, m) + ")*(" + Join(before, " + ") + ")";
    if (!after.empty()) inner += " + (" + fraction(i, m) + ")*(" + Join(after, " + ") + ")";
    expressions.push_back(X(i) + " + (" + inner + ")/" + std::to_string(2 * m));
  }
  return Make("Discrete integral equation", n, DiscreteStart(n), expressions,
              [](int size, const auto* x, auto* f) {
                using T = std::remove_cv_t<std::remove_reference_t<decltype(x[0])>>;
                const double h = 1.0 / (size + 1);
                for (int i = 0; i < size; ++i) {
                  const double ti = (i + 1) * h;
                  T before = 0.0;
                  T after = 0.0;
                  for (int j = 0; j < size; ++j) {
                    const double tj = (j + 1) * h;
                    const T c = x[j] + tj + 1;
                    if (j <= i) before += tj * (c * c * c);
                    else after += (1 - tj) * (c * c * c);
                  }
                  f[i] = x[i] + h * ((1 - ti) * before + ti * after) / 2;
                }
              });
}

// The trigonometric function: f_i = n - sum_j cos x_j + i (1 - cos x_i) -
// sin x_i. The origin is one of its many roots.
inline TestProblem Trigonometric(int n) {
  std::vector<std::string> cosines;
  for (int j = 1; j <= n; ++j) cosines.push_back("cos(" + X(j) + ")");
  std::vector<std::string> expressions;
  for (int i = 1; i <= n; ++i) {
    expressions.push_back(std::to_string(n) + " - (" + Join(cosines, " + ") + ") + " +
                          std::to_string(i) + "*(1 - cos(" + X(i) + ")) - sin(" + X(i) + ")");
  }
  return Make("Trigonometric", n, std::vector<double>(static_cast<size_t>(n), 1.0 / n), expressions,
              [](int size, const auto* x, auto* f) {
                using std::cos;
                using std::sin;
                using T = std::remove_cv_t<std::remove_reference_t<decltype(x[0])>>;
                T sum = 0.0;
                for (int j = 0; j < size; ++j) sum += cos(x[j]);
                for (int i = 0; i < size; ++i)
                  f[i] = size - sum + (i + 1) * (1 - cos(x[i])) - sin(x[i]);
              });
}

// The variably dimensioned function: the sum of squares of x_i - 1, s and
// s^2, s = sum_j j (x_j - 1); its gradient (halved): f_i = x_i - 1 +
// i s (1 + 2 s^2). Its only root is (1, ..., 1).
inline TestProblem VariablyDimensioned(int n) {
  std::vector<std::string> terms;
  for (int j = 1; j <= n; ++j)
    terms.push_back((j > 1 ? std::to_string(j) + "*" : "") + "(" + X(j) + " - 1)");
  const std::string sum = "(" + Join(terms, " + ") + ")";
  std::vector<std::string> expressions;
  for (int i = 1; i <= n; ++i) {
    expressions.push_back(X(i) + " - 1 + " + std::to_string(i) + "*" + sum + "*(1 + 2*" + sum +
                          "^2)");
  }
  std::vector<double> start;
  for (int j = 1; j <= n; ++j) start.push_back(1 - static_cast<double>(j) / n);
  return Make("Variably dimensioned", n, start, expressions,
              [](int size, const auto* x, auto* f) {
                using T = std::remove_cv_t<std::remove_reference_t<decltype(x[0])>>;
                T s = 0.0;
                for (int j = 0; j < size; ++j) s += (j + 1) * (x[j] - 1);
                for (int i = 0; i < size; ++i) f[i] = x[i] - 1 + (i + 1) * s * (1 + 2 * s * s);
              },
              {std::vector<double>(static_cast<size_t>(n), 1.0)});
}

// Broyden's tridiagonal function: f_i = (3 - 2 x_i) x_i - x_(i-1) -
// 2 x_(i+1) + 1, x_0 = x_(n+1) = 0; the text as BroydenSystem.h writes it.
inline TestProblem BroydenTridiagonal(int n) {
  TestProblem problem =
      Make("Broyden tridiagonal", n, std::vector<double>(static_cast<size_t>(n), -1.0), {},
           [](int size, const auto* x, auto* f) {
             for (int i = 0; i < size; ++i) {
               auto value = (3 - 2 * x[i]) * x[i];
               if (i > 0) value -= x[i - 1];
               if (i + 1 < size) value -= 2 * x[i + 1];
               f[i] = value + 1;
             }
           });
  problem.text = Broyden(n);
  return problem;
}

// Broyden's banded function: f_i = x_i (2 + 5 x_i^2) + 1 - sum over j in
// J_i of x_j (1 + x_j), J_i the j other than i from i - 5 to i + 1.
inline TestProblem BroydenBanded(int n) {
  std::vector<std::string> expressions;
  for (int i = 1; i <= n; ++i) {
    std::vector<std::string> band;
    for (int j = std::max(1, i - 5); j <= std::min(n, i + 1); ++j)
      if (j != i) band.push_back(X(j) + "*(1 + " + X(j) + ")");
    expressions.push_back(X(i) + "*(2 + 5*" + X(i) + "^2) + 1 - (" + Join(band, " + ") + ")");
  }
  return Make("Broyden banded", n, std::vector<double>(static_cast<size_t>(n), -1.0), expressions,
              [](int size, const auto* x, auto* f) {
                for (int i = 0; i < size; ++i) {
                  auto value = x[i] * (2 + 5 * x[i] * x[i]) + 1;
                  for (int j = std::max(0, i - 5); j <= std::min(size - 1, i + 1); ++j)
                    if (j != i) value -= x[j] * (1 + x[j]);
                  f[i] = value;
                }
              });
}

}  // namespace problems

// The 24 systems, each at the size it is listed with.
inline std::vector<TestProblem> TestProblems() {
  using namespace problems;
  return {Rosenbrock(),
          PowellSingular(),
          PowellBadlyScaled(),
          Wood(),
          HelicalValley(),
          Watson(6),
          Watson(9),
          Chebyquad(5),
          Chebyquad(6),
          Chebyquad(7),
          Chebyquad(8),
          Chebyquad(9),
          BrownAlmostLinear(5),
          BrownAlmostLinear(10),
          BrownAlmostLinear(30),
          DiscreteBoundaryValue(10),
          DiscreteBoundaryValue(30),
          DiscreteIntegralEquation(10),
          Trigonometric(5),
          Trigonometric(10),
          VariablyDimensioned(10),
          BroydenTridiagonal(10),
          BroydenBanded(10),
          BroydenBanded(30)};
}

// One case as the window solves it: the problem's text parsed once, each
// unknown guessed at the start; each Solve then resets, propagates and
// runs the Newton solver from those guesses.
class TamrixCase {
 public:
  TamrixCase(const TestProblem& problem, const std::vector<double>& start) : n_(problem.n) {
    set.SetDefaults();
    parseErrors = set.Parse(problem.text);
    for (int i = 0; i < n_; ++i) {
      const ValuePtr value = set.variables()->Lookup(problems::X(i + 1));
      if (value) value->SetGuess(start[static_cast<size_t>(i)]);
    }
  }
  std::string Solve() {
    set.ResetErrors();
    set.ResetTriggers();
    set.Solve(true);
    return set.IterativeSolve();
  }
  // The unknowns' numbers (not a number for one without).
  std::vector<double> Point() const {
    std::vector<double> x;
    for (int i = 0; i < n_; ++i) {
      const ValuePtr value = set.variables()->Lookup(problems::X(i + 1));
      x.push_back(value && value->HasNumberValue(true) ? value->numberval : NAN);
    }
    return x;
  }

  EquationSet set;
  std::string parseErrors;

 private:
  int n_;
};

}  // namespace tamrix::testing

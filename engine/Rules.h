#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

// The arithmetic of the operator rules, row by row: what each row that
// computes a number computes from the numbers of its roles, when it computes
// one at all, and the two quantities each overdetermination test compares.
// Operator::Solve and the replay of a recorded numeric pass both use these,
// so that a replayed pass gives the very numbers a propagation pass gives.
namespace tamrix::rules {

// One row of one rule: a test of all its roles, or the role it computes.
enum class Row : uint8_t {
  kEqualTest,
  kEqualA,
  kEqualB,
  kGroupTest,
  kGroupA,
  kGroupR,
  kPlusTest,
  kPlusA,
  kPlusB,
  kPlusR,
  kNegateTest,
  kNegateA,
  kNegateR,
  kMinusTest,
  kMinusA,
  kMinusB,
  kMinusR,
  kTimesTest,
  kTimesA,
  kTimesB,
  kTimesR,
  kDivideTest,
  kDivideA,
  kDivideB,
  kDivideR,
  kPowerTest,
  kPowerA,
  kPowerB,
  kPowerR,
  kSinTest,
  kSinA,
  kSinR,
  kCosTest,
  kCosA,
  kCosR,
  kExpTest,
  kExpA,
  kExpR,
  kLnTest,
  kLnA,
  kLnR,
  kLogTest,
  kLogA,
  kLogR,
  kSqrtTest,
  kSqrtA,
  kSqrtZero,    // R of an operand within the tolerance below zero
  kSqrtRoot,    // R of any other operand that is not below zero
  kArctanTest,  // the arctangent of one argument
  kArctanA,
  kArctanR,
  kAtanTest,  // of two arguments
  kAtanA,
  kAtanB,
  kAtanR,
};

inline bool IsTest(Row row) {
  switch (row) {
    case Row::kEqualTest:
    case Row::kGroupTest:
    case Row::kPlusTest:
    case Row::kNegateTest:
    case Row::kMinusTest:
    case Row::kTimesTest:
    case Row::kDivideTest:
    case Row::kPowerTest:
    case Row::kSinTest:
    case Row::kCosTest:
    case Row::kExpTest:
    case Row::kLnTest:
    case Row::kLogTest:
    case Row::kSqrtTest:
    case Row::kArctanTest:
    case Row::kAtanTest: return true;
    default: return false;
  }
}

// The two quantities a test row compares.
[[gnu::always_inline]] inline void Compared(Row row, double A, double B, double R, double& a,
                                            double& b) {
  b = R;
  switch (row) {
    case Row::kEqualTest:
      a = A;
      b = B;
      return;
    case Row::kGroupTest: a = A; return;
    case Row::kPlusTest: a = A + B; return;
    case Row::kNegateTest:
      a = A;
      b = -R;
      return;
    case Row::kMinusTest: a = A - B; return;
    case Row::kTimesTest: a = A * B; return;
    case Row::kDivideTest: a = A / B; return;
    case Row::kPowerTest: a = std::pow(A, B); return;
    case Row::kSinTest: a = std::sin(A); return;
    case Row::kCosTest: a = std::cos(A); return;
    case Row::kExpTest: a = std::exp(A); return;
    case Row::kLnTest:
    case Row::kLogTest: a = std::log(A); return;
    case Row::kSqrtTest:
      a = A;
      b = R * R;
      return;
    case Row::kArctanTest: a = std::atan(A); return;
    case Row::kAtanTest: a = std::atan2(B, A); return;
    default: a = 0.0; return;
  }
}

// Whether a number is an integer, and an even one.
inline bool IsInteger(double x) { return std::isfinite(x) && std::trunc(x) == x; }
inline bool IsEvenInteger(double x) { return IsInteger(x) && std::fmod(x, 2.0) == 0; }

// The real number a with a^B = R that the power rule gives when nothing
// tells it which of several to take: 0 for R = 0 and B > 0; for R > 0 the
// positive root; for R < 0 the negative root when B is an odd integer (the
// only real one). Not a number where there is no real root.
inline double PowerRoot(double R, double B) {
  if (R == 0) return B > 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  if (R < 0 && !(IsInteger(B) && !IsEvenInteger(B)))
    return std::numeric_limits<double>::quiet_NaN();
  const double magnitude = std::fabs(R);
  double root = std::exp(std::log(magnitude) / B);
  // One Newton step on root^B = |R| takes off what rounding the logarithm
  // left (an exact root such as the cube root of 8 comes out exact).
  const double ratio = magnitude / std::pow(root, B);
  if (std::isfinite(ratio) && std::fabs(ratio - 1) < 1e-8) root += root * (ratio - 1) / B;
  return R < 0 ? -root : root;
}

// The exponent b with A^b = R: the quotient of the logarithms; for a
// negative A only an integer exponent gives a real power, so the nearest
// integer to the quotient of the logarithms of the magnitudes.
inline double PowerExponent(double A, double R) {
  if (R == 0) return std::numeric_limits<double>::quiet_NaN();
  if (A > 0) return std::log(R) / std::log(A);
  if (!(A < 0)) return std::numeric_limits<double>::quiet_NaN();
  return std::nearbyint(std::log(std::fabs(R)) / std::log(-A));
}

// The number a computing row gives its role.
[[gnu::always_inline]] inline double Computed(Row row, double A, double B, double R) {
  switch (row) {
    case Row::kEqualA: return B;
    case Row::kEqualB: return A;
    case Row::kGroupA: return R;
    case Row::kGroupR: return A;
    case Row::kPlusA: return R - B;
    case Row::kPlusB: return R - A;
    case Row::kPlusR: return A + B;
    case Row::kNegateA: return -R;
    case Row::kNegateR: return -A;
    case Row::kMinusA: return R + B;
    case Row::kMinusB: return A - R;
    case Row::kMinusR: return A - B;
    case Row::kTimesA: return R / B;
    case Row::kTimesB: return R / A;
    case Row::kTimesR: return A * B;
    case Row::kDivideA: return R * B;
    case Row::kDivideB: return A / R;
    case Row::kDivideR: return A / B;
    case Row::kPowerA: return PowerRoot(R, B);
    case Row::kPowerB: return PowerExponent(A, R);
    case Row::kPowerR: return std::pow(A, B);
    case Row::kSinA: return std::asin(R);
    case Row::kSinR: return std::sin(A);
    case Row::kCosA: return std::acos(R);
    case Row::kCosR: return std::cos(A);
    case Row::kExpA: return std::log(R);
    case Row::kExpR: return std::exp(A);
    case Row::kLnA: return std::exp(R);
    case Row::kLnR: return std::log(A);
    case Row::kLogA: return std::exp(R);
    case Row::kLogR: return std::log(A);
    case Row::kSqrtA: return R * R;
    case Row::kSqrtZero: return 0.0;
    case Row::kSqrtRoot: return std::sqrt(A);
    case Row::kArctanA: return std::tan(R);
    case Row::kArctanR: return std::atan(A);
    case Row::kAtanA: return B / std::tan(R);
    case Row::kAtanB: return A * std::tan(R);
    case Row::kAtanR: return std::atan2(B, A);
    default: return 0.0;
  }
}

// The rows whose rule can have several real answers: an even power, sin and
// cos. Computed gives the principal one (the positive root, asin, acos);
// Nearest the one nearest a point.
inline bool MayHaveSeveralAnswers(Row row) {
  return row == Row::kPowerA || row == Row::kSinA || row == Row::kCosA;
}

// Of the answers of such a row, the one nearest `point` (the principal one
// of two as near); for any other row, what Computed gives.
inline double Nearest(Row row, double A, double B, double R, double point) {
  const double principal = Computed(row, A, B, R);
  if (!std::isfinite(principal) || !std::isfinite(point)) return principal;
  switch (row) {
    case Row::kPowerA:
      // An even power has the negative root too.
      return IsEvenInteger(B) && principal > 0 && point < 0 ? -principal : principal;
    case Row::kSinA:
    case Row::kCosA: {
      // asin(R) + 2 pi k and pi - asin(R) + 2 pi k; acos(R) + 2 pi k and
      // -acos(R) + 2 pi k.
      constexpr double kTurn = 2 * std::numbers::pi;
      const double other = row == Row::kSinA ? std::numbers::pi - principal : -principal;
      auto nearestOf = [&](double first) {
        return first + kTurn * std::nearbyint((point - first) / kTurn);
      };
      const double a = nearestOf(principal);
      const double b = nearestOf(other);
      return std::fabs(b - point) < std::fabs(a - point) ? b : a;
    }
    default: return principal;
  }
}

// Units of rounding that the forward check of an inverse row allows (see
// GivesBack).
inline constexpr double kGiveBackUnits = 16;

// Whether `x`, the number an inverse row computed for its role, gives back
// the number it was inverted from when the rule is applied forward to it:
// the forward value f and that number t may differ by kGiveBackUnits units
// of rounding (the machine epsilon) of |f| + |t| + s, where s is how much a
// relative change of one unit of rounding in each input of the forward rule
// moves f (the sum of |input * df/dinput|), and of the smallest subnormal.
// So an answer computed to within a few roundings passes however large or
// ill-conditioned the numbers, and one from the wrong branch (the root of a
// negative number squared back, an arctangent in the other half-turn) fails.
// Rows that compute from the roles forward, and the exact inverses ("=",
// the sign), give back by construction; so does a sum or difference
// computed back from a finite result, within a unit or two of rounding.
[[gnu::noinline]] inline bool GivesBack(Row row, double A, double B, double R, double x) {
  double f = 0.0;
  double s = 0.0;
  switch (row) {
    case Row::kTimesA:
      f = x * B;
      s = 2 * std::fabs(f);
      break;
    case Row::kTimesB:
      f = A * x;
      s = 2 * std::fabs(f);
      break;
    case Row::kDivideA:
      f = x / B;
      s = 2 * std::fabs(f);
      break;
    case Row::kDivideB:
      f = A / x;
      s = 2 * std::fabs(f);
      break;
    case Row::kPowerA:
      f = std::pow(x, B);
      s = std::fabs(f * B) * (1 + std::fabs(std::log(std::fabs(x))));
      break;
    case Row::kPowerB:
      f = std::pow(A, x);
      s = std::fabs(f * x) * (1 + std::fabs(std::log(std::fabs(A))));
      break;
    case Row::kSinA:
      f = std::sin(x);
      s = std::fabs(x * std::cos(x));
      break;
    case Row::kCosA:
      f = std::cos(x);
      s = std::fabs(x * std::sin(x));
      break;
    case Row::kExpA:
      f = std::exp(x);
      s = std::fabs(f * x);
      break;
    case Row::kLnA:
    case Row::kLogA:
      f = std::log(x);
      s = 1;
      break;
    case Row::kSqrtA:
      f = std::sqrt(x);
      s = 0.5 * std::fabs(f);
      break;
    case Row::kArctanA:
      f = std::atan(x);
      s = std::fabs(x) / (1 + x * x);
      break;
    case Row::kAtanA:
      f = std::atan2(B, x);
      s = std::fabs(x * B) / (x * x + B * B);
      break;
    case Row::kAtanB:
      f = std::atan2(x, A);
      s = std::fabs(x * A) / (x * x + A * A);
      break;
    default: return true;
  }
  // A product of zero and an infinite logarithm, or 0 / 0, moves nothing.
  if (std::isnan(s)) s = 0;
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  constexpr double kTiniest = std::numeric_limits<double>::denorm_min();
  return std::fabs(f - R) <=
         kGiveBackUnits * (kEpsilon * (std::fabs(f) + std::fabs(R) + s) + kTiniest);
}

// The rows whose forward check can fail, one bit each (rounding alone never
// makes a sum or a difference computed back miss: those are left out with
// the rows that compute forward).
constexpr uint64_t RowBit(Row row) { return uint64_t{1} << static_cast<int>(row); }
static_assert(static_cast<int>(Row::kAtanR) < 64);
inline constexpr uint64_t kCheckedRows =
    RowBit(Row::kTimesA) | RowBit(Row::kTimesB) | RowBit(Row::kDivideA) | RowBit(Row::kDivideB) |
    RowBit(Row::kPowerA) | RowBit(Row::kPowerB) | RowBit(Row::kSinA) | RowBit(Row::kCosA) |
    RowBit(Row::kExpA) | RowBit(Row::kLnA) | RowBit(Row::kLogA) | RowBit(Row::kSqrtA) |
    RowBit(Row::kArctanA) | RowBit(Row::kAtanA) | RowBit(Row::kAtanB);

// Whether the number a computing row gave its role is kept: a finite number
// that gives back what it was computed from.
inline bool Kept(Row row, double A, double B, double R, double x) {
  if (!std::isfinite(x)) return false;
  if (!(kCheckedRows & RowBit(row))) [[likely]]
    return true;
  return GivesBack(row, A, B, R, x);
}

// Whether a computing row gives a number for these roles; where it does not,
// its rule puts an error on the role instead (a division by zero, the
// logarithm of zero, the root of a negative number).
[[gnu::always_inline]] inline bool Computes(Row row, double A, double B, double R,
                                            double tolerance) {
  switch (row) {
    case Row::kTimesA: return !(B == 0);
    case Row::kTimesB: return !(A == 0);
    case Row::kDivideA: return !(B == 0);
    case Row::kDivideB: return !(R == 0);
    case Row::kDivideR: return !(B == 0);
    case Row::kPowerA: return !(B == 0);
    case Row::kPowerB: return !(A == 0 || std::log(std::fabs(A)) == 0);
    case Row::kExpA: return !(R == 0);
    case Row::kLnR:
    case Row::kLogR: return !(A == 0);
    case Row::kSqrtZero: return A < 0 && std::fabs(A) < tolerance;
    case Row::kSqrtRoot: return !(A < 0);
    default: return true;
  }
}

// The numeric overdetermination test of a and b: their difference (the
// residual) into `d`, and whether they disagree beyond the relative
// tolerance. A quantity that is not a finite number (the logarithm of a
// negative number, a quotient by zero) agrees with nothing.
[[gnu::always_inline]] inline bool Disagree(double a, double b, double tolerance, double& d) {
  d = a - b;
  const double m = 0.5 * (a + b);
  // Two values this close are the same number up to rounding noise.
  if (std::fabs(d) <= 1e-12) return false;
  return !(std::fabs(d / m) <= tolerance);
}

// A square root is never negative: a test of sqrt whose result is below
// zero, by more than the root of what the rule counts as a zero operand,
// finds a contradiction whatever its residual (A - R * R) says.
[[gnu::always_inline]] inline bool NegativeRoot(Row row, double R, double tolerance) {
  return row == Row::kSqrtTest && R < -std::sqrt(tolerance);
}

}  // namespace tamrix::rules

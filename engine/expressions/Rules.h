#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "engine/expressions/Quad.h"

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
  kSqrtZero,    // R of an operand below zero by no more than its rounding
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

// The functions the rows compute with, for Doubles (the platform's) and
// for Quads (libquadmath's): the rows below are written once for both.
namespace math {
inline double Pow(double x, double y) { return std::pow(x, y); }
inline double Sin(double x) { return std::sin(x); }
inline double Cos(double x) { return std::cos(x); }
inline double Tan(double x) { return std::tan(x); }
inline double Asin(double x) { return std::asin(x); }
inline double Acos(double x) { return std::acos(x); }
inline double Atan(double x) { return std::atan(x); }
inline double Atan2(double y, double x) { return std::atan2(y, x); }
inline double Exp(double x) { return std::exp(x); }
inline double Log(double x) { return std::log(x); }
inline double Sqrt(double x) { return std::sqrt(x); }
inline double Abs(double x) { return std::fabs(x); }
inline double Nearbyint(double x) { return std::nearbyint(x); }
inline bool IsFinite(double x) { return std::isfinite(x); }
inline Quad Pow(Quad x, Quad y) { return quad::Pow(x, y); }
inline Quad Sin(Quad x) { return quad::Sin(x); }
inline Quad Cos(Quad x) { return quad::Cos(x); }
inline Quad Tan(Quad x) { return quad::Tan(x); }
inline Quad Asin(Quad x) { return quad::Asin(x); }
inline Quad Acos(Quad x) { return quad::Acos(x); }
inline Quad Atan(Quad x) { return quad::Atan(x); }
inline Quad Atan2(Quad y, Quad x) { return quad::Atan2(y, x); }
inline Quad Exp(Quad x) { return quad::Exp(x); }
inline Quad Log(Quad x) { return quad::Log(x); }
inline Quad Sqrt(Quad x) { return quad::Sqrt(x); }
inline Quad Abs(Quad x) { return quad::Abs(x); }
inline Quad Nearbyint(Quad x) { return quad::Nearbyint(x); }
inline bool IsFinite(Quad x) { return quad::IsFinite(x); }
template <typename Number>
Number NaN() {
  return std::numeric_limits<double>::quiet_NaN();
}
template <typename Number>
Number Pi() {
  return std::numbers::pi;
}
template <>
inline Quad Pi<Quad>() {
  return quad::Pi();
}
}  // namespace math

// The two quantities a test row compares.
template <typename Number>
[[gnu::always_inline]] inline void Compared(Row row, Number A, Number B, Number R, Number& a,
                                            Number& b) {
  using namespace math;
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
    case Row::kPowerTest: a = Pow(A, B); return;
    case Row::kSinTest: a = Sin(A); return;
    case Row::kCosTest: a = Cos(A); return;
    case Row::kExpTest: a = Exp(A); return;
    case Row::kLnTest:
    case Row::kLogTest: a = Log(A); return;
    case Row::kSqrtTest:
      a = A;
      b = R * R;
      return;
    case Row::kArctanTest: a = Atan(A); return;
    case Row::kAtanTest: a = Atan2(B, A); return;
    default: a = 0; return;
  }
}

// Whether a number is an integer, and an even one.
inline bool IsInteger(double x) { return std::isfinite(x) && std::trunc(x) == x; }
inline bool IsEvenInteger(double x) { return IsInteger(x) && std::fmod(x, 2.0) == 0; }
inline bool IsInteger(Quad x) { return quad::IsFinite(x) && quad::Nearbyint(x) == x; }
inline bool IsEvenInteger(Quad x) { return IsInteger(x) && IsInteger(x / 2); }

// The real number a with a^B = R that the power rule gives when nothing
// tells it which of several to take: 0 for R = 0 and B > 0; for R > 0 the
// positive root; for R < 0 the negative root when B is an odd integer (the
// only real one). Not a number where there is no real root.
template <typename Number>
Number PowerRoot(Number R, Number B) {
  using namespace math;
  if (R == 0) return B > 0 ? Number(0) : NaN<Number>();
  if (R < 0 && !(IsInteger(B) && !IsEvenInteger(B))) return NaN<Number>();
  const Number magnitude = Abs(R);
  Number root = Exp(Log(magnitude) / B);
  // One Newton step on root^B = |R| takes off what rounding the logarithm
  // left (an exact root such as the cube root of 8 comes out exact).
  const Number ratio = magnitude / Pow(root, B);
  if (IsFinite(ratio) && Abs(ratio - 1) < Number(1e-8)) root += root * (ratio - 1) / B;
  return R < 0 ? -root : root;
}

// The exponent b with A^b = R: the quotient of the logarithms; for a
// negative A only an integer exponent gives a real power, so the nearest
// integer to the quotient of the logarithms of the magnitudes.
template <typename Number>
Number PowerExponent(Number A, Number R) {
  using namespace math;
  if (R == 0) return NaN<Number>();
  if (A > 0) return Log(R) / Log(A);
  if (!(A < 0)) return NaN<Number>();
  return Nearbyint(Log(Abs(R)) / Log(-A));
}

// The number a computing row gives its role.
template <typename Number>
[[gnu::always_inline]] inline Number Computed(Row row, Number A, Number B, Number R) {
  using namespace math;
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
    case Row::kPowerR: return Pow(A, B);
    case Row::kSinA: return Asin(R);
    case Row::kSinR: return Sin(A);
    case Row::kCosA: return Acos(R);
    case Row::kCosR: return Cos(A);
    case Row::kExpA: return Log(R);
    case Row::kExpR: return Exp(A);
    case Row::kLnA: return Exp(R);
    case Row::kLnR: return Log(A);
    case Row::kLogA: return Exp(R);
    case Row::kLogR: return Log(A);
    case Row::kSqrtA: return R * R;
    case Row::kSqrtZero: return 0;
    case Row::kSqrtRoot: return Sqrt(A);
    case Row::kArctanA: return Tan(R);
    case Row::kArctanR: return Atan(A);
    case Row::kAtanA: return B / Tan(R);
    case Row::kAtanB: return A * Tan(R);
    case Row::kAtanR: return Atan2(B, A);
    default: return 0;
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
template <typename Number>
Number Nearest(Row row, Number A, Number B, Number R, Number point) {
  using namespace math;
  const Number principal = Computed(row, A, B, R);
  if (!IsFinite(principal) || !IsFinite(point)) return principal;
  switch (row) {
    case Row::kPowerA:
      // An even power has the negative root too.
      return IsEvenInteger(B) && principal > 0 && point < 0 ? -principal : principal;
    case Row::kSinA:
    case Row::kCosA: {
      // asin(R) + 2 pi k and pi - asin(R) + 2 pi k; acos(R) + 2 pi k and
      // -acos(R) + 2 pi k.
      const Number turn = 2 * Pi<Number>();
      const Number other = row == Row::kSinA ? Pi<Number>() - principal : -principal;
      auto nearestOf = [&](Number first) {
        return first + turn * Nearbyint((point - first) / turn);
      };
      const Number a = nearestOf(principal);
      const Number b = nearestOf(other);
      return Abs(b - point) < Abs(a - point) ? b : a;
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

// Units of rounding of the size a number was made from that it may be off
// by in a search and still count as exact: a square root's operand below
// zero by no more is zero, and two compared quantities that differ by no
// more agree (whatever the tolerance).
inline constexpr double kAgreementUnits = 16;

// The rounding a number made from quantities of size `scale` may carry.
inline double Noise(double scale) {
  return kAgreementUnits * std::numeric_limits<double>::epsilon() * scale;
}

// Whether a computing row gives a number for these roles; where it does not,
// its rule puts an error on the role instead (a division by zero, the
// logarithm of zero, the root of a negative number). `sA` is the size A
// was made from: a square root's operand below zero by no more than its
// rounding is zero.
[[gnu::always_inline]] inline bool Computes(Row row, double A, double B, double R, double sA) {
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
    case Row::kSqrtZero: return A < 0 && -A <= Noise(sA);
    case Row::kSqrtRoot: return !(A < 0);
    default: return true;
  }
}

// The size of the quantities the number x a row computed was made from,
// from those of its roles (sA, sB, sR): the sum of the sizes of the terms
// of a sum, the product of those of a product's factors, the size of a
// dividend over the divisor; a function's result, a power and a root are
// quantities of their own. A given number is its own size. The constraint
// tolerance is relative to it, so that `x - y = 0` compares x with y as
// `x = y` does; and a search counts a few units of rounding of it as none.
template <typename Number>
[[gnu::always_inline]] inline Number ComputedScale(Row row, Number A, Number B, Number R, Number sA,
                                                   Number sB, Number sR, Number x) {
  Number s = 0;
  switch (row) {
    case Row::kEqualA: return sB;
    case Row::kEqualB: return sA;
    case Row::kGroupA:
    case Row::kNegateA: return sR;
    case Row::kGroupR:
    case Row::kNegateR: return sA;
    case Row::kPlusR:
    case Row::kMinusR: s = sA + sB; break;
    case Row::kPlusA:
    case Row::kMinusA: s = sR + sB; break;
    case Row::kPlusB:
    case Row::kMinusB: s = sR + sA; break;
    case Row::kTimesR: s = sA * sB; break;
    case Row::kDivideA: s = sR * sB; break;
    case Row::kTimesA: s = sR / std::fabs(B); break;
    case Row::kTimesB: s = sR / std::fabs(A); break;
    case Row::kDivideR: s = sA / std::fabs(B); break;
    case Row::kDivideB: s = sA / std::fabs(R); break;
    default: break;
  }
  const Number ax = std::fabs(x);
  return s >= ax && s <= std::numeric_limits<Number>::max() ? s : ax;
}

// The forward row whose computation a test row compares with a role.
inline Row ForwardOf(Row test) {
  switch (test) {
    case Row::kPlusTest: return Row::kPlusR;
    case Row::kMinusTest: return Row::kMinusR;
    case Row::kTimesTest: return Row::kTimesR;
    case Row::kDivideTest: return Row::kDivideR;
    case Row::kPowerTest: return Row::kPowerR;
    case Row::kSinTest: return Row::kSinR;
    case Row::kCosTest: return Row::kCosR;
    case Row::kExpTest: return Row::kExpR;
    case Row::kLnTest: return Row::kLnR;
    case Row::kLogTest: return Row::kLogR;
    case Row::kSqrtTest: return Row::kSqrtA;
    case Row::kArctanTest: return Row::kArctanR;
    case Row::kAtanTest: return Row::kAtanR;
    default: return test;  // "=", a group and the sign compare roles as they are
  }
}

// The sizes the two quantities a test row compares were made from (see
// Compared), from those of its roles.
inline void ComparedScale(Row row, double A, double B, double R, double a, double b, double sA,
                          double sB, double sR, double& sa, double& sb) {
  switch (row) {
    case Row::kEqualTest:
      sa = sA;
      sb = sB;
      return;
    case Row::kGroupTest:
    case Row::kNegateTest:
      sa = sA;
      sb = sR;
      return;
    case Row::kSqrtTest:
      // A against R * R.
      sa = sA;
      sb = ComputedScale(Row::kSqrtA, A, B, R, sA, sB, sR, b);
      return;
    default:
      sa = ComputedScale(ForwardOf(row), A, B, R, sA, sB, sR, a);
      sb = sR;
      return;
  }
}

// What becomes of a number a computing row gave its role.
enum class Verdict : uint8_t {
  kKept,
  kNoRealSolution,  // finite, but it does not give back what it came from
  kTooLarge,        // not finite
  kTooSmall,        // its exact value is not zero but below the smallest normal number
};

// Whether the number x a row computed lost its digits below the smallest
// normal number: a subnormal, or a zero where the exact result is not zero
// (a product or quotient of numbers that are not zero, an exponential).
inline bool Underflows(Row row, double A, double B, double R, double x) {
  if (x != 0) return std::fabs(x) < std::numeric_limits<double>::min();
  switch (row) {
    case Row::kTimesR: return A != 0 && B != 0;
    case Row::kTimesA:
    case Row::kTimesB:
    case Row::kPowerA:
    case Row::kSqrtA: return R != 0;
    case Row::kDivideR:
    case Row::kDivideB:
    case Row::kPowerR: return A != 0;
    case Row::kDivideA: return R != 0 && B != 0;
    case Row::kAtanA: return B != 0;
    case Row::kAtanB: return A != 0 && R != 0;
    case Row::kExpR:
    case Row::kLnA:
    case Row::kLogA: return true;
    default: return false;
  }
}

// The verdict on the number x a computing row gave its role.
inline Verdict Judge(Row row, double A, double B, double R, double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? Verdict::kNoRealSolution : Verdict::kTooLarge;
  if (Underflows(row, A, B, R, x)) [[unlikely]]
    return Verdict::kTooSmall;
  if ((kCheckedRows & RowBit(row)) && !GivesBack(row, A, B, R, x)) [[unlikely]]
    return Verdict::kNoRealSolution;
  return Verdict::kKept;
}

// Whether the relation of a computing row holds whatever number its role
// takes, so that it determines nothing: 0 times anything is 0, 0 divided
// by anything is 0, 1 to any power and anything to the power 0 are 1, 0
// to any (positive) power is 0. The role is left to other equations.
inline bool HoldsForAny(Row row, double A, double B, double R) {
  switch (row) {
    case Row::kTimesA: return B == 0 && R == 0;
    case Row::kTimesB:
    case Row::kDivideB: return A == 0 && R == 0;
    case Row::kPowerA: return B == 0 && R == 1;
    case Row::kPowerB: return (A == 1 && R == 1) || (A == 0 && R == 0);
    default: return false;
  }
}

// A square root is never negative: a test of sqrt whose result is below
// zero by more than its rounding finds a contradiction whatever its
// residual (A - R * R) says.
[[gnu::always_inline]] inline bool NegativeRoot(Row row, double R, double sR) {
  return row == Row::kSqrtTest && -R > Noise(sR);
}

// Whether two quantities that differ by d, made from quantities of sizes
// adding up to `scale`, disagree: beyond the relative tolerance of half
// that size (so that x = y compares x - y with the mean of x and y, and
// x - y = 0 alike) and beyond its rounding. Not a number disagrees.
[[gnu::always_inline]] inline bool Disagree(double d, double scale, double tolerance) {
  return !(std::fabs(d) <= std::max(0.5 * tolerance, Noise(1.0)) * scale) || !std::isfinite(d);
}

// The numeric test of a test row on roles A, B, R made from quantities of
// sizes sA, sB, sR: the residual into `d`, and whether the roles contradict
// one another (see Disagree; or a square root below zero). With `scale`
// given, the sum of the sizes the two compared quantities were made from
// goes there.
[[gnu::always_inline]] inline bool TestDisagrees(Row row, double A, double B, double R, double sA,
                                                 double sB, double sR, double tolerance, double& d,
                                                 double* scale = nullptr) {
  double a = 0.0;
  double b = 0.0;
  Compared(row, A, B, R, a, b);
  d = a - b;
  double sa = 0.0;
  double sb = 0.0;
  ComparedScale(row, A, B, R, a, b, sA, sB, sR, sa, sb);
  if (scale) *scale = sa + sb;
  return NegativeRoot(row, R, sR) || Disagree(d, sa + sb, tolerance);
}

}  // namespace tamrix::rules

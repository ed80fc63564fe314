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

// Units of rounding of the terms a number was computed from that it may be
// off by and still count as exact: two compared quantities that differ by
// no more agree, and an operand of a square root that is below zero by no
// more is zero.
inline constexpr double kAgreementUnits = 16;

// The rounding a number whose terms have size `terms` may carry.
inline double Noise(double terms) {
  return kAgreementUnits * std::numeric_limits<double>::epsilon() * terms;
}

// Whether a computing row gives a number for these roles; where it does not,
// its rule puts an error on the role instead (a division by zero, the
// logarithm of zero, the root of a negative number). `tA` is the size of
// the terms A was computed from: a square root's operand below zero by no
// more than its rounding is zero.
[[gnu::always_inline]] inline bool Computes(Row row, double A, double B, double R, double tA) {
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
    case Row::kSqrtZero: return A < 0 && -A <= Noise(tA);
    case Row::kSqrtRoot: return !(A < 0);
    default: return true;
  }
}

// The size of the terms a number computed by a row is made of, from those
// of its roles (tA, tB, tR) and the number x itself: the rounding x carries
// is a few units of the machine precision of it. It follows the first-order
// propagation of rounding: a sum carries its terms' rounding, a product
// each factor's relative rounding, a function its operand's rounding times
// its slope, and every row adds a rounding of its own result. Where an
// inverse function is flat (asin at 1, a square root at 0) the root of the
// operand's rounding bounds what it gives.
[[gnu::always_inline]] inline double ComputedTerms(Row row, double A, double B, double R, double tA,
                                                   double tB, double tR, double x) {
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  const double ax = std::fabs(x);
  // The rounding t of a quantity through a slope of `slope`, and through
  // the inverse of one; at the bottom of a square or a sine, where the
  // slope vanishes, the root of the rounding bounds what it moves.
  // (A slope that is not finite makes the size so; it is then the number's
  // own, below.)
  auto through = [](double slope, double t) { return std::fabs(slope) * t; };
  auto back = [](double slope, double t) { return t / std::fabs(slope); };
  auto flatBack = [&](double slope, double t) {
    if (t == 0) return 0.0;
    const double flat = std::sqrt(t / kEpsilon);
    const double steep = t / std::fabs(slope);
    return std::isfinite(steep) ? std::min(steep, flat) : flat;
  };
  // A bound on |ln v| good enough for a size: from the binary exponent.
  auto logSize = [](double v) {
    int exponent = 0;
    (void)std::frexp(v, &exponent);
    return 0.7 * std::abs(exponent) + 1.0;
  };
  double t = 0.0;
  switch (row) {
    case Row::kEqualA: return tB;
    case Row::kEqualB: return tA;
    case Row::kGroupA: return tR;
    case Row::kGroupR: return tA;
    case Row::kNegateA: return tR;
    case Row::kNegateR: return tA;
    case Row::kPlusR:
    case Row::kMinusR: t = tA + tB; break;
    case Row::kPlusA:
    case Row::kMinusA: t = tR + tB; break;
    case Row::kPlusB:
    case Row::kMinusB: t = tR + tA; break;
    case Row::kTimesR: t = through(B, tA) + through(A, tB); break;
    case Row::kTimesA: t = (tR + ax * tB) / std::fabs(B); break;
    case Row::kTimesB: t = (tR + ax * tA) / std::fabs(A); break;
    case Row::kDivideR: t = (tA + ax * tB) / std::fabs(B); break;
    case Row::kDivideA: t = through(B, tR) + through(R, tB); break;
    case Row::kDivideB: t = (tA + ax * tR) / std::fabs(R); break;
    case Row::kPowerR: t = ax * (through(B / A, tA) + through(logSize(A), tB)); break;
    case Row::kPowerA: t = flatBack(B * R / x, tR) + ax * through(logSize(x) / B, tB); break;
    case Row::kPowerB: t = (tR / std::fabs(R) + ax * tA / std::fabs(A)) / logSize(A); break;
    case Row::kSinR:
    case Row::kCosR:
    case Row::kArctanR: t = tA; break;
    case Row::kSinA:
    case Row::kCosA: t = flatBack(std::sqrt(std::max(0.0, 1 - R * R)), tR); break;
    case Row::kExpR: t = through(x, tA); break;
    case Row::kExpA: t = back(R, tR); break;
    case Row::kLnR:
    case Row::kLogR: t = back(A, tA); break;
    case Row::kLnA:
    case Row::kLogA: t = through(x, tR); break;
    case Row::kSqrtA: t = through(2 * R, tR); break;
    case Row::kSqrtZero: t = flatBack(0.0, tA); break;
    case Row::kSqrtRoot: t = flatBack(2 * x, tA); break;
    case Row::kArctanA: t = through(1 + x * x, tR); break;
    case Row::kAtanR: t = (through(B, tA) + through(A, tB)) / (A * A + B * B); break;
    case Row::kAtanA: t = through(x / B, tB) + through(B / (std::sin(R) * std::sin(R)), tR); break;
    case Row::kAtanB: t = through(std::tan(R), tA) + through(A * (1 + x * x / (A * A)), tR); break;
    default: break;
  }
  t += ax;
  return std::isfinite(t) ? t : ax;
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

// The size of the terms of the two quantities a test row compares (see
// Compared), from those of its roles.
inline void ComparedTerms(Row row, double A, double B, double R, double a, double b, double tA,
                          double tB, double tR, double& ta, double& tb) {
  switch (row) {
    case Row::kEqualTest:
      ta = tA;
      tb = tB;
      return;
    case Row::kGroupTest:
    case Row::kNegateTest:
      ta = tA;
      tb = tR;
      return;
    case Row::kSqrtTest:
      // A against R * R.
      ta = tA;
      tb = ComputedTerms(Row::kSqrtA, A, B, R, tA, tB, tR, b);
      return;
    default:
      ta = ComputedTerms(ForwardOf(row), A, B, R, tA, tB, tR, a);
      tb = tR;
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
[[gnu::always_inline]] inline bool NegativeRoot(Row row, double R, double tR) {
  return row == Row::kSqrtTest && -R > Noise(tR);
}

// The numeric test of a test row on roles A, B, R whose terms have sizes
// tA, tB, tR: the residual into `d`, and whether the roles contradict one
// another (beyond the relative tolerance and the rounding of their terms,
// or a square root below zero). With `terms` given, the size of the terms
// of the two quantities compared goes there: the residual is zero to
// rounding, and the roles agree, when |d| is within Noise of it.
[[gnu::always_inline]] inline bool TestDisagrees(Row row, double A, double B, double R, double tA,
                                                 double tB, double tR, double tolerance, double& d,
                                                 double* terms = nullptr) {
  double a = 0.0;
  double b = 0.0;
  Compared(row, A, B, R, a, b);
  d = a - b;
  const bool negativeRoot = NegativeRoot(row, R, tR);
  // Agreement relative to their size needs no look at the terms.
  const bool relative = std::fabs(d / (0.5 * (a + b))) <= tolerance;
  if (!terms && (negativeRoot || relative)) [[likely]]
    return negativeRoot;
  double ta = 0.0;
  double tb = 0.0;
  ComparedTerms(row, A, B, R, a, b, tA, tB, tR, ta, tb);
  if (terms) *terms = ta + tb;
  if (negativeRoot || relative) return negativeRoot;
  return !(std::fabs(d) <= Noise(ta + tb)) || !std::isfinite(d);
}

}  // namespace tamrix::rules

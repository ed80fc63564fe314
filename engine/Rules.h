#pragma once

#include <cmath>
#include <cstdint>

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
    case Row::kPowerA: return std::exp(std::log(R) / B);
    case Row::kPowerB: return std::log(R) / std::log(A);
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
    case Row::kPowerA: return !(R == 0 || B == 0);
    case Row::kPowerB: return !(std::log(A) == 0);
    case Row::kExpA: return !(R == 0);
    case Row::kLnR: return !(A == 0);
    case Row::kSqrtZero: return A < 0 && std::fabs(A) < tolerance;
    case Row::kSqrtRoot: return !(A < 0);
    default: return true;
  }
}

// The numeric overdetermination test of a and b: their difference (the
// residual) into `d`, and whether they disagree beyond the relative
// tolerance.
[[gnu::always_inline]] inline bool Disagree(double a, double b, double tolerance, double& d) {
  d = a - b;
  const double m = 0.5 * (a + b);
  // Two values this close are the same number up to rounding noise.
  if (std::fabs(d) <= 1e-12) return false;
  return std::fabs(d / m) > tolerance;
}

}  // namespace tamrix::rules

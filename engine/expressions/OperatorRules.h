#pragma once

// What the operator's rules, its evaluations of integrals and derivatives
// and the rest of its operations share (engine-internal).
#include <bit>
#include <cstdint>
#include <exception>

#include "engine/expressions/Rules.h"
#include "engine/expressions/Value.h"

namespace tamrix::operator_rules {

// The rules a node can follow.
enum Rule : int8_t {
  kRuleNone,  // an operator text without a rule
  kRuleEqual,
  kRuleGroup,  // "u(" and "u+"
  kRulePlus,
  kRuleNegate,
  kRuleMinus,
  kRuleTimes,
  kRuleDivide,
  kRulePower,
  kRuleSin,
  kRuleCos,
  kRuleExp,
  kRuleLn,
  kRuleLog,
  kRuleSqrt,
  kRuleAtan,
  kRuleIntegral,
  kRuleDerivative,
  kRuleUnknownFunction,
};

// Operator::ReadsOnlyItsValues names this range by number.
static_assert(kRuleEqual == 1 && kRuleAtan == 15);

// The slot of a node's first role: after an integral's or derivative's
// body, variable and bound operands, after a call's function name, else
// the first.
inline int8_t FirstRole(int8_t rule, bool call) {
  return rule == kRuleIntegral || rule == kRuleDerivative ? 3 : call ? 1 : 0;
}

// The row that computes a node's result forward from its roles (`roles` of
// them, which picks the arctangent's); false for a rule that computes none.
inline bool ForwardRow(int8_t rule, int32_t roles, rules::Row& row) {
  using rules::Row;
  switch (rule) {
    case kRuleGroup: row = Row::kGroupR; return true;
    case kRulePlus: row = Row::kPlusR; return true;
    case kRuleMinus: row = Row::kMinusR; return true;
    case kRuleTimes: row = Row::kTimesR; return true;
    case kRuleDivide: row = Row::kDivideR; return true;
    case kRulePower: row = Row::kPowerR; return true;
    case kRuleNegate: row = Row::kNegateR; return true;
    case kRuleSin: row = Row::kSinR; return true;
    case kRuleCos: row = Row::kCosR; return true;
    case kRuleExp: row = Row::kExpR; return true;
    case kRuleLn: row = Row::kLnR; return true;
    case kRuleLog: row = Row::kLogR; return true;
    case kRuleSqrt: row = Row::kSqrtRoot; return true;
    case kRuleAtan: row = roles == 2 ? Row::kAtanR : Row::kArctanR; return true;
    default: return false;
  }
}

// Whether a forward row reads two roles.
inline bool ReadsTwoRoles(rules::Row row) {
  using rules::Row;
  return row == Row::kPlusR || row == Row::kMinusR || row == Row::kTimesR || row == Row::kDivideR ||
         row == Row::kPowerR || row == Row::kAtanR;
}

constexpr const char* kDivisionByZero = "Division by zero";
constexpr const char* kPowerError = "Log or exponentiation error";
constexpr const char* kLogOfZero = "Log of zero";
constexpr const char* kLogMessage = "Attempt to take the logarithm of zero";
constexpr const char* kNegativeRoot = "Square root of a negative number";
constexpr const char* kArctangentError = "Error with arctangent";
constexpr const char* kWrongIntegral = "Wrong arguments to integral";
constexpr const char* kWrongDerivative = "Wrong arguments to derivative";
constexpr const char* kNestedTooDeeply = "Integrals nested too deeply";
constexpr const char* kTooManySamples = "Integrals need too many samples";
constexpr const char* kIntegrandFailure = "Could not evaluate the integrand at ";
constexpr const char* kDerivativeFailure = "Could not evaluate the derivative at ";
constexpr const char* kInaccurateIntegral = "Could not compute the integral accurately";
constexpr const char* kNoRealSolution = "No real solution";
constexpr const char* kTooLarge = kNumberTooLarge;
constexpr const char* kTooSmall = kNumberTooSmall;

// Raised inside a rule when it has to write a role the node lacks.
struct MissingRole : std::exception {
  const char* what() const noexcept override { return "missing operand value"; }
};

inline Value& Need(Value* value) {
  if (!value) throw MissingRole();
  return *value;
}

inline bool IsNumber(const Value& value) { return value.type.Is(kNumberType); }

// Integral and derivative calls written inside one another deeper than this
// are taken as a mistake: each level multiplies the work by the sample count.
constexpr int32_t kMaxNesting = 5;
// How deep the estimate of an expression at the guesses of its variables
// goes (a deeper one gives no preferred point).
constexpr int32_t kMaxEstimateDepth = 64;
// Evaluations run inside one another (written nesting, and the rare call of
// another line that a sample pass must evaluate) no deeper than this.
constexpr int32_t kMaxEvaluationDepth = 12;
// The derivative: the first step is the relative step of the settings,
// times this for each level of calls in the body (whose values carry the
// error of their own evaluation: a larger step keeps it from being
// magnified, a small one keeps oscillations from being mistaken for a
// slope); then at most this many steps in a run, each half the one before,
// and this many runs' worth of steps in all. A run stops once the
// extrapolation's error estimate grows by this factor.
constexpr double kNestedStepFactor = 3.0;
constexpr int32_t kMaxDerivativeSteps = 16;
constexpr int32_t kDerivativeRuns = 3;
constexpr double kDerivativeSafety = 2.0;
// The relative accuracy an integral is computed to (its estimated error
// against its value).
constexpr double kIntegralAccuracy = 1e-10;
// An integral is first computed in at most `integrationSteps` pieces by the
// plain adaptive rule, then, if that was not accurate enough, with
// extrapolation in at most this many times as many: 960 at the default
// 24, enough for a range of about three hundred periods of a sine.
constexpr int32_t kPiecesPerStep = 40;
// A difference of two samples within this many units of rounding of their
// magnitude measures nothing.
constexpr double kRoundingUnits = 8.0;

inline bool SameNumber(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

}  // namespace tamrix::operator_rules

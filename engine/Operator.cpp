#include "engine/Operator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "engine/EquationSet.h"
#include "engine/GaussKronrod.h"
#include "engine/Recording.h"
#include "engine/Rules.h"
#include "engine/TriggerState.h"
#include "engine/Variable.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

std::string OperandText(const OperandArray& operands, int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(operands.size()) || !operands[i]) return "";
  return operands[i]->ToString();
}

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
int8_t FirstRole(int8_t rule, bool call) {
  return rule == kRuleIntegral || rule == kRuleDerivative ? 3 : call ? 1 : 0;
}

// The row that computes a node's result forward from its roles (`roles` of
// them, which picks the arctangent's); false for a rule that computes none.
bool ForwardRow(int8_t rule, int32_t roles, rules::Row& row) {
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
bool ReadsTwoRoles(rules::Row row) {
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

Value& Need(Value* value) {
  if (!value) throw MissingRole();
  return *value;
}

bool IsNumber(const Value& value) { return value.type.Is(kNumberType); }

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

bool SameNumber(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

}  // namespace

// One integral or derivative evaluation under way on a set: counts the
// depth, gives the outermost one the sample budget, tells nested passes which
// body is being sampled, and when a limit stopped the work, gives the
// outermost call the limit's error text.
class Operator::Evaluation {
 public:
  Evaluation(const Operator& call, EquationSet& set, std::string& failure)
      : set_(set),
        previous_(set.Pass().evaluating),
        failure_(failure),
        outermost_(set.Pass().evaluationDepth == 0) {
    if (outermost_) {
      int64_t steps = std::max<int32_t>(set.integrationSteps, 2);
      if (steps % 2 == 1) ++steps;
      set.Pass().samplesLeft = set.SamplesPerStep() * (steps + 2);
      set.Pass().limitText = nullptr;
    }
    ++set.Pass().evaluationDepth;
    set.Pass().evaluating = &call;
    if (set.Pass().evaluationDepth > kMaxEvaluationDepth && !set.Pass().limitText)
      set.Pass().limitText = kNestedTooDeeply;
  }
  ~Evaluation() {
    --set_.Pass().evaluationDepth;
    set_.Pass().evaluating = previous_;
    if (outermost_) {
      if (set_.Pass().limitText && failure_.empty()) {
        failure_ = set_.Pass().limitText;
        set_.Pass().stoppedByLimit = set_.Pass().limitText;
      }
      set_.Pass().limitText = nullptr;
    }
  }
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  // The evaluation cannot go on: the user cancelled, or a limit stopped it.
  bool Stopped() const { return set_.hasBeenCancelled || set_.Pass().limitText; }
  // Takes one sample from the budget; false when none is left.
  bool TakeSample() {
    if (--set_.Pass().samplesLeft >= 0) return true;
    if (!set_.Pass().limitText) set_.Pass().limitText = kTooManySamples;
    return false;
  }

 private:
  EquationSet& set_;
  const Operator* previous_;
  std::string& failure_;
  bool outermost_;
};

std::string Operator::ToString() const {
  if (TextEquals(operator_, "(")) {
    std::string text = OperandText(operands, 0) + "(";
    for (int32_t i = 1; i < noperands; ++i) {
      if (i > 1) text += ",";
      text += OperandText(operands, i);
    }
    return text + ")";
  }
  if (noperands == 1) return "([" + operator_ + "]" + OperandText(operands, 0) + ")";
  if (noperands == 2) {
    // Built front to back: GCC 12 at -O3 takes the insert at the front of a
    // temporary that "(" + text makes for an overlapping copy.
    std::string text = "(";
    text += OperandText(operands, 0);
    text += "[";
    text += operator_;
    text += "]";
    text += OperandText(operands, 1);
    return text + ")";
  }
  return "HUH";
}

int8_t Operator::ClassifyRule() const {
  static const std::pair<const char*, Rule> kOperators[] = {
      {"=", kRuleEqual}, {"u(", kRuleGroup},  {"u+", kRuleGroup},
      {"+", kRulePlus},  {"u-", kRuleNegate}, {"-", kRuleMinus},
      {"*", kRuleTimes}, {"/", kRuleDivide},  {"^", kRulePower},
  };
  static const std::pair<const char*, Rule> kFunctions[] = {
      {"sin", kRuleSin},   {"cos", kRuleCos},           {"exp", kRuleExp},
      {"ln", kRuleLn},     {"log", kRuleLog},           {"sqrt", kRuleSqrt},
      {"atan", kRuleAtan}, {"integral", kRuleIntegral}, {"derivative", kRuleDerivative},
  };
  for (const auto& [text, rule] : kOperators) {
    if (TextEquals(operator_, text)) return rule;
  }
  if (!TextEquals(operator_, "(")) return kRuleNone;
  const std::string name =
      noperands > 0 && !operands.empty() && operands[0] ? operands[0]->stringval : "";
  for (const auto& [text, rule] : kFunctions) {
    if (TextEquals(name, text)) return rule;
  }
  return kRuleUnknownFunction;
}

void Operator::Classify() {
  rule_ = ClassifyRule();
  firstRole_ = FirstRole(rule_, TextEquals(operator_, "("));
}

bool Operator::IsEqualSign() const { return (rule_ < 0 ? ClassifyRule() : rule_) == kRuleEqual; }

bool Operator::ForwardValue(int32_t replaced, double number, double& out, double* terms) const {
  const int8_t rule = rule_ < 0 ? ClassifyRule() : rule_;
  const int32_t first = FirstRole(rule, TextEquals(operator_, "("));
  const int32_t roles = noperands - first;
  rules::Row row;
  if (roles < 1 || roles > 2 || !ForwardRow(rule, roles, row)) return false;
  if (ReadsTwoRoles(row) != (roles == 2) && rule != kRuleGroup) return false;
  // The replaced role's terms come in through `terms`.
  const double replacedTerms = terms ? *terms : 0.0;
  auto role = [&](int32_t r, double& v, double& t) {
    const int32_t j = first + r;
    if (j == replaced) {
      v = number;
      t = replacedTerms;
      return true;
    }
    if (j >= static_cast<int32_t>(values.size()) || !values[j] || !values[j]->HasNumberValue(true))
      return false;
    v = values[j]->numberval;
    t = values[j]->terms;
    return true;
  };
  double A = 0.0;
  double B = 0.0;
  double tA = 0.0;
  double tB = 0.0;
  if (!role(0, A, tA) || (roles == 2 && !role(1, B, tB))) return false;
  out = rules::Computed(row, A, B, 0.0);
  if (terms) *terms = rules::ComputedTerms(row, A, B, 0.0, tA, tB, 0.0, out);
  return true;
}

bool Operator::HoldsToRounding(double units) const {
  using rules::Row;
  const int8_t rule = rule_ < 0 ? ClassifyRule() : rule_;
  const int32_t first = FirstRole(rule, TextEquals(operator_, "("));
  const int32_t roles = noperands - first;
  Row row;
  switch (rule) {
    case kRuleEqual: row = Row::kEqualTest; break;
    case kRuleGroup: row = Row::kGroupTest; break;
    case kRulePlus: row = Row::kPlusTest; break;
    case kRuleNegate: row = Row::kNegateTest; break;
    case kRuleMinus: row = Row::kMinusTest; break;
    case kRuleTimes: row = Row::kTimesTest; break;
    case kRuleDivide: row = Row::kDivideTest; break;
    case kRulePower: row = Row::kPowerTest; break;
    case kRuleSin: row = Row::kSinTest; break;
    case kRuleCos: row = Row::kCosTest; break;
    case kRuleExp: row = Row::kExpTest; break;
    case kRuleLn: row = Row::kLnTest; break;
    case kRuleLog: row = Row::kLogTest; break;
    case kRuleSqrt: row = Row::kSqrtTest; break;
    case kRuleAtan: row = roles == 2 ? Row::kAtanTest : Row::kArctanTest; break;
    default: return false;
  }
  if (roles != 1 && roles != 2) return false;
  // A, B (with two roles) and R, as the rules read them; "=" reads no R.
  auto role = [&](int32_t k) -> const Value* {
    const auto j = static_cast<size_t>(first + k);
    if (j >= values.size() || !values[j] || !values[j]->HasNumberValue(true)) return nullptr;
    return values[j].get();
  };
  const Value* a = role(0);
  const Value* b = roles == 2 ? role(1) : nullptr;
  const Value* r = rule == kRuleEqual ? nullptr : role(roles);
  if (!a || (roles == 2 && !b) || (rule != kRuleEqual && !r)) return false;
  const double A = a->numberval;
  const double B = b ? b->numberval : 0.0;
  const double R = r ? r->numberval : 0.0;
  const double tR = r ? r->terms : 0.0;
  double x = 0.0;
  double y = 0.0;
  rules::Compared(row, A, B, R, x, y);
  double tx = 0.0;
  double ty = 0.0;
  rules::ComparedTerms(row, A, B, R, x, y, a->terms, b ? b->terms : 0.0, tR, tx, ty);
  const double d = x - y;
  if (rules::NegativeRoot(row, R, tR)) return false;
  return std::fabs(d) <= units * std::numeric_limits<double>::epsilon() * (tx + ty);
}

void Operator::RefuseResult(Value& value) {
  Refuse(value, std::isnan(value.numberval) ? kNoRealSolution : kTooLarge);
}

void Operator::Refuse(Value& value, const char* message) {
  errorMessage = message;
  value.SetUndefined();
}

bool Operator::Searching(const EquationSet& set) {
  return set.Pass().evaluationDepth > 0 || TrialUnderWay(set);
}

bool Operator::TrialUnderWay(const EquationSet& set) {
  if (!set.variables) return false;
  for (int32_t i = 0; i < set.variables->nvariables; ++i) {
    const Value& value = *set.variables->variables[i]->value;
    if ((value.hasRange || value.hasGuess) && value.tag.Is(kInputTag)) return true;
  }
  return false;
}

bool Operator::PreferredPoint(int32_t role, double& point) const {
  return Estimate(operands[role].get(), values[role].get(), 0, point);
}

bool Operator::Estimate(const Operand* operand, const Value* value, int32_t depth,
                        double& estimate) {
  if (value) {
    if (value->HasNumberValue(true)) {
      estimate = value->numberval;
      return true;
    }
    if (value->hasRange) {
      estimate = 0.5 * (value->guess + value->guess2);
      return true;
    }
    if (value->hasGuess) {
      estimate = value->guess;
      return true;
    }
  }
  if (depth > kMaxEstimateDepth || !operand || !operand->kind.Is(kOperatorKind) ||
      !operand->operatorval) {
    return false;
  }
  const Operator& node = *operand->operatorval;
  const int8_t rule = node.rule_ >= 0 ? node.rule_ : node.ClassifyRule();
  // A group hands its operand's value on (the set registers no node for it).
  if (rule == kRuleGroup) return Estimate(node.operands[0].get(), value, depth + 1, estimate);
  const int32_t s = TextEquals(node.operator_, "(") ? 1 : 0;
  const int32_t k = node.noperands - s;
  if ((k != 1 && k != 2) || static_cast<int32_t>(node.values.size()) <= node.noperands ||
      static_cast<int32_t>(node.operands.size()) < node.noperands) {
    return false;
  }
  // The row that computes the node's result from its operands.
  rules::Row row;
  if (!ForwardRow(rule, k, row)) return false;
  const bool twoOperands = ReadsTwoRoles(row);
  if (twoOperands && k != 2) return false;
  double a = 0.0;
  double b = 0.0;
  if (!Estimate(node.operands[s].get(), node.values[s].get(), depth + 1, a)) return false;
  if (twoOperands &&
      !Estimate(node.operands[s + 1].get(), node.values[s + 1].get(), depth + 1, b)) {
    return false;
  }
  estimate = rules::Computed(row, a, b, 0.0);
  return true;
}

bool Operator::IsOverdetermined(double a, double b, bool numeric, double floor) {
  if (!numeric) return true;
  double d = 0.0;
  const bool disagree = rules::Disagree(a, b, tolerance, floor, d);
  if (errorValue) errorValue->numberval = d;
  return disagree;
}

void Operator::Solve(bool numeric, EquationSet& set) {
  if (triggered) return;
  if (rule_ < 0) Classify();
  const Rule rule = static_cast<Rule>(rule_);
  if (rule == kRuleNone) return;

  // The roles: A and B (the first two operands from slot s) and the result R.
  const int32_t s = firstRole_;
  const int32_t slots = static_cast<int32_t>(values.size());
  const ValuePtr* slotValues = values.data();
  auto slot = [&](int32_t i) -> Value* {
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(slots) ? slotValues[i].get() : nullptr;
  };
  Value* pa = nullptr;
  Value* pb = nullptr;
  Value* pr = nullptr;
  const int32_t k = noperands - s;
  if (k == 1) {
    pa = slot(s);
    pr = slot(s + 1);
  } else if (k == 2) {
    pa = slot(s);
    pb = slot(s + 1);
    pr = slot(s + 2);
  }
  const bool aKnown = pa && pa->HasNumberValue(numeric);
  const bool bKnown = pb && pb->HasNumberValue(numeric);
  const bool rKnown = pr && pr->HasNumberValue(numeric);
  const double A = pa ? pa->numberval : 0.0;
  const double B = pb ? pb->numberval : 0.0;
  const double R = pr ? pr->numberval : 0.0;
  // The sizes of the terms each number was computed from.
  const double tA = pa ? pa->terms : 0.0;
  const double tB = pb ? pb->terms : 0.0;
  const double tR = pr ? pr->terms : 0.0;
  // A numeric pass being recorded for replay notes every row that fires.
  Recording* const recording = numeric ? set.Pass().recording : nullptr;

  // What a caught failure writes, and where.
  const char* failureText = nullptr;
  Value* target = nullptr;

  using rules::Row;
  auto test = [&](Row row) __attribute__((always_inline)) {
    if (!numeric) {
      overdetermined = true;
    } else {
      double d = 0.0;
      double terms = 0.0;
      overdetermined = rules::TestDisagrees(row, A, B, R, tA, tB, tR, tolerance, d,
                                            errorValue ? &terms : nullptr);
      if (errorValue) {
        errorValue->numberval = d;
        errorValue->terms = terms;
      }
    }
    if (recording) recording->Test(row, pa, pb, pr, errorValue.get(), overdetermined);
  };
  // Writes what a computing row gives its role. In a numeric pass, a row
  // with several answers takes the one nearest the point its role prefers
  // (PreferredPoint), and a number is kept only when it is finite, gives
  // back through the rule what it was computed from and lies in its value's
  // range, if it has one: otherwise the value is left undetermined and the
  // node says why.
  // Set when a row would have written into a literal of the equation (a
  // text is no number): the literal keeps what it is and the node waits.
  bool intoLiteral = false;
  auto put = [&](Row row, Value * value) __attribute__((always_inline)) {
    if (numeric && value && value->tag.Is(kConstantTag)) [[unlikely]] {
      if (recording) recording->Refuse();
      intoLiteral = true;
      return;
    }
    double number;
    // The choice among several answers depends on more than the roles' numbers.
    bool chosen = false;
    if (numeric && rules::MayHaveSeveralAnswers(row)) [[unlikely]] {
      // Whether there is a point at all depends only on which values are
      // known and which carry guesses or ranges, never on their numbers (a
      // replay of the pass must know it makes no choice of its own).
      double point = 0.0;
      const bool preferred = PreferredPoint(s, point);
      chosen = preferred &&
               (row != Row::kPowerA || rules::IsEvenInteger(B) || !pb->tag.Is(kConstantTag));
      number = preferred ? rules::Nearest(row, A, B, R, point) : rules::Computed(row, A, B, R);
    } else {
      number = rules::Computed(row, A, B, R);
    }
    Need(value).SetNumberOutput(number);
    if (!numeric) return;
    value->terms = rules::ComputedTerms(row, A, B, R, tA, tB, tR, number);
    const rules::Verdict verdict = rules::Judge(row, A, B, R, number);
    const bool kept = verdict == rules::Verdict::kKept;
    const bool ranged = value->hasRange;
    if (recording) {
      if (kept && !chosen && !ranged) recording->Put(row, pa, pb, pr, value, number);
      else recording->Refuse();
    }
    switch (verdict) {
      case rules::Verdict::kKept: break;
      case rules::Verdict::kNoRealSolution: Refuse(*value, kNoRealSolution); return;
      case rules::Verdict::kTooLarge: Refuse(*value, kTooLarge); return;
      case rules::Verdict::kTooSmall:
        // On the way to an answer (a solver's trial point, a sample of an
        // integral) a number below the smallest normal one is taken as it
        // is: it is usually a term too small to count. An answer whose
        // value underflows says so.
        if (!Searching(set)) Refuse(*value, kTooSmall);
        return;
    }
    if (ranged && !value->InRange(number) && !TrialUnderWay(set)) [[unlikely]] {
      Refuse(*value, kNoSolutionInRange);
    }
  };
  auto fail = [&](Value* value, const char* text, const char* message) {
    if (recording) recording->Refuse();
    Need(value).SetErrorValue(text);
    errorMessage = message;
  };
  // Whether a row computes a number here (else its rule puts an error).
  auto computes = [&](Row row) __attribute__((always_inline)) {
    return rules::Computes(row, A, B, R, tA);
  };
  // Whether a numeric pass finds that a row's relation holds whatever its
  // role is (0 times anything is 0): the node then waits, unfired, for
  // other equations to give the role.
  auto holdsForAny = [&](Row row) __attribute__((always_inline)) {
    if (!numeric || !rules::HoldsForAny(row, A, B, R)) [[likely]]
      return false;
    if (recording) recording->Refuse();
    return true;
  };
  // Fires the node (every row that holds does).
  bool fired = true;
  // The rows of a one-to-one function R = f(A) with inverse A = g(R).
  auto oneToOne = [&](Row testRow, Row aRow, Row rRow) __attribute__((always_inline)) {
    if (aKnown && rKnown) test(testRow);
    else if (aKnown) put(rRow, pr);
    else if (rKnown) put(aRow, pa);
    else fired = false;
  };

  try {
    switch (rule) {
      case kRuleEqual:
        if (aKnown && bKnown) test(Row::kEqualTest);
        else if (aKnown) put(Row::kEqualB, pb);
        else if (bKnown) put(Row::kEqualA, pa);
        else fired = false;
        break;
      case kRuleGroup: oneToOne(Row::kGroupTest, Row::kGroupA, Row::kGroupR); break;
      case kRulePlus:
        if (aKnown && bKnown && rKnown) test(Row::kPlusTest);
        else if (aKnown && rKnown) put(Row::kPlusB, pb);
        else if (bKnown && rKnown) put(Row::kPlusA, pa);
        else if (aKnown && bKnown) put(Row::kPlusR, pr);
        else fired = false;
        break;
      case kRuleNegate: oneToOne(Row::kNegateTest, Row::kNegateA, Row::kNegateR); break;
      case kRuleMinus:
        if (aKnown && bKnown && rKnown) test(Row::kMinusTest);
        else if (aKnown && rKnown) put(Row::kMinusB, pb);
        else if (bKnown && rKnown) put(Row::kMinusA, pa);
        else if (aKnown && bKnown) put(Row::kMinusR, pr);
        else fired = false;
        break;
      case kRuleTimes:
        failureText = kDivisionByZero;
        if (aKnown && bKnown && rKnown) {
          test(Row::kTimesTest);
        } else if (aKnown && rKnown) {
          target = pb;
          if (holdsForAny(Row::kTimesB)) fired = false;
          else if (!computes(Row::kTimesB)) fail(pb, kDivisionByZero, kDivisionByZero);
          else put(Row::kTimesB, pb);
        } else if (bKnown && rKnown) {
          target = pa;
          if (holdsForAny(Row::kTimesA)) fired = false;
          else if (!computes(Row::kTimesA)) fail(pa, kDivisionByZero, kDivisionByZero);
          else put(Row::kTimesA, pa);
        } else if (aKnown && bKnown) {
          put(Row::kTimesR, pr);
        } else {
          fired = false;
        }
        break;
      case kRuleDivide:
        failureText = kDivisionByZero;
        if (aKnown && bKnown && rKnown) {
          target = pr;
          test(Row::kDivideTest);
        } else if (aKnown && rKnown) {
          target = pb;
          if (holdsForAny(Row::kDivideB)) fired = false;
          else if (!computes(Row::kDivideB)) fail(pb, kDivisionByZero, kDivisionByZero);
          else put(Row::kDivideB, pb);
        } else if (bKnown && rKnown) {
          // Nothing divided by zero gives a known quotient: A is undetermined.
          target = pa;
          if (!computes(Row::kDivideA)) fail(pa, kDivisionByZero, kDivisionByZero);
          else put(Row::kDivideA, pa);
        } else if (aKnown && bKnown) {
          target = pr;
          if (!computes(Row::kDivideR)) fail(pr, kDivisionByZero, kDivisionByZero);
          else put(Row::kDivideR, pr);
        } else {
          fired = false;
        }
        break;
      case kRulePower:
        failureText = kPowerError;
        if (aKnown && bKnown && rKnown) {
          target = pr;
          test(Row::kPowerTest);
        } else if (bKnown && rKnown) {
          target = pa;
          if (holdsForAny(Row::kPowerA)) fired = false;
          else if (!computes(Row::kPowerA)) fail(pa, kPowerError, kLogMessage);
          else put(Row::kPowerA, pa);
        } else if (aKnown && rKnown) {
          target = pb;
          if (holdsForAny(Row::kPowerB)) fired = false;
          else if (!computes(Row::kPowerB)) fail(pb, kPowerError, kLogMessage);
          else put(Row::kPowerB, pb);
        } else if (aKnown && bKnown) {
          target = pr;
          put(Row::kPowerR, pr);
        } else {
          fired = false;
        }
        break;
      case kRuleSin: oneToOne(Row::kSinTest, Row::kSinA, Row::kSinR); break;
      case kRuleCos: oneToOne(Row::kCosTest, Row::kCosA, Row::kCosR); break;
      case kRuleExp:
        if (aKnown && rKnown) {
          test(Row::kExpTest);
        } else if (aKnown) {
          put(Row::kExpR, pr);
        } else if (rKnown) {
          if (!computes(Row::kExpA)) fail(pa, kLogOfZero, kLogMessage);
          else put(Row::kExpA, pa);
        } else {
          fired = false;
        }
        break;
      case kRuleLn:
      case kRuleLog: {
        // Both name the natural logarithm.
        const bool ln = rule == kRuleLn;
        if (aKnown && rKnown) {
          test(ln ? Row::kLnTest : Row::kLogTest);
        } else if (aKnown) {
          const Row row = ln ? Row::kLnR : Row::kLogR;
          if (!computes(row)) fail(pr, kLogOfZero, kLogMessage);
          else put(row, pr);
        } else if (rKnown) {
          put(ln ? Row::kLnA : Row::kLogA, pa);
        } else {
          fired = false;
        }
        break;
      }
      case kRuleSqrt:
        if (aKnown && rKnown) {
          test(Row::kSqrtTest);
        } else if (aKnown) {
          // A negative operand within its rounding of zero is rounding noise.
          if (computes(Row::kSqrtZero)) put(Row::kSqrtZero, pr);
          else if (!computes(Row::kSqrtRoot)) fail(pr, kNegativeRoot, kNegativeRoot);
          else put(Row::kSqrtRoot, pr);
        } else if (rKnown) {
          put(Row::kSqrtA, pa);
        } else {
          fired = false;
        }
        break;
      case kRuleAtan:
        failureText = kArctangentError;
        if (k == 1) {
          // The arctangent of one argument.
          oneToOne(Row::kArctanTest, Row::kArctanA, Row::kArctanR);
        } else if (aKnown && bKnown && rKnown) {
          test(Row::kAtanTest);
        } else if (aKnown && rKnown) {
          target = pb;
          put(Row::kAtanB, pb);
        } else if (bKnown && rKnown) {
          target = pa;
          put(Row::kAtanA, pa);
        } else if (aKnown && bKnown) {
          put(Row::kAtanR, pr);
        } else {
          fired = false;
        }
        break;
      case kRuleIntegral:
      case kRuleDerivative:
        if (recording) recording->Refuse();
        fired = SolveCall(rule == kRuleIntegral, numeric, set, aKnown, bKnown, rKnown, A, B, R);
        break;
      case kRuleUnknownFunction: {
        fired = aKnown || bKnown;
        if (fired) triggered = true;
        const std::string text =
            "Unknown function " +
            (operands.empty() || !operands[0] ? std::string() : operands[0]->stringval);
        fail(pr, text.c_str(), text.c_str());
        break;
      }
      case kRuleNone: fired = false; break;
    }
    if (fired && !intoLiteral) triggered = true;
  } catch (const std::exception&) {
    if (recording) recording->Refuse();
    if (target && failureText) {
      target->SetErrorValue(failureText);
      errorMessage = failureText;
    }
    triggered = true;
  }
}

bool Operator::SolveCall(bool isIntegral, bool numeric, EquationSet& set, bool aKnown, bool bKnown,
                         bool rKnown, double A, double B, double R) {
  const int32_t slots = static_cast<int32_t>(values.size());
  auto slot = [&](int32_t i) -> Value* { return i < slots ? values[i].get() : nullptr; };
  Value* pr = slot(noperands);
  auto fail = [&](Value* value, const char* text) {
    Need(value).SetErrorValue(text);
    errorMessage = text;
  };
  // A call with the wrong number of arguments, or whose variable is not a
  // name, has no bound variable: it never samples anything.
  const bool wellFormed = noperands == (isIntegral ? 5 : 4) && slot(1) && slot(2);
  if (!wellFormed) {
    fail(pr, isIntegral ? kWrongIntegral : kWrongDerivative);
    return false;
  }
  if (nesting_ > kMaxNesting) {
    fail(pr, kNestedTooDeeply);
    if (set.Pass().evaluationDepth == 0) set.Pass().stoppedByLimit = kNestedTooDeeply;
    return true;
  }
  if (!aKnown || (isIntegral && !bKnown)) return false;
  if (set.Pass().holdEvaluations && call_) {
    // The driver evaluates it once its passes have settled.
    deferred_ = true;
    return false;
  }
  triggered = true;
  double result = 0.0;
  double resultTerms = 0.0;
  std::string failure;
  const bool determined =
      isIntegral
          ? DoIntegral(values[1], values[2], A, B, result, numeric, set, failure, &resultTerms)
          : DoDerivative(values[1], values[2], A, result, numeric, set, failure, &resultTerms);
  if (!failure.empty()) {
    fail(pr, failure.c_str());
  } else if (determined) {
    if (rKnown) {
      overdetermined = IsOverdetermined(result, R, numeric, rules::Noise(resultTerms + pr->terms));
    } else {
      Need(pr).SetNumberOutput(result);
      if (numeric) pr->terms = std::max(resultTerms, std::fabs(result));
      if (numeric && !std::isfinite(result)) RefuseResult(*pr);
    }
  } else {
    // Not determined (yet: its body may need the bound variable of a call
    // around it, or values not known so far), or cancelled: the result
    // stays undetermined and the driver decides whether to ask again.
    triggered = false;
    return false;
  }
  return true;
}

bool Operator::TrialPass(const ValuePtr& body, const ValuePtr& variable, double point, bool numeric,
                         EquationSet& set, TriggerState& state, Evaluation& evaluation,
                         const char* failurePrefix, std::string& failure, bool& answer) {
  state.SaveState(set);
  variable->SetNumberInput(point);
  answer = false;
  // The pass stops once the body has its number: what the rest of the set
  // would compute at this point is not the call's business.
  const bool solved =
      evaluation.TakeSample() && TextEquals(set.Propagate(true, body.get()), kSolved);
  if (!solved || evaluation.Stopped()) {
    state.RestoreState(set);
    return false;
  }
  if (!body->HasNumberValue(numeric)) {
    // An error at the trial point is a failure of the call; a body that is
    // merely undetermined may be determined later.
    if (numeric && body->type.Is(kErrorType)) {
      // A call inside stopped by a limit: this one is stopped by it too.
      const bool limit =
          TextEquals(body->error, kNestedTooDeeply) || TextEquals(body->error, kTooManySamples);
      failure = limit ? body->error.str() : failurePrefix + Str(point);
      answer = true;
    }
    state.RestoreState(set);
    return false;
  }
  if (!numeric) {
    state.RestoreState(set);
    answer = true;
    return false;
  }
  // The trial point is a sample too: the user-cancel query is asked at it.
  if (UserCancelled()) {
    set.hasBeenCancelled = true;
    state.RestoreState(set);
    return false;
  }
  return true;
}

Operator::SampleOutcome Operator::Sample(const ValuePtr& body, const ValuePtr& variable, double x,
                                         int32_t index, EquationSet& set, TriggerState& state,
                                         Evaluation& evaluation) {
  state.RestoreState(set);
  variable->SetNumberInput(x);
  if (!evaluation.TakeSample()) return SampleOutcome::kStopped;
  set.Propagate(true, body.get());
  if (evaluation.Stopped()) return SampleOutcome::kStopped;
  if (index % 10 == 0 && UserCancelled()) {
    set.hasBeenCancelled = true;
    return SampleOutcome::kStopped;
  }
  return IsNumber(*body) ? SampleOutcome::kTaken : SampleOutcome::kFailed;
}

bool Operator::DoIntegral(const ValuePtr& body, const ValuePtr& variable, double lower,
                          double upper, double& result, bool numeric, EquationSet& set,
                          std::string& failure, double* terms) {
  if (!body || !variable) throw MissingRole();
  if (body->HasNumberValue(numeric)) {
    result = (upper - lower) * body->numberval;
    return true;
  }
  const bool exchanged = upper < lower;
  if (exchanged) std::swap(lower, upper);
  if (numeric && !std::isfinite(upper - lower)) {
    failure = kInaccurateIntegral;
    return true;
  }
  Evaluation evaluation(*this, set, failure);
  if (evaluation.Stopped()) return false;
  TriggerState state;
  bool answer = false;
  // The trial pass samples the centre of the range, the first sample the
  // rule takes (the ends are never sampled).
  const double trialPoint = GaussKronrod::Nodes(lower, upper)[0];
  if (!TrialPass(body, variable, trialPoint, numeric, set, state, evaluation, kIntegrandFailure,
                 failure, answer)) {
    return answer;
  }
  const double trialValue = body->numberval;

  // Adaptive Gauss-Kronrod over pieces of the range, each measured by
  // sampling the rule's points on it. The trial pass started from the state
  // every sample starts from, so at its point its number is that sample's.
  int32_t index = 0;
  double failedAt = 0.0;
  auto measure = [&](double a, double b, GaussKronrod::Panel& panel) {
    const std::array<double, GaussKronrod::kPoints> x = GaussKronrod::Nodes(a, b);
    std::array<double, GaussKronrod::kPoints> samples{};
    for (int32_t i = 0; i < GaussKronrod::kPoints; ++i) {
      if (SameNumber(x[i], trialPoint)) {
        samples[i] = trialValue;
        continue;
      }
      const SampleOutcome outcome = Sample(body, variable, x[i], ++index, set, state, evaluation);
      if (outcome == SampleOutcome::kStopped) return GaussKronrod::Measurement::kStopped;
      if (outcome == SampleOutcome::kFailed) {
        failedAt = x[i];
        return GaussKronrod::Measurement::kFailed;
      }
      samples[i] = body->numberval;
      BackgroundTasks();
    }
    panel = GaussKronrod::Combine(a, b, samples);
    return GaussKronrod::Measurement::kMeasured;
  };
  const GaussKronrod::PanelSource source(measure);
  const int32_t steps = std::max<int32_t>(set.integrationSteps, 1);
  const auto mostPieces = static_cast<int32_t>(
      std::min<int64_t>(int64_t{kPiecesPerStep} * steps, std::numeric_limits<int32_t>::max()));
  const GaussKronrod::Integration integration =
      GaussKronrod::Integrate(lower, upper, CallAccuracy(set), steps, mostPieces, source);
  state.RestoreState(set);
  using Outcome = GaussKronrod::Integration::Outcome;
  switch (integration.outcome) {
    case Outcome::kAccurate: break;
    case Outcome::kInaccurate: failure = kInaccurateIntegral; return true;
    case Outcome::kFailed: failure = kIntegrandFailure + Str(failedAt); return true;
    // A cancel or a limit: the caller sees that.
    case Outcome::kStopped: return false;
  }
  result = exchanged ? -integration.integral : integration.integral;
  if (terms) *terms = ApproximationTerms(result, integration.error);
  return true;
}

double Operator::ApproximationTerms(double result, double error) {
  // Terms whose rounding (rules::Noise) is the error estimate.
  const double noise = rules::Noise(1.0);
  const double terms = std::max(std::fabs(result), std::fabs(error) / noise);
  return std::isfinite(terms) ? terms : std::fabs(result);
}

double Operator::DerivativeAgreement(const EquationSet& set) const {
  const int32_t height = call_ ? std::max<int32_t>(call_->height, 1) : 1;
  return std::pow(std::max(set.IterationTolerance, 1e-300), 1.0 / height);
}

double Operator::CallAccuracy(const EquationSet& set) const {
  if (!call_) return 0.0;
  if (ClassifyRule() == kRuleDerivative) return DerivativeAgreement(set);
  // An integral is as accurate as asked, unless a derivative inside its
  // body is less so.
  double accuracy = kIntegralAccuracy;
  const int32_t last = std::min(call_->self, set.noperations);
  for (int32_t i = std::max(call_->bodyFirst, 0); i < last; ++i) {
    const Operator& node = *set.operations[i];
    if (node.call_ && node.ClassifyRule() == kRuleDerivative) {
      accuracy = std::max(accuracy, node.DerivativeAgreement(set));
    }
  }
  return accuracy;
}

bool Operator::DoDerivative(const ValuePtr& body, const ValuePtr& variable, double point,
                            double& result, bool numeric, EquationSet& set, std::string& failure,
                            double* terms) {
  if (!body || !variable) throw MissingRole();
  if (body->HasNumberValue(numeric)) {
    result = 0.0;
    return true;
  }
  Evaluation evaluation(*this, set, failure);
  if (evaluation.Stopped()) return false;
  TriggerState state;
  bool answer = false;
  if (!TrialPass(body, variable, point, numeric, set, state, evaluation, kDerivativeFailure,
                 failure, answer)) {
    return answer;
  }

  // Central differences over steps halved one after the other, extrapolated
  // to a step of zero (Richardson's tableau, as in Ridders' method): each
  // entry of column j removes the error term in h^(2j). The answer is the
  // entry whose neighbours agree best, once that agreement is within the
  // tolerance; a derivative inside the body of this one is itself only that
  // accurate, so the tolerance is wider for each level of calls inside. A
  // run of steps that ends without agreement (the first steps too large for
  // the body's scale) is followed by another from the next smaller step.
  const int32_t steps = std::clamp<int32_t>(set.integrationSteps, 2, kMaxDerivativeSteps);
  const int32_t height = call_ ? std::max<int32_t>(call_->height, 1) : 1;
  const double agreement = DerivativeAgreement(set);
  const double fraction = set.derivativeFraction;
  double h = std::pow(kNestedStepFactor, height - 1) *
             std::max({fraction, std::fabs(fraction * point), 1e-8});
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

  std::array<std::array<double, kMaxDerivativeSteps>, kMaxDerivativeSteps> table{};
  double magnitude = std::fabs(body->numberval);
  int32_t index = 0;
  int32_t pairs = 0;
  bool refinable = true;
  bool agreed = false;
  while (refinable && !agreed && pairs < kDerivativeRuns * steps) {
    const double runStep = h;
    double best = 0.0;
    double error = std::numeric_limits<double>::infinity();
    int32_t taken = 0;
    bool flat = true;
    for (; taken < steps && pairs < kDerivativeRuns * steps; h *= 0.5) {
      const double above = point + h;
      const double below = point - h;
      // A step the point cannot resolve measures nothing; nor can a smaller.
      if (!(above != point) || !(below != point)) {
        refinable = false;
        break;
      }
      ++pairs;
      double samples[2];
      bool failed = false;
      for (int32_t side = 0; side < 2 && !failed; ++side) {
        const SampleOutcome outcome =
            Sample(body, variable, side == 0 ? above : below, ++index, set, state, evaluation);
        if (outcome == SampleOutcome::kStopped) {
          state.RestoreState(set);
          return false;
        }
        failed = outcome == SampleOutcome::kFailed;
        if (!failed) samples[side] = body->numberval;
      }
      if (failed) {
        // Outside the body's domain on one side: a smaller first step may
        // stay inside it; a later step ends the run.
        if (taken == 0) continue;
        h *= 0.5;
        break;
      }
      const double difference = samples[0] - samples[1];
      const double size = std::max(std::fabs(samples[0]), std::fabs(samples[1]));
      magnitude = std::max(magnitude, size);
      // Never a step whose difference rounding alone could make (a body
      // flat at every step so far is flat, not rounded away).
      if (difference == 0 ? !flat : std::fabs(difference) <= kRoundingUnits * kEpsilon * size) {
        refinable = false;
        break;
      }
      flat = flat && difference == 0;
      table[0][taken] = difference / (above - below);
      double factor = 4.0;
      for (int32_t j = 1; j <= taken; ++j) {
        table[j][taken] = (table[j - 1][taken] * factor - table[j - 1][taken - 1]) / (factor - 1.0);
        factor *= 4.0;
        const double estimate = std::max(std::fabs(table[j][taken] - table[j - 1][taken]),
                                         std::fabs(table[j][taken] - table[j - 1][taken - 1]));
        if (estimate <= error) {
          error = estimate;
          best = table[j][taken];
        }
      }
      ++taken;
      BackgroundTasks();
      if (taken > 1 && std::fabs(table[taken - 1][taken - 1] - table[taken - 2][taken - 2]) >=
                           kDerivativeSafety * error) {
        h *= 0.5;
        break;
      }
    }
    // Agreement: relative to the answer, or within what rounding leaves of
    // a difference quotient of values this large (a derivative near 0).
    const double resolution = 1e3 * kEpsilon * magnitude / runStep;
    if (taken >= 2 && error <= std::max(agreement * std::fabs(best), resolution)) {
      agreed = true;
      result = best;
      if (terms) *terms = ApproximationTerms(best, std::max(error, resolution));
    }
  }
  state.RestoreState(set);
  if (!agreed) failure = kDerivativeFailure + Str(point);
  return true;
}

void Operator::copyFrom(const Operator& source) {
  errorMessage = source.errorMessage;
  operator_ = source.operator_;
  overdetermined = source.overdetermined;
  tolerance = source.tolerance;
  triggered = source.triggered;
  errorValue = source.errorValue ? source.errorValue->copy() : nullptr;
  const int32_t count = std::max<int32_t>(source.noperands, 0);
  operands.assign(static_cast<size_t>(count), nullptr);
  values.assign(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    if (i < static_cast<int32_t>(source.operands.size())) operands[i] = source.operands[i];
    if (i < static_cast<int32_t>(source.values.size())) values[i] = source.values[i];
  }
  noperands = source.noperands;
  nesting_ = source.nesting_;
  call_ = source.call_ ? std::make_unique<CallInfo>(*source.call_) : nullptr;
  rule_ = -1;
}

std::shared_ptr<Operator> Operator::copy() const {
  auto duplicate = MakeShared<Operator>();
  duplicate->copyFrom(*this);
  return duplicate;
}

}  // namespace tamrix

#include "engine/Operator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/EquationSet.h"
#include "engine/TriggerState.h"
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

constexpr const char* kDivisionByZero = "Division by zero";
constexpr const char* kPowerError = "Log or exponentiation error";
constexpr const char* kLogOfZero = "Log of zero";
constexpr const char* kLogMessage = "Attempt to take the logarithm of zero";
constexpr const char* kNegativeRoot = "Square root of a negative number";
constexpr const char* kArctangentError = "Error with arctangent";
constexpr const char* kWrongIntegral = "Wrong arguments to integral";
constexpr const char* kWrongDerivative = "Wrong arguments to derivative";
constexpr const char* kNestedTooDeeply = "Integrals nested too deeply";
constexpr const char* kIntegrandFailure = "Could not evaluate the integrand at ";
constexpr const char* kDerivativeFailure = "Could not evaluate the derivative at ";

// Raised inside a rule when it has to write a role the node lacks.
struct MissingRole : std::exception {
  const char* what() const noexcept override { return "missing operand value"; }
};

Value& Need(Value* value) {
  if (!value) throw MissingRole();
  return *value;
}

bool IsNumber(const Value& value) { return TextEquals(value.type, kTypeNumber); }

// Integral and derivative calls written inside one another deeper than this
// are taken as a mistake, and evaluations are not run deeper than this inside
// one another: each level multiplies the work by the sample count.
constexpr int32_t kMaxEvaluationDepth = 5;

// Counts the evaluations under way on a set for as long as it lives.
class EvaluationDepth {
 public:
  explicit EvaluationDepth(int32_t& depth) : depth_(depth) { ++depth_; }
  ~EvaluationDepth() { --depth_; }
  EvaluationDepth(const EvaluationDepth&) = delete;
  EvaluationDepth& operator=(const EvaluationDepth&) = delete;
  bool TooDeep() const { return depth_ > kMaxEvaluationDepth; }

 private:
  int32_t& depth_;
};

}  // namespace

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
    return "(" + OperandText(operands, 0) + "[" + operator_ + "]" + OperandText(operands, 1) + ")";
  }
  return "HUH";
}

int8_t Operator::ClassifyRule() const {
  static const std::pair<const char*, Rule> kOperators[] = {
      {"=", kRuleEqual},  {"u(", kRuleGroup}, {"u+", kRuleGroup},  {"+", kRulePlus},
      {"u-", kRuleNegate}, {"-", kRuleMinus}, {"*", kRuleTimes},   {"/", kRuleDivide},
      {"^", kRulePower},
  };
  static const std::pair<const char*, Rule> kFunctions[] = {
      {"sin", kRuleSin},   {"cos", kRuleCos},       {"exp", kRuleExp},
      {"ln", kRuleLn},     {"log", kRuleLog},       {"sqrt", kRuleSqrt},
      {"atan", kRuleAtan}, {"integral", kRuleIntegral}, {"derivative", kRuleDerivative},
  };
  for (const auto& [text, rule] : kOperators) {
    if (TextEquals(operator_, text)) return rule;
  }
  if (!TextEquals(operator_, "(")) return kRuleNone;
  const std::string name = noperands > 0 && !operands.empty() && operands[0] ? operands[0]->stringval : "";
  for (const auto& [text, rule] : kFunctions) {
    if (TextEquals(name, text)) return rule;
  }
  return kRuleUnknownFunction;
}

bool Operator::IsOverdetermined(double a, double b, bool numeric) {
  if (!numeric) return true;
  const double d = a - b;
  const double m = 0.5 * (a + b);
  if (errorValue) errorValue->numberval = d;
  // Two values this close are the same number up to rounding noise.
  if (std::fabs(d) <= 1e-12) return false;
  return std::fabs(d / m) > tolerance;
}

void Operator::Solve(bool numeric, EquationSet& set) {
  if (triggered) return;
  if (rule_ < 0) {
    rule_ = ClassifyRule();
    firstRole_ = rule_ == kRuleIntegral || rule_ == kRuleDerivative ? 3
                 : TextEquals(operator_, "(")                       ? 1
                                                                     : 0;
  }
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

  // What a caught failure writes, and where.
  const char* failureText = nullptr;
  Value* target = nullptr;

  auto test = [&](double a, double b) { overdetermined = IsOverdetermined(a, b, numeric); };
  auto put = [&](Value* value, double number) { Need(value).SetNumberOutput(number); };
  auto fail = [&](Value* value, const char* text, const char* message) {
    Need(value).SetErrorValue(text);
    errorMessage = message;
  };
  // Fires the node (every row that holds does).
  bool fired = true;
  // The rows of a one-to-one function R = f(A) with inverse A = g(R).
  auto oneToOne = [&](auto f, auto g) {
    if (aKnown && rKnown) test(f(A), R);
    else if (aKnown) put(pr, f(A));
    else if (rKnown) put(pa, g(R));
    else fired = false;
  };
  const auto same = [](double x) { return x; };

  try {
    switch (rule) {
      case kRuleEqual:
        if (aKnown && bKnown) test(A, B);
        else if (aKnown) put(pb, A);
        else if (bKnown) put(pa, B);
        else fired = false;
        break;
      case kRuleGroup:
        oneToOne(same, same);
        break;
      case kRulePlus:
        if (aKnown && bKnown && rKnown) test(A + B, R);
        else if (aKnown && rKnown) put(pb, R - A);
        else if (bKnown && rKnown) put(pa, R - B);
        else if (aKnown && bKnown) put(pr, A + B);
        else fired = false;
        break;
      case kRuleNegate:
        if (aKnown && rKnown) test(A, -R);
        else if (aKnown) put(pr, -A);
        else if (rKnown) put(pa, -R);
        else fired = false;
        break;
      case kRuleMinus:
        if (aKnown && bKnown && rKnown) test(A - B, R);
        else if (aKnown && rKnown) put(pb, A - R);
        else if (bKnown && rKnown) put(pa, R + B);
        else if (aKnown && bKnown) put(pr, A - B);
        else fired = false;
        break;
      case kRuleTimes:
        failureText = kDivisionByZero;
        if (aKnown && bKnown && rKnown) {
          test(A * B, R);
        } else if (aKnown && rKnown) {
          target = pb;
          if (A == 0) fail(pb, kDivisionByZero, kDivisionByZero);
          else put(pb, R / A);
        } else if (bKnown && rKnown) {
          target = pa;
          if (B == 0) fail(pa, kDivisionByZero, kDivisionByZero);
          else put(pa, R / B);
        } else if (aKnown && bKnown) {
          put(pr, A * B);
        } else {
          fired = false;
        }
        break;
      case kRuleDivide:
        failureText = kDivisionByZero;
        if (aKnown && bKnown && rKnown) {
          target = pr;
          test(A / B, R);
        } else if (aKnown && rKnown) {
          target = pb;
          if (R == 0) fail(pb, kDivisionByZero, kDivisionByZero);
          else put(pb, A / R);
        } else if (bKnown && rKnown) {
          // Nothing divided by zero gives a known quotient: A is undetermined.
          target = pa;
          if (B == 0) fail(pa, kDivisionByZero, kDivisionByZero);
          else put(pa, R * B);
        } else if (aKnown && bKnown) {
          target = pr;
          if (B == 0) fail(pr, kDivisionByZero, kDivisionByZero);
          else put(pr, A / B);
        } else {
          fired = false;
        }
        break;
      case kRulePower:
        failureText = kPowerError;
        if (aKnown && bKnown && rKnown) {
          target = pr;
          test(std::pow(A, B), R);
        } else if (bKnown && rKnown) {
          target = pa;
          if (R == 0 || B == 0) fail(pa, kPowerError, kLogMessage);
          else put(pa, std::exp(std::log(R) / B));
        } else if (aKnown && rKnown) {
          target = pb;
          if (std::log(A) == 0) fail(pb, kPowerError, kLogMessage);
          else put(pb, std::log(R) / std::log(A));
        } else if (aKnown && bKnown) {
          target = pr;
          put(pr, std::pow(A, B));
        } else {
          fired = false;
        }
        break;
      case kRuleSin:
        oneToOne([](double a) { return std::sin(a); }, [](double r) { return std::asin(r); });
        break;
      case kRuleCos:
        oneToOne([](double a) { return std::cos(a); }, [](double r) { return std::acos(r); });
        break;
      case kRuleExp:
        if (aKnown && rKnown) {
          test(std::exp(A), R);
        } else if (aKnown) {
          put(pr, std::exp(A));
        } else if (rKnown) {
          if (R == 0) fail(pa, kLogOfZero, kLogMessage);
          else put(pa, std::log(R));
        } else {
          fired = false;
        }
        break;
      case kRuleLn:
        if (aKnown && rKnown) {
          test(std::log(A), R);
        } else if (aKnown) {
          if (A == 0) fail(pr, kLogOfZero, kLogMessage);
          else put(pr, std::log(A));
        } else if (rKnown) {
          put(pa, std::exp(R));
        } else {
          fired = false;
        }
        break;
      case kRuleLog:
        oneToOne([](double a) { return std::log(a); }, [](double r) { return std::exp(r); });
        break;
      case kRuleSqrt:
        if (aKnown && rKnown) {
          test(A, R * R);
        } else if (aKnown) {
          // A negative operand within the tolerance of zero is rounding noise.
          if (A < 0 && std::fabs(A) < tolerance) put(pr, 0.0);
          else if (A < 0) fail(pr, kNegativeRoot, kNegativeRoot);
          else put(pr, std::sqrt(A));
        } else if (rKnown) {
          put(pa, R * R);
        } else {
          fired = false;
        }
        break;
      case kRuleAtan:
        failureText = kArctangentError;
        if (k == 1) {
          // The arctangent of one argument.
          oneToOne([](double a) { return std::atan(a); }, [](double r) { return std::tan(r); });
        } else if (aKnown && bKnown && rKnown) {
          test(std::atan2(B, A), R);
        } else if (aKnown && rKnown) {
          target = pb;
          put(pb, A * std::tan(R));
        } else if (bKnown && rKnown) {
          target = pa;
          put(pa, B / std::tan(R));
        } else if (aKnown && bKnown) {
          put(pr, std::atan2(B, A));
        } else {
          fired = false;
        }
        break;
      case kRuleIntegral:
      case kRuleDerivative: {
        const bool isIntegral = rule == kRuleIntegral;
        // A call with the wrong number of arguments, or whose variable is not
        // a name, has no bound variable: it never samples anything.
        const bool wellFormed = noperands == (isIntegral ? 5 : 4) && slot(1) && slot(2);
        if (!wellFormed) {
          fired = false;
          const char* text = isIntegral ? kWrongIntegral : kWrongDerivative;
          fail(slot(noperands), text, text);
          break;
        }
        if (nesting_ > kMaxEvaluationDepth) {
          fail(pr, kNestedTooDeeply, kNestedTooDeeply);
          break;
        }
        if (!aKnown || (isIntegral && !bKnown)) {
          fired = false;
          break;
        }
        undetermined_ = false;
        triggered = true;
        double result = 0.0;
        std::string failure;
        const bool determined =
            isIntegral ? DoIntegral(values[1], values[2], A, B, result, numeric, set, failure)
                       : DoDerivative(values[1], values[2], A, result, numeric, set, failure);
        if (!failure.empty()) {
          fail(pr, failure.c_str(), failure.c_str());
        } else if (determined) {
          if (rKnown) test(result, R);
          else put(pr, result);
        } else if (nesting_ > 1) {
          // Not determined yet: its body needs the bound variable of the
          // call around it. It is asked again in the passes that the outer
          // evaluation runs with that variable given, and does not count as
          // progress here.
          fired = false;
          triggered = false;
          undetermined_ = true;
        }
        // A call on its own whose body the trial pass (a whole propagation)
        // did not determine stays fired: no later pass of this solve knows
        // more than that one did.
        break;
      }
      case kRuleUnknownFunction: {
        fired = aKnown || bKnown;
        if (fired) triggered = true;
        const std::string text =
            "Unknown function " + (operands.empty() || !operands[0] ? std::string() : operands[0]->stringval);
        fail(pr, text.c_str(), text.c_str());
        break;
      }
      case kRuleNone:
        fired = false;
        break;
    }
    if (fired) triggered = true;
  } catch (const std::exception&) {
    if (target && failureText) {
      target->SetErrorValue(failureText);
      errorMessage = failureText;
    }
    triggered = true;
  }
}

bool Operator::TrialPass(const ValuePtr& body, const ValuePtr& variable, double point,
                         bool numeric, EquationSet& set, TriggerState& state,
                         const char* failurePrefix, std::string& failure, bool& answer) {
  state.SaveState(set);
  variable->SetNumberInput(point);
  answer = false;
  if (!TextEquals(set.Solve(true), kSolved)) {
    state.RestoreState(set);
    return false;
  }
  if (!body->HasNumberValue(numeric)) {
    // An error at the trial point is a failure of the call; a body that is
    // merely undetermined may be determined later.
    if (numeric && TextEquals(body->type, kTypeError)) {
      failure = failurePrefix + Str(point);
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
  return true;
}

bool Operator::Sample(const ValuePtr& body, const ValuePtr& variable, double x, int32_t index,
                      EquationSet& set, TriggerState& state, const char* failurePrefix,
                      std::string& failure) {
  state.RestoreState(set);
  variable->SetNumberInput(x);
  set.Propagate(true, body.get());
  if (set.hasBeenCancelled) return false;
  if (index % 10 == 0 && UserCancelled()) {
    set.hasBeenCancelled = true;
    return false;
  }
  if (!IsNumber(*body)) {
    failure = failurePrefix + Str(x);
    return false;
  }
  return true;
}

bool Operator::DoIntegral(const ValuePtr& body, const ValuePtr& variable, double lower,
                          double upper, double& result, bool numeric, EquationSet& set,
                          std::string& failure) {
  if (!body || !variable) throw MissingRole();
  if (body->HasNumberValue(numeric)) {
    result = (upper - lower) * body->numberval;
    return true;
  }
  EvaluationDepth depth(set.evaluationDepth_);
  if (depth.TooDeep()) {
    // Not evaluated this deep inside other evaluations (a trial pass meets
    // the calls of later lines, whose trial passes meet further ones): not
    // determined here, a pass nearer the top evaluates it.
    return false;
  }
  TriggerState state;
  bool answer = false;
  if (!TrialPass(body, variable, lower, numeric, set, state, kIntegrandFailure, failure, answer)) {
    return answer;
  }

  int32_t n = std::max<int32_t>(set.integrationSteps, 2);
  if (n % 2 == 1) ++n;
  const bool exchanged = upper < lower;
  if (exchanged) std::swap(lower, upper);
  const double h = (upper - lower) / n;
  double sum = 0.0;
  bool complete = true;
  for (int32_t i = 0; i <= n && complete; ++i) {
    const double x = i == n ? upper : lower + i * h;
    complete = Sample(body, variable, x, i, set, state, kIntegrandFailure, failure);
    if (!complete) break;
    const double weight = (i == 0 || i == n) ? 1.0 : (i % 2 == 0 ? 2.0 : 4.0);
    sum += weight * body->numberval;
    BackgroundTasks();
  }
  state.RestoreState(set);
  if (complete) result = exchanged ? -(h * sum / 3.0) : h * sum / 3.0;
  return true;
}

bool Operator::DoDerivative(const ValuePtr& body, const ValuePtr& variable, double point,
                            double& result, bool numeric, EquationSet& set,
                            std::string& failure) {
  if (!body || !variable) throw MissingRole();
  if (body->HasNumberValue(numeric)) {
    result = 0.0;
    return true;
  }
  EvaluationDepth depth(set.evaluationDepth_);
  if (depth.TooDeep()) {
    // Not evaluated this deep inside other evaluations (a trial pass meets
    // the calls of later lines, whose trial passes meet further ones): not
    // determined here, a pass nearer the top evaluates it.
    return false;
  }
  TriggerState state;
  bool answer = false;
  if (!TrialPass(body, variable, point, numeric, set, state, kDerivativeFailure, failure, answer)) {
    return answer;
  }

  const double f0 = body->numberval;
  const int32_t n = std::max<int32_t>(set.integrationSteps, 1);
  const double fraction = set.derivativeFraction;
  double h = std::max({fraction, std::fabs(fraction * point), 1e-8});
  double previous = 0.0;
  double d = 0.0;
  bool complete = true;
  for (int32_t i = 1; i <= n; ++i) {
    const double x = point + h;
    // A step the point cannot resolve measures nothing.
    if (!(x != point)) break;
    complete = Sample(body, variable, x, i, set, state, kDerivativeFailure, failure);
    if (!complete) break;
    d = (body->numberval - f0) / (x - point);
    if (std::fabs(d - previous) < set.IterationTolerance * std::max(1.0, std::fabs(d))) break;
    previous = d;
    h /= 10.0;
    BackgroundTasks();
  }
  state.RestoreState(set);
  if (complete) result = d;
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
  rule_ = -1;
}

std::shared_ptr<Operator> Operator::copy() const {
  auto duplicate = MakeShared<Operator>();
  duplicate->copyFrom(*this);
  return duplicate;
}

}  // namespace tamrix

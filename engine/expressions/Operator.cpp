/*
 * Gives an operator node its text form, its rule, forward evaluation, a check of its relation
 * against rounding, estimates of preferred points, the overdetermination test and copying. The
 * rule is worked out from the operator text and, for a call, the function name in operand 0.
 * Classify caches it in rule_; methods that may run before that classify on the fly whenever rule_
 * is negative. The numbers themselves come from the rules' rows (Computed, Compared and their term
 * sizes), read from the node's values.
 */
#include "engine/expressions/Operator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/EquationSet.h"
#include "engine/expressions/OperatorRules.h"
#include "engine/expressions/Rules.h"
#include "engine/expressions/Variable.h"
#include "platform/core/Text.h"

namespace tamrix {

using namespace operator_rules;

namespace {

std::string OperandText(const OperandArray& operands, int32_t i) {
  // A missing or out-of-range slot prints as nothing, so a node that is only partly filled still
  // prints.
  if (i < 0 || i >= static_cast<int32_t>(operands.size()) || !operands[i]) return "";
  return operands[i]->ToString();
}

}  // namespace

std::string Operator::ToString() const {
  // A call prints its name from operand 0 and its arguments comma-separated: sin over x gives
  // "sin(x)".
  if (TextEquals(operator_, "(")) {
    std::string text = OperandText(operands, 0) + "(";
    for (int32_t i = 1; i < noperands; ++i) {
      if (i > 1) text += ",";
      text += OperandText(operands, i);
    }
    return text + ")";
  }
  // A unary node shows its operator text, so "u-" over x prints "([u-]x)".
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
  // "u(" and "u+" both select the group rule, which passes its operand through. Text that is
  // neither an operator here nor a call gives kRuleNone; a call with an unlisted name gives
  // kRuleUnknownFunction.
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
  // A call whose name slot is empty matches no function name.
  const std::string name =
      noperands > 0 && !operands.empty() && operands[0] ? operands[0]->stringval : "";
  for (const auto& [text, rule] : kFunctions) {
    if (TextEquals(name, text)) return rule;
  }
  return kRuleUnknownFunction;
}

void Operator::Classify() {
  rule_ = ClassifyRule();
  // A node's text does not change after parsing, so both results stay valid for its lifetime.
  firstRole_ = FirstRole(rule_, TextEquals(operator_, "("));
}

bool Operator::IsEqualSign() const { return (rule_ < 0 ? ClassifyRule() : rule_) == kRuleEqual; }

template <typename Reader>
bool Operator::Forward(const Reader& role, double& out, double* terms) const {
  const int8_t rule = rule_ < 0 ? ClassifyRule() : rule_;
  const int32_t first = FirstRole(rule, TextEquals(operator_, "("));
  // Roles are the operands past the first role, so a call's name slot is not counted; only one or
  // two roles can be computed forward.
  const int32_t roles = noperands - first;
  rules::Row row;
  if (roles < 1 || roles > 2 || !ForwardRow(rule, roles, row)) return false;
  // The row must read as many roles as the node has, except for a group, which is let through
  // whatever its row reads.
  if (ReadsTwoRoles(row) != (roles == 2) && rule != kRuleGroup) return false;
  double A = 0.0;
  double B = 0.0;
  double tA = 0.0;
  double tB = 0.0;
  // With one role, B and tB stay 0.
  if (!role(first, A, tA) || (roles == 2 && !role(first + 1, B, tB))) return false;
  // R is passed as 0, since a forward row computes R rather than reading it.
  out = rules::Computed(row, A, B, 0.0);
  if (terms) *terms = rules::ComputedTerms(row, A, B, 0.0, tA, tB, 0.0, out);
  return true;
}

bool Operator::ForwardValue(int32_t replaced, double number, double& out, double* terms) const {
  // The replaced role's terms come in through `terms`.
  const double replacedTerms = terms ? *terms : 0.0;
  return Forward(
      [&](int32_t j, double& v, double& t) {
        // Indices here are operand slots, and values shares them, so the replaced slot takes the
        // given number and every other slot needs a numeric value.
        if (j == replaced) {
          v = number;
          t = replacedTerms;
          return true;
        }
        if (j >= static_cast<int32_t>(values.size()) || !values[j] ||
            !values[j]->HasNumberValue(true))
          return false;
        v = values[j]->numberval;
        t = values[j]->terms;
        return true;
      },
      out, terms);
}

bool Operator::ForwardValue(const RoleReader& role, double& out, double* terms) const {
  return Forward(role, out, terms);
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
    // With two roles atan is tested as atan2; with one role it is tested as plain arctangent.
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
  // The result sits in the slot just after the roles: for "a+b" first is 0, roles is 2, and R is
  // read from slot 2.
  const Value* r = rule == kRuleEqual ? nullptr : role(roles);
  if (!a || (roles == 2 && !b) || (rule != kRuleEqual && !r)) return false;
  const double A = a->numberval;
  const double B = b ? b->numberval : 0.0;
  const double R = r ? r->numberval : 0.0;
  const double tR = r ? r->terms : 0.0;
  double x = 0.0;
  double y = 0.0;
  // The row gives the relation's two sides, x and y, and then the sizes of the terms each was
  // computed from.
  rules::Compared(row, A, B, R, x, y);
  double tx = 0.0;
  double ty = 0.0;
  rules::ComparedTerms(row, A, B, R, x, y, a->terms, b ? b->terms : 0.0, tR, tx, ty);
  const double d = x - y;
  // When the rules report a negative root for R, the relation does not count as holding.
  if (rules::NegativeRoot(row, R, tR)) return false;
  // The allowance scales with the terms: units 4 and tx + ty = 10 allow |d| up to 4 × 2.2e-16 ×
  // 10, about 8.9e-15.
  return std::fabs(d) <= units * std::numeric_limits<double>::epsilon() * (tx + ty);
}

void Operator::RefuseResult(Value& value) {
  // A NaN means the rule has no real answer; any other non-finite number is an overflow.
  Refuse(value, std::isnan(value.numberval) ? kNoRealSolution : kTooLarge);
}

void Operator::Refuse(Value& value, const char* message) {
  errorMessage = message;
  value.SetUndefined();
}

bool Operator::Searching(const EquationSet& set) {
  // A positive evaluationDepth means the pass is a sample inside an integral or derivative.
  return set.Pass().evaluationDepth > 0 || TrialUnderWay(set);
}

bool Operator::TrialUnderWay(const EquationSet& set) {
  if (!set.variables) return false;
  for (int32_t i = 0; i < set.variables->nvariables; ++i) {
    const Value& value = *set.variables->variables[i]->value;
    // Only input-tagged variables with a range or guess count, since a trial point is given to
    // them.
    if ((value.hasRange || value.hasGuess) && value.tag.Is(kInputTag)) return true;
  }
  return false;
}

bool Operator::PreferredPoint(int32_t role, double& point) const {
  // `role` must index both operands and values.
  return Estimate(operands[role].get(), values[role].get(), 0, point);
}

bool Operator::Estimate(const Operand* operand, const Value* value, int32_t depth,
                        double& estimate) {
  // A known number wins, then the middle of the range, then the guess: a range from 2 to 6 gives
  // 4.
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
  // kMaxEstimateDepth bounds the recursion down the tree.
  if (depth > kMaxEstimateDepth || !operand || !operand->kind.Is(kOperatorKind) ||
      !operand->operatorval) {
    return false;
  }
  const Operator& node = *operand->operatorval;
  const int8_t rule = node.rule_ >= 0 ? node.rule_ : node.ClassifyRule();
  // A group hands its operand's value on (the set registers no node for it).
  if (rule == kRuleGroup) return Estimate(node.operands[0].get(), value, depth + 1, estimate);
  // A call's arguments start after its name slot.
  const int32_t s = TextEquals(node.operator_, "(") ? 1 : 0;
  const int32_t k = node.noperands - s;
  // The node must be registered: values needs a result slot beyond the operands.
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
  // Each operand is estimated recursively, from its own value first and otherwise from the
  // expression below it.
  if (!Estimate(node.operands[s].get(), node.values[s].get(), depth + 1, a)) return false;
  if (twoOperands &&
      !Estimate(node.operands[s + 1].get(), node.values[s + 1].get(), depth + 1, b)) {
    return false;
  }
  // R is passed as 0, since the forward row computes it.
  estimate = rules::Computed(row, a, b, 0.0);
  return true;
}

bool Operator::IsOverdetermined(double a, double b, bool numeric, double ta, double tb) {
  // In structural mode every test counts as a disagreement, without comparing numbers.
  if (!numeric) return true;
  double d = 0.0;
  const bool disagree =
      rules::TestDisagrees(rules::Row::kEqualTest, a, b, 0.0, ta, tb, 0.0, tolerance, d);
  // The residual a - b is kept in errorValue whenever the node has one.
  if (errorValue) errorValue->numberval = d;
  return disagree;
}

void Operator::copyFrom(const Operator& source) {
  errorMessage = source.errorMessage;
  operator_ = source.operator_;
  overdetermined = source.overdetermined;
  tolerance = source.tolerance;
  triggered = source.triggered;
  // The residual is deep-copied, so the copy's error does not write into the source's.
  errorValue = source.errorValue ? source.errorValue->copy() : nullptr;
  // A negative count is treated as no operands.
  const int32_t count = std::max<int32_t>(source.noperands, 0);
  operands.assign(static_cast<size_t>(count), nullptr);
  values.assign(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    if (i < static_cast<int32_t>(source.operands.size())) operands[i] = source.operands[i];
    if (i < static_cast<int32_t>(source.values.size())) values[i] = source.values[i];
  }
  noperands = source.noperands;
  nesting_ = source.nesting_;
  // The call registration is duplicated, so each node owns its own CallInfo.
  call_ = source.call_ ? std::make_unique<CallInfo>(*source.call_) : nullptr;
  // Reset so that the copy classifies itself again on first use.
  rule_ = -1;
}

std::shared_ptr<Operator> Operator::copy() const {
  // Allocated from the shared pool, like other nodes.
  auto duplicate = MakeShared<Operator>();
  duplicate->copyFrom(*this);
  return duplicate;
}

}  // namespace tamrix

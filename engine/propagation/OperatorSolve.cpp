// The rule of one node: Operator::Solve.
#include "engine/expressions/Operator.h"

#include <exception>

#include "engine/expressions/OperatorRules.h"
#include "engine/expressions/Rules.h"
#include "engine/expressions/SolveContext.h"
#include "engine/expressions/Trace.h"
#include "engine/propagation/Recording.h"
#include "platform/core/Text.h"

namespace tamrix {

using namespace operator_rules;

// One application of a node's rule: the roles, read once, and the rows that
// fire with what they write. Every step is inlined into Operator::Solve,
// which runs for every node of every pass.
class Operator::Firing {
 public:
  [[gnu::always_inline]] Firing(Operator& node, bool numeric, SolveContext& set)
      : node_(node), numeric_(numeric), set_(set) {
    // The roles: A and B (the first two operands from slot s) and the
    // result R.
    const int32_t s = node.firstRole_;
    k_ = node.noperands - s;
    if (k_ == 1) {
      pa_ = Slot(s);
      pr_ = Slot(s + 1);
    } else if (k_ == 2) {
      pa_ = Slot(s);
      pb_ = Slot(s + 1);
      pr_ = Slot(s + 2);
    }
    aKnown_ = pa_ && pa_->HasNumberValue(numeric);
    bKnown_ = pb_ && pb_->HasNumberValue(numeric);
    rKnown_ = pr_ && pr_->HasNumberValue(numeric);
    A_ = pa_ ? pa_->numberval : 0.0;
    B_ = pb_ ? pb_->numberval : 0.0;
    R_ = pr_ ? pr_->numberval : 0.0;
    sA_ = pa_ ? pa_->scale : 0.0;
    sB_ = pb_ ? pb_->scale : 0.0;
    sR_ = pr_ ? pr_->scale : 0.0;
    recording_ = numeric ? set.Pass().recording : nullptr;
    trace_ = numeric && set.Pass().evaluationDepth == 0 ? set.Pass().trace : nullptr;
  }

  // Applies `rule`; a failure inside it becomes an error value and marks
  // the node triggered.
  [[gnu::always_inline]] void Apply(Rule rule) {
    try {
      Rows(rule);
      if (fired_ && !intoLiteral_) node_.triggered = true;
    } catch (const std::exception&) {
      if (recording_) recording_->Refuse();
      if (target_ && failureText_) {
        target_->SetErrorValue(failureText_);
        node_.errorMessage = failureText_;
      }
      node_.triggered = true;
    }
  }

 private:
  using Row = rules::Row;

  [[gnu::always_inline]] Value* Slot(int32_t i) const {
    const auto slots = static_cast<uint32_t>(node_.values.size());
    return static_cast<uint32_t>(i) < slots ? node_.values.data()[i].get() : nullptr;
  }

  [[gnu::always_inline]] void Rows(Rule rule) {
    switch (rule) {
      case kRuleEqual: Equal(); break;
      case kRuleGroup: OneToOne(Row::kGroupTest, Row::kGroupA, Row::kGroupR); break;
      case kRulePlus: Sum(Row::kPlusTest, Row::kPlusB, Row::kPlusA, Row::kPlusR); break;
      case kRuleNegate: OneToOne(Row::kNegateTest, Row::kNegateA, Row::kNegateR); break;
      case kRuleMinus: Sum(Row::kMinusTest, Row::kMinusB, Row::kMinusA, Row::kMinusR); break;
      case kRuleTimes: Times(); break;
      case kRuleDivide: Divide(); break;
      case kRulePower: Power(); break;
      case kRuleSin: OneToOne(Row::kSinTest, Row::kSinA, Row::kSinR); break;
      case kRuleCos: OneToOne(Row::kCosTest, Row::kCosA, Row::kCosR); break;
      case kRuleExp: Exp(); break;
      // Both name the natural logarithm.
      case kRuleLn: Log(Row::kLnTest, Row::kLnR, Row::kLnA); break;
      case kRuleLog: Log(Row::kLogTest, Row::kLogR, Row::kLogA); break;
      case kRuleSqrt: Sqrt(); break;
      case kRuleAtan: Atan(); break;
      case kRuleIntegral:
      case kRuleDerivative:
        if (recording_) recording_->Refuse();
        fired_ = node_.SolveCall(rule == kRuleIntegral, numeric_, set_, aKnown_, bKnown_, rKnown_,
                                 A_, B_, R_);
        break;
      case kRuleUnknownFunction: UnknownFunction(); break;
      case kRuleNone: fired_ = false; break;
    }
  }

  // The overdetermination test of a row whose roles are all known.
  [[gnu::always_inline]] void Test(Row row) {
    if (!numeric_) {
      node_.overdetermined = true;
    } else {
      double d = 0.0;
      double scale = 0.0;
      Value* residual = node_.errorValue.get();
      node_.overdetermined =
          rules::TestDisagrees(row, A_, B_, R_, sA_, sB_, sR_, node_.tolerance, d, &scale);
      if (residual) {
        residual->numberval = d;
        residual->scale = scale;
      }
    }
    if (recording_)
      recording_->Test(row, pa_, pb_, pr_, node_.errorValue.get(), node_.overdetermined);
    if (trace_) [[unlikely]]
      trace_->Test(row, pa_, pb_, pr_, set_.Pass().visitingNode);
  }

  // Writes what a computing row gives its role. In a numeric pass, a row
  // with several answers takes the one nearest the point its role prefers
  // (PreferredPoint), and a number is kept only when it is finite, gives
  // back through the rule what it was computed from and lies in its value's
  // range, if it has one: otherwise the value is left undetermined and the
  // node says why.
  [[gnu::always_inline]] void Put(Row row, Value* value) {
    if (numeric_ && value && value->tag.Is(kConstantTag)) [[unlikely]] {
      // A row would have written into a literal of the equation (a text is
      // no number): the literal keeps what it is and the node waits.
      if (recording_) recording_->Refuse();
      intoLiteral_ = true;
      return;
    }
    double number;
    // The choice among several answers depends on more than the roles' numbers.
    bool chosen = false;
    if (numeric_ && rules::MayHaveSeveralAnswers(row)) [[unlikely]] {
      // Whether there is a point at all depends only on which values are
      // known and which carry guesses or ranges, never on their numbers (a
      // replay of the pass must know it makes no choice of its own).
      double point = 0.0;
      const bool preferred = node_.PreferredPoint(node_.firstRole_, point);
      chosen = preferred &&
               (row != Row::kPowerA || rules::IsEvenInteger(B_) || !pb_->tag.Is(kConstantTag));
      number =
          preferred ? rules::Nearest(row, A_, B_, R_, point) : rules::Computed(row, A_, B_, R_);
    } else {
      number = rules::Computed(row, A_, B_, R_);
    }
    // A traced pass goes on from the Double nearest the number worked out
    // in quadruple precision.
    if (trace_) [[unlikely]]
      number = trace_->Shadow(row, pa_, pb_, pr_, value, number);
    Need(value).SetNumberOutput(number);
    if (numeric_) Judge(row, *value, number, chosen);
  }

  // Put's checks of the number written in a numeric pass.
  [[gnu::always_inline]] void Judge(Row row, Value& value, double number, bool chosen) {
    value.scale = rules::ComputedScale(row, A_, B_, R_, sA_, sB_, sR_, number);
    const rules::Verdict verdict = rules::Judge(row, A_, B_, R_, number);
    const bool kept = verdict == rules::Verdict::kKept;
    const bool ranged = value.hasRange;
    if (recording_) {
      if (kept && !chosen && !ranged) recording_->Put(row, pa_, pb_, pr_, &value, number);
      else recording_->Refuse();
    }
    if (trace_ && !kept) [[unlikely]]
      NoteDecision();
    switch (verdict) {
      case rules::Verdict::kKept: break;
      case rules::Verdict::kNoRealSolution: node_.Refuse(value, kNoRealSolution); return;
      case rules::Verdict::kTooLarge: node_.Refuse(value, kTooLarge); return;
      case rules::Verdict::kTooSmall:
        // On the way to an answer (a solver's trial point, a sample of an
        // integral) a number below the smallest normal one is taken as it
        // is: it is usually a term too small to count. An answer whose
        // value underflows says so.
        if (!Searching(set_)) node_.Refuse(value, kTooSmall);
        return;
    }
    if (ranged && !value.InRange(number) && !TrialUnderWay(set_)) [[unlikely]] {
      node_.Refuse(value, kNoSolutionInRange);
    } else if (trace_) [[unlikely]] {
      trace_->Put(row, pa_, pb_, pr_, &value, number, set_.Pass().visitingNode);
    }
  }

  // A traced pass notes a rule that decided by its roles' numbers that a
  // role has no number.
  [[gnu::cold]] void NoteDecision() { trace_->Decision(pa_, pb_, pr_, set_.Pass().visitingNode); }

  [[gnu::always_inline]] void Fail(Value* value, const char* text, const char* message) {
    if (recording_) recording_->Refuse();
    if (trace_) NoteDecision();
    Need(value).SetErrorValue(text);
    node_.errorMessage = message;
  }

  // Whether a row computes a number here (else its rule puts an error).
  [[gnu::always_inline]] bool Computes(Row row) const {
    return rules::Computes(row, A_, B_, R_, sA_);
  }

  // Whether a numeric pass finds that a row's relation holds whatever its
  // role is (0 times anything is 0): the node then waits, unfired, for
  // other equations to give the role.
  [[gnu::always_inline]] bool HoldsForAny(Row row) {
    if (!numeric_ || !rules::HoldsForAny(row, A_, B_, R_)) [[likely]]
      return false;
    if (recording_) recording_->Refuse();
    if (trace_) NoteDecision();
    return true;
  }

  // A row computing `value` unless it holds for any value there (the node
  // waits) or computes nothing (`text` and `message` say why).
  [[gnu::always_inline]] void Solved(Row row, Value* value, const char* text, const char* message) {
    target_ = value;
    if (HoldsForAny(row)) fired_ = false;
    else if (!Computes(row)) Fail(value, text, message);
    else Put(row, value);
  }

  // The rows of a one-to-one function R = f(A) with inverse A = g(R).
  [[gnu::always_inline]] void OneToOne(Row testRow, Row aRow, Row rRow) {
    if (aKnown_ && rKnown_) Test(testRow);
    else if (aKnown_) Put(rRow, pr_);
    else if (rKnown_) Put(aRow, pa_);
    else fired_ = false;
  }

  [[gnu::always_inline]] void Equal() {
    if (aKnown_ && bKnown_) Test(Row::kEqualTest);
    else if (aKnown_) Put(Row::kEqualB, pb_);
    else if (bKnown_) Put(Row::kEqualA, pa_);
    else fired_ = false;
  }

  // A sum or a difference: R = A + B, R = A - B.
  [[gnu::always_inline]] void Sum(Row testRow, Row bRow, Row aRow, Row rRow) {
    if (aKnown_ && bKnown_ && rKnown_) Test(testRow);
    else if (aKnown_ && rKnown_) Put(bRow, pb_);
    else if (bKnown_ && rKnown_) Put(aRow, pa_);
    else if (aKnown_ && bKnown_) Put(rRow, pr_);
    else fired_ = false;
  }

  [[gnu::always_inline]] void Times() {
    failureText_ = kDivisionByZero;
    if (aKnown_ && bKnown_ && rKnown_) Test(Row::kTimesTest);
    else if (aKnown_ && rKnown_) Solved(Row::kTimesB, pb_, kDivisionByZero, kDivisionByZero);
    else if (bKnown_ && rKnown_) Solved(Row::kTimesA, pa_, kDivisionByZero, kDivisionByZero);
    else if (aKnown_ && bKnown_) Put(Row::kTimesR, pr_);
    else fired_ = false;
  }

  [[gnu::always_inline]] void Divide() {
    failureText_ = kDivisionByZero;
    if (aKnown_ && bKnown_ && rKnown_) {
      target_ = pr_;
      Test(Row::kDivideTest);
    } else if (aKnown_ && rKnown_) {
      Solved(Row::kDivideB, pb_, kDivisionByZero, kDivisionByZero);
    } else if (bKnown_ && rKnown_) {
      Solved(Row::kDivideA, pa_, kDivisionByZero, kDivisionByZero);
    } else if (aKnown_ && bKnown_) {
      Solved(Row::kDivideR, pr_, kDivisionByZero, kDivisionByZero);
    } else {
      fired_ = false;
    }
  }

  [[gnu::always_inline]] void Power() {
    failureText_ = kPowerError;
    if (aKnown_ && bKnown_ && rKnown_) {
      target_ = pr_;
      Test(Row::kPowerTest);
    } else if (bKnown_ && rKnown_) {
      Solved(Row::kPowerA, pa_, kPowerError, kLogMessage);
    } else if (aKnown_ && rKnown_) {
      Solved(Row::kPowerB, pb_, kPowerError, kLogMessage);
    } else if (aKnown_ && bKnown_) {
      target_ = pr_;
      Put(Row::kPowerR, pr_);
    } else {
      fired_ = false;
    }
  }

  [[gnu::always_inline]] void Exp() {
    if (aKnown_ && rKnown_) Test(Row::kExpTest);
    else if (aKnown_) Put(Row::kExpR, pr_);
    else if (rKnown_ && !Computes(Row::kExpA)) Fail(pa_, kLogOfZero, kLogMessage);
    else if (rKnown_) Put(Row::kExpA, pa_);
    else fired_ = false;
  }

  [[gnu::always_inline]] void Log(Row testRow, Row rRow, Row aRow) {
    if (aKnown_ && rKnown_) Test(testRow);
    else if (aKnown_ && !Computes(rRow)) Fail(pr_, kLogOfZero, kLogMessage);
    else if (aKnown_) Put(rRow, pr_);
    else if (rKnown_) Put(aRow, pa_);
    else fired_ = false;
  }

  [[gnu::always_inline]] void Sqrt() {
    if (aKnown_ && rKnown_) {
      Test(Row::kSqrtTest);
    } else if (aKnown_) {
      // A negative operand within its rounding of zero is rounding noise.
      if (Computes(Row::kSqrtZero)) Put(Row::kSqrtZero, pr_);
      else if (!Computes(Row::kSqrtRoot)) Fail(pr_, kNegativeRoot, kNegativeRoot);
      else Put(Row::kSqrtRoot, pr_);
    } else if (rKnown_) {
      Put(Row::kSqrtA, pa_);
    } else {
      fired_ = false;
    }
  }

  [[gnu::always_inline]] void Atan() {
    failureText_ = kArctangentError;
    if (k_ == 1) {
      // The arctangent of one argument.
      OneToOne(Row::kArctanTest, Row::kArctanA, Row::kArctanR);
    } else if (aKnown_ && bKnown_ && rKnown_) {
      Test(Row::kAtanTest);
    } else if (aKnown_ && rKnown_) {
      target_ = pb_;
      Put(Row::kAtanB, pb_);
    } else if (bKnown_ && rKnown_) {
      target_ = pa_;
      Put(Row::kAtanA, pa_);
    } else if (aKnown_ && bKnown_) {
      Put(Row::kAtanR, pr_);
    } else {
      fired_ = false;
    }
  }

  [[gnu::always_inline]] void UnknownFunction() {
    fired_ = aKnown_ || bKnown_;
    if (fired_) node_.triggered = true;
    const OperandArray& args = node_.operands;
    const std::string text =
        "Unknown function " + (args.empty() || !args[0] ? std::string() : args[0]->stringval);
    Fail(pr_, text.c_str(), text.c_str());
  }

  Operator& node_;
  const bool numeric_;
  SolveContext& set_;
  int32_t k_ = 0;
  Value* pa_ = nullptr;
  Value* pb_ = nullptr;
  Value* pr_ = nullptr;
  bool aKnown_ = false;
  bool bKnown_ = false;
  bool rKnown_ = false;
  double A_ = 0.0;
  double B_ = 0.0;
  double R_ = 0.0;
  // The sizes each number was made from.
  double sA_ = 0.0;
  double sB_ = 0.0;
  double sR_ = 0.0;
  // A numeric pass being recorded for replay notes every row that fires,
  // and one being traced every row that fires and keeps its number.
  Recording* recording_ = nullptr;
  Trace* trace_ = nullptr;
  // What a caught failure writes, and where.
  const char* failureText_ = nullptr;
  Value* target_ = nullptr;
  // Set when a row would have written into a literal of the equation.
  bool intoLiteral_ = false;
  // Fires the node (every row that holds does).
  bool fired_ = true;
};

bool Operator::Searching(const SolveContext& set) {
  return set.Pass().evaluationDepth > 0 || TrialUnderWay(set);
}

bool Operator::TrialUnderWay(const SolveContext& set) {
  if (!set.nodes.variables) return false;
  for (int32_t i = 0; i < set.nodes.variables->nvariables; ++i) {
    const Value& value = *set.nodes.variables->variables[i]->value;
    if ((value.hasRange || value.hasGuess) && value.tag.Is(kInputTag)) return true;
  }
  return false;
}

void Operator::Solve(bool numeric, SolveContext& set) {
  if (triggered) return;
  if (rule_ < 0) Classify();
  const auto rule = static_cast<Rule>(rule_);
  if (rule == kRuleNone) return;
  Firing firing(*this, numeric, set);
  firing.Apply(rule);
}

}  // namespace tamrix

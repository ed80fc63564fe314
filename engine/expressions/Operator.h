#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/expressions/Operand.h"
#include "engine/expressions/SmallArray.h"
#include "engine/expressions/Value.h"
#include "platform/core/Pool.h"

namespace tamrix {

// The short arrays of an operator node, held inside the node.
using OperandArray = SmallArray<OperandPtr, 3>;
using ValueArray = SmallArray<ValuePtr, 3>;

class EquationSet;
class TriggerState;

// The error of a variable whose only answers lie outside the range given.
inline constexpr char kNoSolutionInRange[] = "No solution lies in the range given";

// An inner node of an expression tree: an operator text ("=", "+", "u-",
// "(" for a function call, ...), its operands, and once the equation set has
// registered it one Value per operand plus one for its result. Operator nodes
// are the unit of constraint propagation: Solve applies the node's local rule
// once, computing the one unknown among its values or testing that the known
// ones agree.
class Operator {
 public:
  // Every field has its initialiser; a user-provided constructor keeps
  // make_shared from clearing the whole node before running them.
  Operator() {}

  TextCode operator_;
  OperandArray operands = OperandArray(3);
  int32_t noperands = 0;

 private:
  // Beside noperands, where the node would otherwise have padding (the node
  // is kept to four cache lines):
  // Which rule the operator text (and function name) selects, and the slot
  // of its first role; worked out on the first Solve and kept, since a
  // node's text never changes after parsing.
  int8_t rule_ = -1;
  int8_t firstRole_ = 0;
  // For an integral or derivative call, the number of such calls whose
  // bodies hold it, itself included (at most 127): 1 for a call on its own.
  int8_t nesting_ = 0;
  // Set by Solve when such a call was ready to be evaluated but the driver
  // holds evaluations back until its passes have settled.
  bool deferred_ = false;

 public:
  ValueArray values = ValueArray(3);
  bool triggered = false;
  bool overdetermined = false;
  double tolerance = 1e-6;
  ValuePtr errorValue;
  TextCode errorMessage;

  // Operations in slot order.
  std::string ToString() const;
  // Applies the node's rule once, in numeric (true) or structural (false)
  // mode. Does nothing on a triggered node. Never throws: a failure inside a
  // rule becomes an error value and/or marks the node triggered.
  void Solve(bool numeric, EquationSet& set);
  // What the node's rule computes forward (its result from its operands),
  // with operand `replaced` (an index into operands; -1 for none) taken as
  // `number` and the others as their values hold them: false when a role
  // has no number or the rule computes nothing forward (a call of an
  // integral, a derivative or an unknown function).
  // With `terms` given, it holds the size of the replaced role's terms
  // coming in, and of the result's going out.
  bool ForwardValue(int32_t replaced, double number, double& out, double* terms = nullptr) const;
  // The same, each role's number and terms read by `role` (given the
  // operand's index; false when it has no number).
  using RoleReader = std::function<bool(int32_t, double&, double&)>;
  bool ForwardValue(const RoleReader& role, double& out, double* terms = nullptr) const;
  // Whether the node is an equation's equal sign.
  bool IsEqualSign() const;
  // Whether the relation of this node holds among its roles' numbers as
  // they stand, to `units` units of rounding of the terms they were
  // computed from (whichever of them the node computed or tested). False
  // when a role has no number, or for an integral, a derivative or an
  // unknown function, whose relation is not a rule's.
  bool HoldsToRounding(double units) const;

 protected:
  // ForwardValue with each role read by `role`.
  template <typename Reader>
  bool Forward(const Reader& role, double& out, double* terms) const;
  // The overdetermination test of a rule: stores a - b in the residual
  // (errorValue) and answers whether a and b disagree beyond `tolerance`
  // relative to their size, and beyond the rounding of the terms they were
  // computed from (of sizes `ta` and `tb`). Structural mode answers true
  // without looking.
  bool IsOverdetermined(double a, double b, bool numeric, double ta, double tb);
  // A rule wrote a number that is not a finite one into `value`, one of its
  // roles: a NaN (the rule has no real answer) or an infinity (an overflow)
  // is the node's error and the value is made undefined again. Structural
  // passes never ask.
  [[gnu::cold]] void RefuseResult(Value& value);
  // Leaves `value` undetermined, with `message` as the node's error.
  [[gnu::cold]] void Refuse(Value& value, const char* message);
  // Whether a solver is trying numbers: some guessed or ranged variable
  // holds a number given to it as a trial point (Newton's and bisection's
  // trials give them so; outside them such a variable is undefined or
  // computed). What a pass computes then is a step of the search, which may
  // leave a range, not an answer.
  static bool TrialUnderWay(const EquationSet& set);
  // Whether a pass on `set` is a step of a search rather than an answer: a
  // solver's trial (TrialUnderWay) or a sample of an integral or derivative.
  static bool Searching(const EquationSet& set);
  // The point near which the role in slot `role` should take its number
  // where the rule has several answers: the middle of its value's range,
  // else its guess; for a value computed by the expression below the node,
  // that expression's number at the numbers, guesses and range middles of
  // what it reads (an inverse chosen there then gives the variable the
  // answer nearest its own guess). False when there is none: some value
  // the expression reads has neither. The point itself may be a NaN (the
  // expression has no real number there).
  bool PreferredPoint(int32_t role, double& point) const;
  // The number of the expression `operand` (whose value is `value`) at the
  // numbers, guesses and range middles it reads, as PreferredPoint says.
  static bool Estimate(const Operand* operand, const Value* value, int32_t depth, double& estimate);
  // Evaluates integral(body, variable, lower, upper) by re-solving the set at
  // sample points (adaptive Gauss-Kronrod, to a relative error of about
  // 1e-10: in at most `integrationSteps` pieces, else with extrapolation at
  // singular ends in at most 40 times as many). True: the value is
  // determined (in `result`, or as an error text in `failure`, also when it
  // could not be computed that accurately); false: it is not (the body is
  // not determined by the bound variable, at least not yet, or the user
  // cancelled), unless a limit stopped it (the text in `failure`).
  // With `terms` given, the size of the terms of the result goes there: at
  // least what makes its rounding (Value::terms) cover the estimate of its
  // error.
  bool DoIntegral(const ValuePtr& body, const ValuePtr& variable, double lower, double upper,
                  double& result, bool numeric, EquationSet& set, std::string& failure,
                  double* terms = nullptr);

 public:
  // Makes this node a shallow copy of `source`: operands and operand values
  // are shared, the residual is copied, the result slot is not carried over.
  void copyFrom(const Operator& source);
  std::shared_ptr<Operator> copy() const;
  // For an integral or derivative call, the relative accuracy its value is
  // computed to (0 for any other node): a derivative's agreement between
  // estimates, an integral's error bound (or that of a derivative inside).
  double CallAccuracy(const EquationSet& set) const;
  // The size of the terms of an integral's or derivative's `result` whose
  // estimated error is `error`: the rounding of terms that size covers it.
  static double ApproximationTerms(double result, double error);
  // True when every value the body of this integral or derivative call
  // reads from outside it is known in the given mode (always true for any
  // other node): the body cannot have a value before, and the call's value
  // cannot change while they keep theirs.
  bool BodyInputsKnown(bool numeric) const {
    if (!call_) return true;
    for (const ValuePtr& value : call_->freeValues) {
      if (!value->HasNumberValue(numeric)) return false;
    }
    return true;
  }

 protected:
  // Evaluates derivative(body, variable, point) by central differences over
  // halving steps, extrapolated to a step of zero; answers as DoIntegral.
  bool DoDerivative(const ValuePtr& body, const ValuePtr& variable, double point, double& result,
                    bool numeric, EquationSet& set, std::string& failure, double* terms = nullptr);

 public:
  // What the propagation driver and the equation set's parse ask of a node
  // and tell it.
  // Works out which rule the node's text selects, once (Classified after).
  void Classify();
  bool Classified() const { return rule_ >= 0; }
  // True for the rules that read nothing but their operand and result
  // values: while none of those is written, visiting the node again gives
  // the same answer.
  // (The rules from "=" to "atan"; see ClassifyRule.)
  bool ReadsOnlyItsValues() const { return rule_ >= 1 && rule_ <= 15; }
  // Whether a visit in propagation call `call` fired nothing, with none of
  // the node's values written since (NoteQuiet records such a visit, at
  // write stamp `stamp`).
  bool QuietSince(uint64_t call) const {
    if (quietCall_ != call) return false;
    const int32_t last = std::min<int32_t>(noperands, static_cast<int32_t>(values.size()) - 1);
    const ValuePtr* held = values.data();
    for (int32_t j = 0; j <= last; ++j) {
      const Value* value = held[j].get();
      if (value && value->WriteStamp() > quietStamp_) return false;
    }
    return true;
  }
  void NoteQuiet(uint64_t call, uint64_t stamp) {
    quietCall_ = call;
    quietStamp_ = stamp;
  }
  // Whether Solve held back an integral or derivative call ready to be
  // evaluated (see the set's holdEvaluations); asking clears it.
  bool TakeDeferred() { return std::exchange(deferred_, false); }
  // What the driver knows of an integral or derivative call whose body was
  // registered.
  struct CallInfo {
    // The values its body reads from outside it: variables, and the bound
    // variables of calls around it. The body cannot have a value before
    // these have; the call's value cannot change while they keep theirs.
    std::vector<ValuePtr> freeValues;
    // Its body's nodes are operations[bodyFirst] to operations[self - 1]
    // (a body is registered just before its call).
    int32_t bodyFirst = 0;
    int32_t self = 0;
    // The calls in the longest chain of bodies from this one down, itself
    // included: 1 for a call without calls in its body.
    int32_t height = 1;
    // The propagation call that last listed it as waiting.
    uint64_t waitingCall = 0;
  };
  // The call's registration (null for any other node); MakeCall gives it
  // one, at `nesting` calls deep (see nesting_).
  CallInfo* Call() { return call_.get(); }
  const CallInfo* Call() const { return call_.get(); }
  CallInfo& MakeCall() {
    call_ = std::make_unique<CallInfo>();
    return *call_;
  }
  void SetNesting(int32_t nesting) {
    nesting_ = static_cast<int8_t>(std::min<int32_t>(nesting, 127));
  }
  // Lists a held-back call as waiting in propagation call `call`: false
  // when it is listed there already.
  bool ListWaiting(uint64_t call) {
    if (call_->waitingCall == call) return false;
    call_->waitingCall = call;
    return true;
  }

 private:
  class Evaluation;
  class Firing;
  class DerivativeSearch;
  // The rule of an integral or derivative call (Solve's row for it, with
  // the roles it found): true when it fired.
  bool SolveCall(bool isIntegral, bool numeric, EquationSet& set, bool aKnown, bool bKnown,
                 bool rKnown, double A, double B, double R);
  // The steps both evaluations share: the snapshot and the pass with the
  // bound variable at `point`. True when sampling is to go on; otherwise
  // the evaluation's answer is in `answer` (and `failure`).
  bool TrialPass(const ValuePtr& body, const ValuePtr& variable, double point, bool numeric,
                 EquationSet& set, TriggerState& state, Evaluation& evaluation,
                 const char* failurePrefix, std::string& failure, bool& answer);
  // One sample: the set restored, the variable at x, a pass. Stopped: a
  // cancel or a limit ends the evaluation; failed: the body has no number.
  enum class SampleOutcome { kTaken, kStopped, kFailed };
  SampleOutcome Sample(const ValuePtr& body, const ValuePtr& variable, double x, int32_t index,
                       EquationSet& set, TriggerState& state, Evaluation& evaluation);
  // Set by the driver when a visit fired nothing: the propagation call and
  // the write stamp of that visit.
  uint64_t quietCall_ = 0;
  uint64_t quietStamp_ = 0;

  int8_t ClassifyRule() const;
  // The agreement between estimates a derivative call asks for: the
  // tolerance of the settings, widened for each level of calls in its body.
  double DerivativeAgreement(const EquationSet& set) const;

  std::unique_ptr<CallInfo> call_;
};

using OperatorPtr = std::shared_ptr<Operator>;

}  // namespace tamrix

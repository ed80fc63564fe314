#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/expressions/Rules.h"
#include "engine/expressions/Value.h"

namespace tamrix {

// The rule applications of one numeric propagation pass from the top, in
// the order it made them, with the values each read and wrote: what the
// check of a solve's digits (DigitCheck) computes again in quadruple
// precision. Rows that left no number (an error, a number refused) are
// not noted: nothing after them read what they would have written. The
// pass goes on from the Double nearest each number worked out in
// quadruple precision (Shadow), so that what it decides by a number's
// value (a divisor is 0, an operand lies outside a function's domain, a
// number underflows) it decides by that number's true value as far as a
// Double can tell.
class Trace {
 public:
  enum class Kind : uint8_t {
    kPut,        // a computing row kept the number it gave `out`
    kTest,       // a test row compared its roles
    kGiven,      // an integral or derivative gave `out` its value
    kGivenTest,  // an integral or derivative was compared with `r`
    kDecision,   // a rule decided by its roles' numbers that a role has none
  };
  struct Step {
    rules::Row row;
    Kind kind;
    // Role slots (-1 for a role the node lacks) and the slot written (-1
    // for a test).
    int32_t a;
    int32_t b;
    int32_t r;
    int32_t out;
    // The node's index in the set.
    int32_t node;
    // The number the pass computed (for a test of an integral or a
    // derivative, the call's value) and, for an integral or derivative,
    // the estimate of its error.
    double number;
    double error;
  };

  // Forgets what was noted (but the corrections).
  void Clear();
  // The number a computing row gives `out` when its roles are worked out
  // in quadruple precision, as a Double (the row's Double `number`, where
  // it has several answers the one chosen, where that gives none), or its
  // correction; Put then notes it.
  double Shadow(rules::Row row, Value* a, Value* b, Value* r, const Value* out, double number);
  // A rule decided by its roles' numbers that a role has no number (an
  // error, a number refused, a relation that holds for any number).
  void Decision(Value* a, Value* b, Value* r, int32_t node);
  bool Decided() const { return decided_; }
  // Numbers that more bits than a Quad's found otherwise, by value: the
  // next traced pass takes them as they are (where a Quad's rounding made
  // a number 0, what is decided by it is decided by what it is).
  using Corrections = std::unordered_map<const Value*, Quad>;
  Corrections& CorrectionsToMake() { return corrections_; }
  const Quad* Correction(const Value* value) const {
    const auto found = corrections_.find(value);
    return found == corrections_.end() ? nullptr : &found->second;
  }
  void Put(rules::Row row, Value* a, Value* b, Value* r, Value* out, double number, int32_t node);
  void Test(rules::Row row, Value* a, Value* b, Value* r, int32_t node);
  void Given(Value* out, double number, double error, int32_t node);
  void GivenTest(Value* r, double number, double error, int32_t node);

  const std::vector<Step>& Steps() const { return steps_; }
  // The values by slot, and the slot of a value (-1 for one not seen).
  const std::vector<Value*>& Values() const { return values_; }
  int32_t Find(const Value* value) const;
  // The numbers by slot in quadruple precision: a given one as typed, one
  // the pass computed as its Shadow worked it out.
  const std::vector<Quad>& Numbers() const { return numbers_; }

 private:
  int32_t SlotOf(Value* value);
  Quad Role(Value* value);
  std::vector<Step> steps_;
  std::vector<Value*> values_;
  // Per slot, its number in quadruple precision; the last Shadow's.
  std::vector<Quad> numbers_;
  Quad shadow_ = 0;
  bool decided_ = false;
  Corrections corrections_;
};

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <vector>

#include "engine/expressions/Rules.h"
#include "engine/expressions/Value.h"

namespace tamrix {

class SolveContext;

// A numeric propagation pass recorded as the rule applications it made, in
// the order it made them, over a flat array of numbers (one slot per value
// the pass read or wrote), so that the Newton solver can have the pass made
// again at other values of its unknowns without running propagation: a
// replay reads the numbers the recorded rows read and computes what they
// computed, with the same arithmetic (rules::Computed and the others).
//
// A replay gives exactly the numbers the pass itself would give, or gives
// up: every decision the pass makes by value is checked on the way (a zero
// divisor or another operand outside a row's domain, a number that is not
// finite or does not give back what it was computed from, an
// overdetermination test answering otherwise than when recorded
// where that could change the order in which the pass goes on). A test's
// answer only decides whether the driver goes on with the test's line at
// once or leaves it for its next pass; when no rule of that line fired
// after the test in the recorded pass, none does either way, and the test
// may answer otherwise (the line and the set are then marked overdetermined
// or not as the pass would mark them). A recorded pass
// that applied any rule whose outcome cannot be replayed (an error value, an
// integral or derivative call, an unknown function, a failure caught inside
// a rule, a choice among several answers made by a preferred point, a write
// into a value with a range) is not replayed at all.
//
// A replay changes none of the set's values but the residuals' readings;
// Commit writes what the last replay computed into the values, so that the
// set is then as the pass would have left it.
class Recording {
 public:
  // Forgets any recorded pass.
  void Clear();
  // Starts recording the numeric pass about to run, which the unknowns
  // enter as inputs (their numbers set already) and whose residuals read
  // as set now until the pass writes them.
  void Begin(SolveContext& set, const std::vector<ValuePtr>& unknowns,
             const std::vector<ValuePtr>& residuals);
  // A computing row fired: it read roles a, b and r (those present) and
  // wrote `number` into `out`, one of them.
  void Put(rules::Row row, Value* a, Value* b, Value* r, Value* out, double number);
  // A test fired: it read a, b and r, wrote its residual into `residual`
  // when there is one, and found the roles to disagree or not.
  void Test(rules::Row row, Value* a, Value* b, Value* r, Value* residual, bool disagree);
  // A rule did something a replay cannot repeat.
  void Refuse() { usable_ = false; }
  // The pass has ended; the set now holds what it computed.
  void End();
  bool Usable() const { return usable_ && !recording_; }

  // Replays the pass with the unknowns at `point`, coordinate `shifted`
  // (when not negative) moved by h, as the solver gives them: true when it
  // did, the residuals then reading what the pass would have written;
  // false when the pass would have gone otherwise (nothing changed then).
  bool Replay(const std::vector<double>& point, int32_t shifted, double h);
  // Writes into the set's values what the last replay computed, if the set
  // does not hold it already.
  void Commit();

  // Passes recorded and replays made, for measurements.
  uint64_t Recorded() const { return recorded_; }
  uint64_t Replayed() const { return replayed_; }

 private:
  struct Step {
    rules::Row row;
    bool test;
    bool disagree;  // a test's outcome when recorded
    bool mayFlip;   // and whether a replay may answer otherwise
    int32_t a;      // role slots, -1 for a role the node lacks
    int32_t b;
    int32_t r;
    int32_t out;   // the slot written: the computed role, or a test's residual (-1: none)
    int32_t flag;  // a test's outcome slot (1 disagree, 0 agree)
    int32_t node;  // the node's index in the set
  };
  int32_t NewSlot(Value* value, double number, double scale);
  // Where a slot's number and the size it was made from (Value::scale) are
  // kept in the arrays of numbers below, side by side.
  static size_t Number(int32_t slot) { return 2 * static_cast<size_t>(slot); }
  static size_t Scale(int32_t slot) { return 2 * static_cast<size_t>(slot) + 1; }
  // basePoint_ from the unknowns' slots of `numbers`.
  void ReadPoint(const std::vector<double>& numbers);
  // The slot of a value, made on first sight with the number it holds.
  int32_t SlotOf(Value* value);
  // Applies steps to `numbers`: false at the first one that would not give
  // what it gave when recorded.
  bool Run(double* numbers, const int32_t* list, size_t count) const;
  bool RunAll(double* numbers) const;
  // The steps that read, directly or not, the slot of unknown j.
  const std::vector<int32_t>& ColumnSteps(int32_t j);
  // Makes column_ the base with unknown j at `input` and its steps applied;
  // false when a step refused (column_ then needs restoring).
  bool ApplyColumn(int32_t j, double input);
  void RestoreColumn();
  void ReadResiduals(const std::vector<double>& numbers) const;
  void WriteBack(const std::vector<double>& numbers) const;

  SolveContext* set_ = nullptr;
  bool recording_ = false;
  bool usable_ = false;
  // The lines of the tests, each once.
  std::vector<int32_t> testLines_;
  mutable std::vector<uint8_t> lineMarks_;
  int32_t unknowns_ = 0;
  double tolerance_ = 0.0;
  std::vector<Step> steps_;
  // Per slot: its value, and its number and scale when the pass started (for
  // a slot the pass reads before writing it: an input or a literal).
  std::vector<Value*> values_;
  std::vector<double> initial_;
  std::vector<int32_t> residualSlots_;
  std::vector<Value*> residuals_;
  std::vector<Value*> unknownValues_;

  // The numbers of the pass at basePoint_ (recorded or replayed), of the
  // pass at a column's point (base_ with one column's steps applied), and a
  // replay under way.
  std::vector<double> base_;
  std::vector<double> basePoint_;
  std::vector<double> column_;
  std::vector<double> trial_;
  bool columnFresh_ = false;  // column_ equals base_ but for columnApplied_
  int32_t columnApplied_ = -1;
  std::vector<std::vector<int32_t>> columnSteps_;
  // Per slot, the unknowns it depends on (bit sets), while listing them.
  std::vector<uint64_t> depends_;
  bool columnsListed_ = false;
  // What the set's values hold: the pass itself, the base or the column.
  enum class Held : uint8_t { kSet, kBase, kColumn };
  Held last_ = Held::kSet;
  // The column of the last replay, when it was one.
  int32_t heldColumn_ = -1;
  double heldInput_ = 0.0;

  uint64_t recorded_ = 0;
  uint64_t replayed_ = 0;
};

}  // namespace tamrix

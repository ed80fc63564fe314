#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/SolveContext.h"
#include "engine/propagation/Propagation.h"

namespace tamrix {

// The working state of an equation set's solves (SolveContext) with the
// operations on it that propagation makes: the resets before a solve, the
// propagation passes and the collection of what they found. The solvers
// and the explanations work through it.
class Propagator : public SolveContext {
 public:
  using SolveContext::SolveContext;

  std::string Propagate(bool numeric, const Value* watch) override;
  // Propagation until nothing fires (Propagate without a watched value).
  std::string Solve(bool numeric) { return Propagate(numeric, nullptr); }
  // Empties the per-line texts (back to the parse errors), makes every
  // computed value undefined and un-fires every operator.
  void ResetTriggers();
  // Clears the cancel flag, every operator's residual and what the solvers
  // noted of why they stopped.
  void ResetErrors();
  // Gathers the operators' messages into the per-line texts; returns them
  // all, each followed by a carriage return.
  std::string ProcessErrors();
  // True when some operator found its equation contradicted.
  bool IsOverdetermined() const;
  // Collects the residuals of the structural pass with `values` given
  // `numbers`: a new residual, claimed under `label`, for each node found
  // overdetermined that no other label claims, in node order (into
  // `residuals`, when there is one).
  void CollectErrorValues(const std::string& label, int32_t n, const std::vector<ValuePtr>& values,
                          const std::vector<double>& numbers, int32_t& count,
                          std::vector<ValuePtr>& residuals);
  // Lets the application run, and answers whether the user cancelled (and
  // then notes it): a large matrix takes a while, and its factorizations
  // ask between pivots.
  bool CancelledBetweenPivots();

  // Every distinct value the operators refer to (the function-name slot of a
  // call excepted), listed once after a parse or a copy.
  const std::vector<Value*>& SlotValues() {
    if (!slotValuesValid_) CollectSlotValues();
    return slotValues_;
  }
  // The nodes changed (a parse or a copy): the list above is made again.
  void NodesChanged() { slotValuesValid_ = false; }

  // Work counters for measurements (see EquationSet::NodeVisits).
  const Propagation& Driver() const { return propagation_; }

  // Counts the solves and explanation searches under way on the set while
  // it lives (they nest: an integral re-solves the set, a search runs
  // propagations). Nothing may parse the set, or copy another set over it,
  // meanwhile: its nodes and values would go from under the work; a debug
  // build asserts it.
  class UnderWay {
   public:
    explicit UnderWay(Propagator& solve) : solve_(solve) { ++solve_.solvesUnderWay_; }
    ~UnderWay() { --solve_.solvesUnderWay_; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

   private:
    Propagator& solve_;
  };
  bool Idle() const { return solvesUnderWay_ == 0; }

 private:
  void CollectSlotValues();

  int32_t solvesUnderWay_ = 0;
  // Every distinct value the operators refer to (the function-name slot of a
  // call excepted), for ResetTriggers; rebuilt after a parse or a copy.
  std::vector<Value*> slotValues_;
  bool slotValuesValid_ = false;
  Propagation propagation_;
};

}  // namespace tamrix

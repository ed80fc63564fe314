#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/Value.h"
#include "engine/expressions/ValueIds.h"

namespace tamrix {

class SolveContext;
struct EquationNodes;
class Operator;

// The constraint propagation driver of an equation set: passes over its
// nodes, each applying the rule of every node not yet fired, until nothing
// fires; then the integral and derivative calls held back meanwhile are
// evaluated one at a time, each followed by passes over what its value
// determines. A pass visits only the groups of nodes (the lines) that a
// visit could make fire something, so the firing order, the writes and the
// results are those of the plain loop over every line.
class Propagation {
 public:
  // An integral or derivative call that a propagation call holds back, by
  // its index in `operations`, and whether it was evaluated in that call
  // and answered that its body is not determined: 0 not yet, 1 while some
  // value its body reads was unknown, 2 while all of them were known.
  struct Waiting {
    int32_t index;
    int8_t answered;
  };

  // What the driver knows of the structure of `set`, whose distinct values
  // are `slotValues`, numbered by `ids`.
  void Index(const EquationNodes& set, const std::vector<Value*>& slotValues, const ValueIds& ids);
  // Propagation until nothing fires; with `watch` given, stops as soon as
  // that value holds a number. "Solved", "Equations are overdetermined", or
  // the error text of a limit that stopped an integral or derivative.
  std::string Run(SolveContext& set, const std::vector<Value*>& slotValues, bool numeric,
                  const Value* watch);
  // Which waiting call to evaluate once the passes have settled (see
  // SolveContext::NextEvaluation).
  static int32_t NextEvaluation(const SolveContext& set, const std::vector<Waiting>& waiting,
                                bool numeric);

  // Work counters (see SolveContext::NodeVisits).
  uint64_t nodeVisits = 0;
  uint64_t ruleApplications = 0;
  uint64_t passes = 0;

 private:
  class Call;
  // The groups (the runs of consecutive nodes of one line), the values each
  // node refers to (by number) and the groups whose nodes refer to each
  // value.
  struct Group {
    int32_t start;  // the group's nodes: start to end - 1
    int32_t end;
    // Every node reads nothing but its values, and writes only when it
    // fires: visiting it again while none of them is written fires nothing
    // and writes nothing.
    bool quietUnlessWritten;
  };
  void IndexGroups(const EquationNodes& set);
  std::vector<Group> groups_;
  // The groups that are not quiet unless written, in order.
  std::vector<int32_t> restlessGroups_;
  std::vector<int32_t> nodeValuesStart_;  // node i: nodeValues_[start[i]] to [start[i + 1] - 1]
  std::vector<int32_t> nodeValues_;
  std::vector<int32_t> valueGroupsStart_;  // value v: valueGroups_[start[v]] to [start[v + 1] - 1]
  std::vector<int32_t> valueGroups_;
  // The working lists of a call, one set per nesting depth of the calls
  // (an integral evaluated inside one runs nested calls on the same set).
  struct Scratch {
    // Per group: all its nodes have fired.
    std::vector<uint8_t> done;
    // The groups to visit in the pass under way (listed at its start, and
    // marked since, as a heap) and in the next one, and which of those
    // lists each group is in.
    std::vector<int32_t> now;
    std::vector<int32_t> later;
    std::vector<int32_t> next;
    std::vector<uint8_t> queued;
    // Per group: the write count when its visit in the first pass began.
    std::vector<uint64_t> visitStamps;
    // The integral and derivative calls held back in this call.
    std::vector<Waiting> waiting;
  };
  // A copy of the propagation starts without working lists (and is indexed
  // again); an assignment keeps the lists it has.
  struct Levels {
    std::vector<std::unique_ptr<Scratch>> list;
    Levels() = default;
    Levels(const Levels&) {}
    Levels& operator=(const Levels&) { return *this; }
  };
  Levels levels_;
  int32_t depth_ = 0;
};

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <vector>

namespace tamrix {

class EquationSet;
class Value;

// A snapshot of an equation set's propagation state, taken around the nested
// solves of an integral or derivative: the triggered flag of every operator
// and the values that were not yet known. RestoreState puts the flags back
// and makes those values undefined again; it can run any number of times.
class TriggerState {
 public:
  void SaveState(const EquationSet& set);
  void RestoreState(EquationSet& set);

 protected:
  int32_t nTriggers = 0;  // unused
  std::vector<uint8_t> Triggered;
  // The values unknown at the snapshot. The set's operators keep them alive
  // for as long as the snapshot is used (nothing re-parses during a solve).
  std::vector<Value*> unValues;
};

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/expressions/Value.h"

namespace tamrix {

struct EquationNodes;

// A snapshot of an equation set's propagation state, taken around the nested
// solves of an integral or derivative: which operators had not fired and the
// values that were not yet known. RestoreState un-fires those operators,
// clears the flags and messages the nested passes gave them, makes those
// values undefined again and puts error values back as they were; it can run
// any number of times.
class TriggerState {
 public:
  void SaveState(const EquationNodes& set);
  void RestoreState(EquationNodes& set);

 protected:
  // The operators not yet fired at the snapshot, by position, each with bit
  // 31 set when it had a message. Only they can fire in the nested passes
  // (a fired operator is never run again), so only their flags are put back.
  std::vector<uint32_t> Triggered;
  // The values unknown at the snapshot. The set's operators keep them alive
  // for as long as the snapshot is used (nothing re-parses during a solve).
  std::vector<Value*> unValues;
  // The values holding an error at the snapshot, which a numeric pass may
  // overwrite, with what they held.
  std::vector<std::pair<Value*, Value>> errorValues;
};

}  // namespace tamrix

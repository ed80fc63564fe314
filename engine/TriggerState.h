#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Value.h"

namespace tamrix {

class EquationSet;

// A snapshot of an equation set's propagation state, taken around the nested
// solves of an integral or derivative: the flags of every operator and the
// values that were not yet known. RestoreState puts the flags back, clears
// the messages the nested passes left, makes those values undefined again
// and puts error values back as they were; it can run any number of times.
class TriggerState {
 public:
  void SaveState(const EquationSet& set);
  void RestoreState(EquationSet& set);

 protected:
  int32_t nTriggers = 0;  // unused
  // Per operator: bit 0 triggered, bit 1 overdetermined, bit 2 a message.
  std::vector<uint8_t> Triggered;
  // The values unknown at the snapshot. The set's operators keep them alive
  // for as long as the snapshot is used (nothing re-parses during a solve).
  std::vector<Value*> unValues;
  // The values holding an error at the snapshot, which a numeric pass may
  // overwrite, with what they held.
  std::vector<std::pair<Value*, Value>> errorValues;
};

}  // namespace tamrix

/*
 * Saves and restores an equation set's propagation flags around nested solves. SaveState packs
 * each operator's flags into one byte and lists the operand values that were unknown or held an
 * error. RestoreState reads those lists, so it needs a SaveState on the same set first.
 */
#include "engine/TriggerState.h"

#include "engine/EquationSet.h"
#include "platform/core/Hooks.h"

namespace tamrix {

void TriggerState::SaveState(const EquationSet& set) {
  const int32_t count = set.noperations;
  Triggered.resize(static_cast<size_t>(count));
  unValues.clear();
  errorValues.clear();
  for (int32_t i = 0; i < count; ++i) {
    const Operator& node = *set.operations[i];
    Triggered[i] = static_cast<uint8_t>((node.triggered ? 1 : 0) | (node.overdetermined ? 2 : 0) |
                                        (node.errorMessage.empty() ? 0 : 4));
    // Only slots that are both operands and present in values are read, so a node with fewer value
    // slots than operands is not overrun.
    const int32_t slots = std::min<int32_t>(node.noperands, static_cast<int32_t>(node.values.size()));
    for (int32_t j = 0; j < slots; ++j) {
      Value* value = node.values[j].get();
      if (!value) continue;
      if (!value->HasNumberValue(false)) {
        unValues.push_back(value);
      } else if (value->HasErrorValue(true)) {
        errorValues.emplace_back(value, *value);
      }
    }
  }
}

void TriggerState::RestoreState(EquationSet& set) {
  const int32_t count = std::min<int32_t>(set.noperations, static_cast<int32_t>(Triggered.size()));
  for (int32_t i = 0; i < count; ++i) {
    Operator& node = *set.operations[i];
    const uint8_t saved = Triggered[i];
    node.triggered = (saved & 1) != 0;
    node.overdetermined = (saved & 2) != 0;
    // Only a message added since the snapshot is cleared; one present at the snapshot is kept,
    // whatever its text now.
    if (!(saved & 4) && !node.errorMessage.empty()) node.errorMessage.clear();
  }
  for (Value* value : unValues) value->SetUndefined();
  for (auto& [value, saved] : errorValues) {
    if (!value->HasErrorValue(true) || value->error != saved.error) value->copyFrom(saved);
  }
  BackgroundTasks();
}

}  // namespace tamrix

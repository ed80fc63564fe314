/*
 * Snapshots and restores an equation set's propagation state around nested solves. SaveState fills
 * three lists: the positions of unfired operators, the operand values that are not numeric, and
 * copies of values holding an error. RestoreState walks the same lists to reset those operators
 * and values, so SaveState must run on the set first.
 */
#include "engine/integration/TriggerState.h"

#include "engine/expressions/EquationNodes.h"
#include "platform/core/Hooks.h"

namespace tamrix {

namespace {
// The top bit marks an entry whose operator had a message; positions below it are the operator's
// index.
constexpr uint32_t kHadMessage = uint32_t{1} << 31;
}  // namespace

void TriggerState::SaveState(const EquationNodes& set) {
  const int32_t count = set.noperations;
  Triggered.clear();
  unValues.clear();
  errorValues.clear();
  for (int32_t i = 0; i < count; ++i) {
    const Operator& node = *set.operations[i];
    if (!node.triggered) {
      // For example, unfired operator 5 with a message is stored as 5 with bit 31 set.
      Triggered.push_back(static_cast<uint32_t>(i) | (node.errorMessage.empty() ? 0 : kHadMessage));
    }
    // Bounded by both counts, so a values vector shorter than noperands is never read past its
    // end.
    const int32_t slots =
        std::min<int32_t>(node.noperands, static_cast<int32_t>(node.values.size()));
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

void TriggerState::RestoreState(EquationNodes& set) {
  const int32_t count = set.noperations;
  for (const uint32_t entry : Triggered) {
    const int32_t i = static_cast<int32_t>(entry & ~kHadMessage);
    if (i >= count) continue;
    Operator& node = *set.operations[i];
    node.triggered = false;
    node.overdetermined = false;
    // A message the operator already had at the snapshot is kept; only one a nested pass added is
    // cleared.
    if (!(entry & kHadMessage) && !node.errorMessage.empty()) node.errorMessage.clear();
  }
  for (Value* value : unValues) {
    // One that no nested pass wrote is left as it is (and keeps its stamp).
    if (value->type.Is(kUndefinedType) && value->tag.Is(kUndefinedTag) && value->error.empty())
      continue;
    value->SetUndefined();
  }
  for (auto& [value, saved] : errorValues) {
    // A value is copied back only when it lost its error or now holds a different one.
    if (!value->HasErrorValue(true) || value->error != saved.error) value->copyFrom(saved);
  }
  BackgroundTasks();
}

}  // namespace tamrix

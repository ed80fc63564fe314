#include "engine/TriggerState.h"

#include "engine/EquationSet.h"
#include "platform/core/Hooks.h"

namespace tamrix {

void TriggerState::SaveState(const EquationSet& set) {
  const int32_t count = set.noperations;
  Triggered.resize(static_cast<size_t>(count));
  unValues.clear();
  for (int32_t i = 0; i < count; ++i) {
    const Operator& node = *set.operations[i];
    Triggered[i] = node.triggered ? 1 : 0;
    const int32_t slots = std::min<int32_t>(node.noperands, static_cast<int32_t>(node.values.size()));
    for (int32_t j = 0; j < slots; ++j) {
      Value* value = node.values[j].get();
      if (value && !value->HasNumberValue(false)) unValues.push_back(value);
    }
  }
}

void TriggerState::RestoreState(EquationSet& set) {
  const int32_t count = std::min<int32_t>(set.noperations, static_cast<int32_t>(Triggered.size()));
  for (int32_t i = 0; i < count; ++i) set.operations[i]->triggered = Triggered[i] != 0;
  for (Value* value : unValues) value->SetUndefined();
  BackgroundTasks();
}

}  // namespace tamrix

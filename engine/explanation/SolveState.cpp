/*
 * Copies a propagator's solve state and writes it back. Save keeps each distinct value reached
 * from slot values, variables and node residuals, then per-node flags, messages and residual
 * pointers, the eqerrors texts and the set's two flags. Restore writes these back.
 */
#include "engine/explanation/SolveState.h"

#include "engine/expressions/ValueIds.h"
#include "engine/propagation/Propagator.h"
#include "platform/core/Hooks.h"

namespace tamrix {

void SolveState::Save(Propagator& set) {
  // Every value the set refers to, once: its variables', its nodes' and the
  // residuals of its nodes.
  const std::vector<Value*>& slotValues = set.SlotValues();
  const int32_t nvars = set.nodes.variables ? set.nodes.variables->nvariables : 0;
  const int32_t count = set.nodes.noperations;
  // Sized for every value that could be kept; the table keeps each address once, so a value shared
  // by a slot and a variable is saved once.
  ValueIds seen(slotValues.size() + static_cast<size_t>(nvars + count));
  values_.clear();
  auto keep = [&](Value* value) {
    if (value && seen.Insert(value, 0)) values_.emplace_back(value, *value);
  };
  for (Value* value : slotValues) keep(value);
  for (int32_t i = 0; i < nvars; ++i) keep(set.nodes.variables->variables[i]->value.get());
  flags_.resize(static_cast<size_t>(count));
  messages_.resize(static_cast<size_t>(count));
  residuals_.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    BackgroundTasks();
    const Operator& node = *set.nodes.operations[i];
    flags_[i] = static_cast<uint8_t>((node.triggered ? 1 : 0) | (node.overdetermined ? 2 : 0));
    messages_[i] = node.errorMessage;
    residuals_[i] = node.errorValue;
    keep(node.errorValue.get());
  }
  lines_ = set.nodes.eqerrors;
  overDetermined_ = set.overDetermined;
  hasBeenCancelled_ = set.hasBeenCancelled();
}

void SolveState::Restore(Propagator& set) const {
  // Values go back through their saved pointers before each node regains its old residual pointer.
  for (const auto& [value, saved] : values_) *value = saved;
  for (int32_t i = 0; i < set.nodes.noperations && i < static_cast<int32_t>(flags_.size()); ++i) {
    BackgroundTasks();
    Operator& node = *set.nodes.operations[i];
    node.triggered = (flags_[i] & 1) != 0;
    node.overdetermined = (flags_[i] & 2) != 0;
    node.errorMessage = messages_[i];
    node.errorValue = residuals_[i];
  }
  set.nodes.eqerrors = lines_;
  set.overDetermined = overDetermined_;
  set.RestoreCancel(hasBeenCancelled_);
}

}  // namespace tamrix

// The equation set's explanations: which given values to remove to cure an
// overdetermined set, which variables would determine an undetermined one,
// and the two single-variable queries. All work by trial on the set itself
// and leave it exactly as they found it: every value, flag and text.
#include <algorithm>
#include <cstdint>

#include "engine/EquationSet.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

void EquationSet::SaveState(SavedState& state) {
  // Every value the set refers to, once: its variables', its nodes' and the
  // residuals of its nodes.
  if (!slotValuesValid_) CollectSlotValues();
  const int32_t nvars = variables ? variables->nvariables : 0;
  ValueIds seen(slotValues_.size() + static_cast<size_t>(nvars + noperations));
  state.values.clear();
  auto keep = [&](Value* value) {
    if (value && seen.Insert(value, 0)) state.values.emplace_back(value, *value);
  };
  for (Value* value : slotValues_) keep(value);
  for (int32_t i = 0; i < nvars; ++i) keep(variables->variables[i]->value.get());
  state.flags.resize(static_cast<size_t>(noperations));
  state.messages.resize(static_cast<size_t>(noperations));
  state.residuals.resize(static_cast<size_t>(noperations));
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    const Operator& node = *operations[i];
    state.flags[i] = static_cast<uint8_t>((node.triggered ? 1 : 0) | (node.overdetermined ? 2 : 0));
    state.messages[i] = node.errorMessage;
    state.residuals[i] = node.errorValue;
    keep(node.errorValue.get());
  }
  state.lines = eqerrors;
  state.overDetermined = overDetermined;
  state.hasBeenCancelled = hasBeenCancelled;
  state.trace = trace;
}

void EquationSet::RestoreState(const SavedState& state) {
  for (const auto& [value, saved] : state.values) *value = saved;
  for (int32_t i = 0; i < noperations && i < static_cast<int32_t>(state.flags.size()); ++i) {
    BackgroundTasks();
    Operator& node = *operations[i];
    node.triggered = (state.flags[i] & 1) != 0;
    node.overdetermined = (state.flags[i] & 2) != 0;
    node.errorMessage = state.messages[i];
    node.errorValue = state.residuals[i];
  }
  eqerrors = state.lines;
  overDetermined = state.overDetermined;
  hasBeenCancelled = state.hasBeenCancelled;
  trace = state.trace;
}

void EquationSet::SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                              const VariableSetPtr& candidates, const VariableSetPtr& chosen) {
  const bool outermost = unsetNesting_ == 0;
  SavedState state;
  if (outermost) {
    explanationIncomplete = false;
    SaveState(state);
    // A cancel of the last solve is not one of this search.
    hasBeenCancelled = false;
  }
  ++unsetNesting_;
  const int32_t ncandidates = candidates ? candidates->nvariables : 0;
  if (outermost) ReportProgress(0, ncandidates);
  for (int32_t i = 0; i < ncandidates; ++i) {
    BackgroundTasks();
    if (explanationIncomplete) break;
    if (UserCancelled() || hasBeenCancelled) {
      explanationIncomplete = true;
      break;
    }
    const VariablePtr candidate = candidates->variables[i];
    const ValuePtr saved = candidate->value->copy();
    ResetTriggers();
    candidate->value->SetUndefined();
    Solve(false);
    if (hasBeenCancelled) {
      // Cancelled inside an integral's samples: the pass is not complete.
      explanationIncomplete = true;
    } else if (!IsOverdetermined()) {
      VariableSetPtr cure = chosen ? chosen->copy() : std::make_shared<VariableSet>();
      cure->Add(candidate->name);
      if (static_cast<int32_t>(sets.size()) <= count) sets.resize(static_cast<size_t>(count) + 1);
      sets[count] = std::move(cure);
      ++count;
    } else if (depth > 0) {
      const VariableSetPtr base = chosen ? chosen : std::make_shared<VariableSet>();
      SetsToUnset(count, sets, depth - 1, candidates->CopyWithout(candidate),
                  base->CopyWithAdded(candidate));
    }
    // The next trial resets the set; the outermost call puts everything
    // back at the end.
    candidate->value->copyFrom(*saved);
    if (outermost) ReportProgress(i + 1, ncandidates);
  }
  --unsetNesting_;
  if (outermost) RestoreState(state);
}

bool EquationSet::ConflictsWithoutInputs() {
  SavedState state;
  SaveState(state);
  hasBeenCancelled = false;
  ResetTriggers();
  const int32_t n = variables ? variables->nvariables : 0;
  for (int32_t i = 0; i < n; ++i) {
    BackgroundTasks();
    Value& value = *variables->variables[i]->value;
    if (value.tag.Is(kInputTag)) Undefine(value);
  }
  Solve(true);
  // A pass cut short by a cancel proves nothing.
  const bool conflict = !hasBeenCancelled && IsOverdetermined();
  RestoreState(state);
  return conflict;
}

int32_t EquationSet::WouldDetermineValue(const std::string& name, std::vector<std::string>& sets) {
  sets.clear();
  explanationIncomplete = false;
  explanationAtLimit = false;
  if (!variables) return 0;
  const ValuePtr target = variables->Lookup(name);
  if (!target || target->HasValue()) return 0;

  const int32_t n = variables->nvariables;
  std::vector<uint8_t> flags(static_cast<size_t>(n), 0);
  std::vector<double> numbers(static_cast<size_t>(n), 0.0);
  int32_t t = -1;
  for (int32_t i = 0; i < n; ++i) {
    BackgroundTasks();
    const ValuePtr& value = variables->variables[i]->value;
    numbers[i] = value->numberval;
    if (value == target) t = i;
  }
  if (t < 0) return 0;  // bound only in an enclosing scope: not one of the set's values

  SavedState state;
  SaveState(state);
  hasBeenCancelled = false;
  // Every non-empty combination of the other variables, up to the cap.
  const int64_t total = n - 1 >= 62
                            ? kMaxExplainedCombinations
                            : std::min(kMaxExplainedCombinations, (int64_t{1} << (n - 1)) - 1);
  // The counter's value is the combination: bit j stands for the j-th
  // variable other than the target. Counting up reaches every part of a
  // combination before the combination itself, so covered[c] (c holds a
  // combination that was listed) follows from the parts of c one variable
  // smaller, all seen already.
  std::vector<uint8_t> covered(static_cast<size_t>(total) + 1, 0);
  ReportProgress(0, total);
  int32_t count = 0;
  int64_t combinations = 0;
  while (true) {
    BackgroundTasks();
    if (UserCancelled() || hasBeenCancelled) {
      explanationIncomplete = true;
      break;
    }
    // The next combination: a binary counter over every index but t.
    bool carry = true;
    for (int32_t i = 0; i < n && carry; ++i) {
      if (i == t) continue;
      flags[i] = !flags[i];
      carry = !flags[i];
    }
    if (carry) break;  // every combination tried
    if (combinations >= kMaxExplainedCombinations) {
      explanationIncomplete = true;
      explanationAtLimit = true;
      break;
    }
    const int64_t c = ++combinations;

    bool holdsListed = false;
    for (int64_t rest = c; rest != 0 && !holdsListed; rest &= rest - 1) {
      holdsListed = covered[static_cast<size_t>(c & ~(rest & -rest))] != 0;
    }
    if (holdsListed) {
      covered[static_cast<size_t>(c)] = 1;
      ReportProgress(combinations, total);
      continue;
    }

    ResetTriggers();
    for (int32_t i = 0; i < n; ++i) {
      const ValuePtr& value = variables->variables[i]->value;
      // A trial variable is given its own number, as a real input would be,
      // so that integrals and derivatives are evaluated as for one.
      if (flags[i] && i != t) GiveInput(*value, numbers[i]);
      else Undefine(*value);
    }
    Solve(false);
    if (!hasBeenCancelled && !target->tag.Is(kUndefinedTag)) {
      std::string text;
      for (int32_t i = 0; i < n; ++i) {
        if (!flags[i] || i == t) continue;
        if (!text.empty()) text += ", ";
        text += variables->variables[i]->name;
      }
      sets.push_back(std::move(text));
      covered[static_cast<size_t>(c)] = 1;
      ++count;
    }
    ReportProgress(combinations, total);
  }

  RestoreState(state);
  return count;
}

bool EquationSet::WouldOverdetermine(const std::string& name) {
  const ValuePtr value = variables ? variables->Lookup(name) : nullptr;
  if (!value) return false;
  SavedState state;
  SaveState(state);
  ResetTriggers();
  value->SetNumberInput(0);
  Solve(false);
  const bool result = overDetermined;
  RestoreState(state);
  return result;
}

VariableSetPtr EquationSet::WouldFixOverdetermine(const std::string& name) {
  auto result = std::make_shared<VariableSet>();
  const ValuePtr value = variables ? variables->Lookup(name) : nullptr;
  if (!value) return result;
  SavedState state;
  SaveState(state);
  ResetTriggers();
  value->SetNumberInput(0);
  Solve(true);
  if (overDetermined) {
    for (int32_t i = 0; i < variables->nvariables; ++i) {
      BackgroundTasks();
      const VariablePtr& other = variables->variables[i];
      if (TextEquals(other->name, name) || !other->value->tag.Is(kInputTag)) continue;
      const ValuePtr kept = other->value->copy();
      ResetTriggers();
      other->value->SetUndefined();
      Solve(false);
      if (!overDetermined) result->Add(other->name);
      other->value->copyFrom(*kept);
    }
  }
  RestoreState(state);
  return result;
}

}  // namespace tamrix

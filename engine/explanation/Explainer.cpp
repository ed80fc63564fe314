#include "engine/explanation/Explainer.h"

#include <algorithm>

#include "engine/explanation/SolveState.h"
#include "engine/expressions/ValueChanges.h"
#include "engine/propagation/Propagator.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

void Explainer::SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                            const VariableSetPtr& candidates, const VariableSetPtr& chosen) {
  const bool outermost = unsetNesting_ == 0;
  SolveState state;
  if (outermost) {
    end_.incomplete = false;
    state.Save(set_);
    // A cancel of the last solve is not one of this search.
    set_.ClearCancel();
  }
  ++unsetNesting_;
  const int32_t ncandidates = candidates ? candidates->nvariables : 0;
  if (outermost) ReportProgress(0, ncandidates);
  for (int32_t i = 0; i < ncandidates; ++i) {
    BackgroundTasks();
    if (end_.incomplete) break;
    if (UserCancelled() || set_.hasBeenCancelled()) {
      end_.incomplete = true;
      break;
    }
    TryUnsetting(candidates->variables[i], count, sets, depth, candidates, chosen);
    if (outermost) ReportProgress(i + 1, ncandidates);
  }
  --unsetNesting_;
  if (outermost) state.Restore(set_);
}

void Explainer::TryUnsetting(const VariablePtr& candidate, int32_t& count,
                             std::vector<VariableSetPtr>& sets, int32_t depth,
                             const VariableSetPtr& candidates, const VariableSetPtr& chosen) {
  const ValuePtr saved = candidate->value->copy();
  set_.ResetTriggers();
  candidate->value->SetUndefined();
  set_.Solve(false);
  if (set_.hasBeenCancelled()) {
    // Cancelled inside an integral's samples: the pass is not complete.
    end_.incomplete = true;
  } else if (!set_.IsOverdetermined()) {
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
}

bool Explainer::ConflictsWithoutInputs() {
  SolveState state;
  state.Save(set_);
  set_.ClearCancel();
  set_.ResetTriggers();
  const int32_t n = set_.nodes.variables ? set_.nodes.variables->nvariables : 0;
  for (int32_t i = 0; i < n; ++i) {
    BackgroundTasks();
    Value& value = *set_.nodes.variables->variables[i]->value;
    if (value.tag.Is(kInputTag)) Undefine(value);
  }
  set_.Solve(true);
  // A pass cut short by a cancel proves nothing.
  const bool conflict = !set_.hasBeenCancelled() && set_.IsOverdetermined();
  state.Restore(set_);
  return conflict;
}

bool Explainer::NextCombination(std::vector<uint8_t>& flags, int32_t target) {
  // A binary counter over every index but the target's.
  bool carry = true;
  const auto n = static_cast<int32_t>(flags.size());
  for (int32_t i = 0; i < n && carry; ++i) {
    if (i == target) continue;
    flags[i] = !flags[i];
    carry = !flags[i];
  }
  return !carry;
}

bool Explainer::Determines(const std::vector<uint8_t>& flags, const std::vector<double>& numbers,
                           int32_t target) {
  set_.ResetTriggers();
  const int32_t n = set_.nodes.variables->nvariables;
  for (int32_t i = 0; i < n; ++i) {
    const ValuePtr& value = set_.nodes.variables->variables[i]->value;
    // A trial variable is given its own number, as a real input would be,
    // so that integrals and derivatives are evaluated as for one.
    if (flags[i] && i != target) GiveInput(*value, numbers[i]);
    else Undefine(*value);
  }
  set_.Solve(false);
  return !set_.hasBeenCancelled() &&
         !set_.nodes.variables->variables[target]->value->tag.Is(kUndefinedTag);
}

std::string Explainer::Names(const std::vector<uint8_t>& flags, int32_t target) const {
  std::string text;
  const int32_t n = set_.nodes.variables->nvariables;
  for (int32_t i = 0; i < n; ++i) {
    if (!flags[i] || i == target) continue;
    if (!text.empty()) text += ", ";
    text += set_.nodes.variables->variables[i]->name;
  }
  return text;
}

int32_t Explainer::WouldDetermineValue(const std::string& name, std::vector<std::string>& sets) {
  sets.clear();
  end_.incomplete = false;
  end_.atLimit = false;
  if (!set_.nodes.variables) return 0;
  const ValuePtr target = set_.nodes.variables->Lookup(name);
  if (!target || target->HasValue()) return 0;

  const int32_t n = set_.nodes.variables->nvariables;
  std::vector<uint8_t> flags(static_cast<size_t>(n), 0);
  std::vector<double> numbers(static_cast<size_t>(n), 0.0);
  int32_t t = -1;
  for (int32_t i = 0; i < n; ++i) {
    BackgroundTasks();
    const ValuePtr& value = set_.nodes.variables->variables[i]->value;
    numbers[i] = value->numberval;
    if (value == target) t = i;
  }
  if (t < 0) return 0;  // bound only in an enclosing scope: not one of the set's values

  SolveState state;
  state.Save(set_);
  set_.ClearCancel();
  // Every non-empty combination of the other variables, up to the cap.
  constexpr int64_t kMost = kMaxExplainedCombinations;
  const int64_t total = n - 1 >= 62 ? kMost : std::min(kMost, (int64_t{1} << (n - 1)) - 1);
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
    if (UserCancelled() || set_.hasBeenCancelled()) {
      end_.incomplete = true;
      break;
    }
    if (!NextCombination(flags, t)) break;  // every combination tried
    if (combinations >= kMost) {
      end_.incomplete = true;
      end_.atLimit = true;
      break;
    }
    const int64_t c = ++combinations;
    bool holdsListed = false;
    for (int64_t rest = c; rest != 0 && !holdsListed; rest &= rest - 1) {
      holdsListed = covered[static_cast<size_t>(c & ~(rest & -rest))] != 0;
    }
    if (holdsListed) {
      covered[static_cast<size_t>(c)] = 1;
    } else if (Determines(flags, numbers, t)) {
      sets.push_back(Names(flags, t));
      covered[static_cast<size_t>(c)] = 1;
      ++count;
    }
    ReportProgress(combinations, total);
  }

  state.Restore(set_);
  return count;
}

bool Explainer::WouldOverdetermine(const std::string& name) {
  const ValuePtr value = set_.nodes.variables ? set_.nodes.variables->Lookup(name) : nullptr;
  if (!value) return false;
  SolveState state;
  state.Save(set_);
  set_.ResetTriggers();
  value->SetNumberInput(0);
  set_.Solve(false);
  const bool result = set_.overDetermined;
  state.Restore(set_);
  return result;
}

VariableSetPtr Explainer::WouldFixOverdetermine(const std::string& name) {
  auto result = std::make_shared<VariableSet>();
  const ValuePtr value = set_.nodes.variables ? set_.nodes.variables->Lookup(name) : nullptr;
  if (!value) return result;
  SolveState state;
  state.Save(set_);
  set_.ResetTriggers();
  value->SetNumberInput(0);
  set_.Solve(true);
  if (set_.overDetermined) {
    for (int32_t i = 0; i < set_.nodes.variables->nvariables; ++i) {
      BackgroundTasks();
      const VariablePtr& other = set_.nodes.variables->variables[i];
      if (TextEquals(other->name, name) || !other->value->tag.Is(kInputTag)) continue;
      const ValuePtr kept = other->value->copy();
      set_.ResetTriggers();
      other->value->SetUndefined();
      set_.Solve(false);
      if (!set_.overDetermined) result->Add(other->name);
      other->value->copyFrom(*kept);
    }
  }
  state.Restore(set_);
  return result;
}

}  // namespace tamrix

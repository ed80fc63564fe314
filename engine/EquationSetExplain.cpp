// The equation set's explanations: which given values to remove to cure an
// overdetermined set, which variables would determine an undetermined one,
// and the two single-variable queries. All work by trial on the set itself
// and put every value back before they return.
#include <cstdint>

#include "engine/EquationSet.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {
// WouldDetermineValue gives up after this many combinations (2^20).
constexpr int64_t kMaxCombinations = int64_t{1} << 20;
}  // namespace

void EquationSet::SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                              const VariableSetPtr& candidates, const VariableSetPtr& chosen) {
  const bool outermost = unsetNesting_ == 0;
  if (outermost) explanationIncomplete = false;
  ++unsetNesting_;
  const int32_t ncandidates = candidates ? candidates->nvariables : 0;
  for (int32_t i = 0; i < ncandidates; ++i) {
    BackgroundTasks();
    if (explanationIncomplete) break;
    if (UserCancelled()) {
      explanationIncomplete = true;
      break;
    }
    const VariablePtr candidate = candidates->variables[i];
    const ValuePtr saved = candidate->value->copy();
    ResetTriggers();
    candidate->value->SetUndefined();
    Solve(false);
    if (!IsOverdetermined()) {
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
    candidate->value->copyFrom(*saved);
    ResetTriggers();
    Solve(true);
  }
  --unsetNesting_;
}

int32_t EquationSet::WouldDetermineValue(const std::string& name, std::vector<std::string>& sets) {
  sets.clear();
  explanationIncomplete = false;
  if (!variables) return 0;
  const ValuePtr target = variables->Lookup(name);
  if (!target || target->HasValue()) return 0;

  const int32_t n = variables->nvariables;
  std::vector<ValuePtr> saved(static_cast<size_t>(n));
  std::vector<uint8_t> flags(static_cast<size_t>(n), 0);
  int32_t t = -1;
  for (int32_t i = 0; i < n; ++i) {
    BackgroundTasks();
    const ValuePtr& value = variables->variables[i]->value;
    saved[i] = value->copy();
    if (value == target) t = i;
  }
  if (t < 0) return 0;  // bound only in an enclosing scope: not one of the set's values

  int32_t count = 0;
  int64_t combinations = 0;
  while (true) {
    BackgroundTasks();
    if (UserCancelled() || combinations >= kMaxCombinations) {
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
    ++combinations;

    ResetTriggers();
    for (int32_t i = 0; i < n; ++i) {
      const ValuePtr& value = variables->variables[i]->value;
      // A trial variable is given its own number, as a real input would be,
      // so that integrals and derivatives are evaluated as for one.
      if (flags[i] && i != t) GiveInput(*value, saved[i]->numberval);
      else Undefine(*value);
    }
    Solve(false);
    if (!TextEquals(target->tag, kTagUndefined)) {
      std::string text;
      for (int32_t i = 0; i < n; ++i) {
        if (!flags[i] || i == t) continue;
        if (!text.empty()) text += ", ";
        text += variables->variables[i]->name;
      }
      sets.push_back(std::move(text));
      ++count;
    }
  }

  ResetTriggers();
  for (int32_t i = 0; i < n; ++i) {
    BackgroundTasks();
    variables->variables[i]->value->copyFrom(*saved[i]);
  }
  Solve(true);
  return count;
}

bool EquationSet::WouldOverdetermine(const std::string& name) {
  const ValuePtr value = variables ? variables->Lookup(name) : nullptr;
  if (!value) return false;
  const ValuePtr saved = value->copy();
  ResetTriggers();
  value->SetNumberInput(0);
  Solve(false);
  const bool result = overDetermined;
  ResetTriggers();
  value->copyFrom(*saved);
  Solve(true);
  return result;
}

VariableSetPtr EquationSet::WouldFixOverdetermine(const std::string& name) {
  auto result = std::make_shared<VariableSet>();
  const ValuePtr value = variables ? variables->Lookup(name) : nullptr;
  if (!value) return result;
  const ValuePtr saved = value->copy();
  ResetTriggers();
  value->SetNumberInput(0);
  Solve(true);
  if (overDetermined) {
    for (int32_t i = 0; i < variables->nvariables; ++i) {
      BackgroundTasks();
      const VariablePtr& other = variables->variables[i];
      if (TextEquals(other->name, name) || !TextEquals(other->value->tag, kTagInput)) continue;
      const ValuePtr kept = other->value->copy();
      ResetTriggers();
      other->value->SetUndefined();
      Solve(false);
      if (!overDetermined) result->Add(other->name);
      other->value->copyFrom(*kept);
      ResetTriggers();
      Solve(true);
    }
  }
  value->copyFrom(*saved);
  ResetTriggers();
  Solve(true);
  return result;
}

}  // namespace tamrix

#include "model/SolveCycle.h"

#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix::SolveCycle {

namespace {

bool IsCommentName(const std::string& name) { return name.empty() || name[0] == '\''; }

// Whether some variable of the set has the mark `marked` reads.
template <typename Marked>
bool AnyVariable(const EquationSet& set, Marked marked) {
  if (!set.variables) return false;
  for (int32_t i = 0; i < set.variables->nvariables; ++i) {
    BackgroundTasks();
    if (marked(*set.variables->variables[i]->value)) return true;
  }
  return false;
}

}  // namespace

void ApplyInput(Value& value, const std::string& input) {
  if (input.empty()) {
    value.SetUndefined();
    value.hasGuess = false;
    value.hasRange = false;
  } else if (input[0] != '?') {
    value.SetNumberInput(Val(input));
    value.hasGuess = false;
    value.hasRange = false;
  } else {
    const std::string rest = input.substr(1);
    value.SetUndefined();
    if (CountFields(rest, ":") <= 1) {
      value.hasRange = false;
      value.SetGuess(Val(rest));
    } else {
      value.hasGuess = false;
      value.SetRange(Val(NthField(rest, ":", 1)), Val(NthField(rest, ":", 2)));
    }
  }
}

void ApplyInputs(EquationSet& set, const std::vector<VariableRow>& rows) {
  if (!set.variables) return;
  for (const VariableRow& row : rows) {
    BackgroundTasks();
    if (IsCommentName(row[kColName])) continue;
    const ValuePtr value = set.variables->Lookup(row[kColName]);
    if (value) ApplyInput(*value, row[kColInput]);
  }
}

bool NeedBinarySearch(const EquationSet& set) {
  return AnyVariable(set, [](const Value& value) { return value.hasRange; });
}

bool NeedIterativeSolve(const EquationSet& set) {
  return AnyVariable(set, [](const Value& value) { return value.hasGuess; });
}

Result Run(EquationSet& set, const std::vector<VariableRow>& rows) {
  Result result;
  set.ResetErrors();
  set.ResetTriggers();
  ApplyInputs(set, rows);
  result.propagation = set.Solve(true);
  result.status = result.propagation;

  if (NeedBinarySearch(set)) {
    result.solver = set.BisectionSolve(0);
    result.solverRan = true;
  } else if (NeedIterativeSolve(set)) {
    result.solver = set.IterativeSolve();
    result.solverRan = true;
  }
  if (result.solverRan) {
    if (TextEquals(result.solver, kSolved)) {
      result.status = kSolved;
    } else if (set.hasBeenCancelled) {
      result.status = kCancelled;
    } else {
      result.status = kUnableToSolve;
    }
  }
  result.messages = set.ProcessErrors();
  // A limit that stopped an integral is not hidden behind the "Solved" of a
  // solver that worked around it.
  if (!TextEquals(result.status, kCancelled)) {
    for (const std::string& error : set.eqerrors) {
      if (TextEquals(error, kIntegralsNestedTooDeeply) ||
          TextEquals(error, kIntegralsNeedTooManySamples)) {
        result.status = error;
        break;
      }
    }
  }
  return result;
}

}  // namespace tamrix::SolveCycle

#include "model/SolveCycle.h"

#include <string_view>

#include "engine/expressions/Variable.h"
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

// A search ends at the trial that met its tolerance, where propagation may
// have computed a ranged variable outside its range: that is no answer.
// Such a value becomes an error; true when there was one.
bool RefuseValuesOutsideRanges(const EquationSet& set) {
  bool refused = false;
  if (!set.variables) return false;
  for (int32_t i = 0; i < set.variables->nvariables; ++i) {
    BackgroundTasks();
    Value& value = *set.variables->variables[i]->value;
    if (value.hasRange && value.HasNumberValue(true) && !value.InRange(value.numberval)) {
      value.SetErrorValue(kNoSolutionInRange);
      refused = true;
    }
  }
  return refused;
}

}  // namespace

std::string InputError(const std::string& input) {
  if (input.empty()) return "";
  std::string_view numbers[2];
  int count = 1;  // two for a range
  if (input[0] != '?') {
    numbers[0] = input;
  } else {
    const std::string_view rest = std::string_view(input).substr(1);
    const size_t colon = rest.find(':');
    numbers[0] = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      numbers[1] = rest.substr(colon + 1);
      count = 2;
    }
  }
  // Not a number before a number out of reach.
  for (int i = 0; i < count; ++i) {
    if (!IsNumberText(numbers[i])) return kNotANumber;
  }
  for (int i = 0; i < count; ++i) {
    switch (FitOfNumber(numbers[i])) {
      case NumberFit::kHeld: break;
      case NumberFit::kTooSmall: return kNumberTooSmall;
      case NumberFit::kTooLarge: return kNumberTooLarge;
    }
  }
  return "";
}

bool IsValidInput(const std::string& input) { return InputError(input).empty(); }

bool ApplyInput(Value& value, const std::string& input) {
  const bool valid = IsValidInput(input);
  if (input.empty() || !valid) {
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
  return valid;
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

void Prepare(EquationSet& set, const std::vector<VariableRow>& rows) {
  set.ResetErrors();
  set.ResetTriggers();
  ApplyInputs(set, rows);
}

Result Run(EquationSet& set, const std::vector<VariableRow>& rows) {
  Prepare(set, rows);
  return SolvePrepared(set);
}

Result SolvePrepared(EquationSet& set) {
  Result result;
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
    const bool outsideRanges = RefuseValuesOutsideRanges(set);
    if (TextEquals(result.solver, kSolved) && !outsideRanges) {
      result.status = kSolved;
    } else if (set.hasBeenCancelled) {
      result.status = kCancelled;
    } else {
      result.status = kUnableToSolve;
    }
  }
  result.messages = set.ProcessErrors();
  // A line with an error is never shown under "Solved": the status line
  // names the first such error. A limit that stopped an integral is named
  // even over the outcome of a solver that worked around it.
  if (!TextEquals(result.status, kCancelled)) {
    const std::string* first = nullptr;
    bool limit = false;
    for (const std::string& error : set.eqerrors) {
      limit = TextEquals(error, kIntegralsNestedTooDeeply) ||
              TextEquals(error, kIntegralsNeedTooManySamples);
      if (limit) {
        first = &error;
        break;
      }
      if (!first && !error.empty() && !TextEquals(error, kLineOverdetermined)) first = &error;
    }
    if (first && (limit || TextEquals(result.status, kSolved))) result.status = *first;
  }
  return result;
}

}  // namespace tamrix::SolveCycle

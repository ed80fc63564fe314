// Drives an EquationSet through the document's solve cycle, from texts that
// give the inputs and the expected values of a case.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/EquationSet.h"
#include "model/SolveCycle.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix::testing {

// Inputs as "name=number; name?guess; name?low:high; name=" (the last one
// leaves the value to be computed), turned into the variables table the
// window would show: each item is a row with the name and the Input text
// ("3", "?2", "?0:5" or empty). Names the set does not hold are skipped.
inline std::vector<VariableRow> InputRows(const std::string& inputs) {
  std::vector<VariableRow> rows;
  const int count = CountFields(inputs, ";");
  for (int i = 1; i <= count; ++i) {
    const std::string item = Trim(NthField(inputs, ";", i));
    if (item.empty()) continue;
    const size_t mark = item.find_first_of("=?");
    if (mark == std::string::npos) {
      ADD_FAILURE() << "no = or ? in " << item;
      continue;
    }
    VariableRow& row = rows.emplace_back();
    row[kColName] = Trim(item.substr(0, mark));
    row[kColInput] = item[mark] == '?' ? item.substr(mark) : item.substr(mark + 1);
  }
  return rows;
}

// The inputs onto the set's values, as the window's solve cycle applies
// its Input column.
inline void ApplyInputs(EquationSet& set, const std::string& inputs) {
  SolveCycle::ApplyInputs(set, InputRows(inputs));
}

struct Outcome {
  std::string propagation;  // the first Solve(true)
  std::string solver;       // BisectionSolve(0) or IterativeSolve(), "" when neither ran
  std::string messages;     // ProcessErrors
};

// Parse, then the document's solve cycle with the inputs: ResetErrors,
// ResetTriggers, inputs, Solve(true), the solver the inputs ask for,
// ProcessErrors.
inline Outcome SolveDocument(EquationSet& set, const std::string& source,
                             const std::string& inputs = "") {
  if (set.maxIterations == 0) set.SetDefaults();
  set.Parse(source);
  const SolveCycle::Result result = SolveCycle::Run(set, InputRows(inputs));
  return {result.propagation, result.solver, result.messages};
}

// Expected values as "name=number; name=!error text; name=?" where "?" means
// neither a number nor an error (the window's "???"). Numbers agree to about
// seven significant digits unless the expectation gives "~digits" after it.
inline void ExpectValues(const EquationSet& set, const std::string& expected,
                         const std::string& context) {
  const int count = CountFields(expected, ";");
  for (int i = 1; i <= count; ++i) {
    const std::string item = Trim(NthField(expected, ";", i));
    if (item.empty()) continue;
    const size_t mark = item.find('=');
    const std::string name = Trim(item.substr(0, mark));
    const std::string want = Trim(item.substr(mark + 1));
    const ValuePtr value = set.variables->Lookup(name);
    ASSERT_TRUE(value) << context << ": no variable " << name;
    if (want == "?") {
      EXPECT_FALSE(value->HasNumberValue(true) || value->HasErrorValue(true))
          << context << ": " << name << " holds " << value->toString();
    } else if (want[0] == '!') {
      EXPECT_TRUE(value->HasErrorValue(true))
          << context << ": " << name << " holds " << value->toString();
      EXPECT_EQ(value->error, want.substr(1)) << context << ": " << name;
    } else {
      ASSERT_TRUE(value->HasNumberValue(true))
          << context << ": " << name << " holds " << value->toString();
      double digits = 7;
      const size_t tilde = want.find('~');
      if (tilde != std::string::npos) digits = Val(want.substr(tilde + 1));
      const double number = Val(want);
      EXPECT_NEAR(value->numberval, number,
                  std::pow(10.0, -digits) * std::max(1.0, std::fabs(number)))
          << context << ": " << name;
    }
  }
}

// A document solved from its inputs through the window's solve cycle, and
// what it must give: the values (as ExpectValues reads them), the answer of
// the solver the inputs ask for ("" when none ran or every retry failed),
// line 1's error text after the solve and the first propagation's answer.
struct SolveCase {
  const char* source;
  const char* inputs;
  const char* expected;
  const char* solver = "";
  const char* line1 = "";
  const char* propagation = "Solved";
};

// Solves each case with the default settings, the retry walk going
// `maxToRemove` variables deep, and checks all it must give.
inline void RunSolveCases(std::span<const SolveCase> cases, int32_t maxToRemove = 3) {
  for (const SolveCase& c : cases) {
    EquationSet set;
    set.SetDefaults();
    set.maxToRemove = maxToRemove;
    const std::string context = std::string(c.source) + " | " + c.inputs;
    const Outcome outcome = SolveDocument(set, c.source, c.inputs);
    EXPECT_EQ(outcome.propagation, c.propagation) << context;
    EXPECT_EQ(outcome.solver, c.solver) << context;
    EXPECT_EQ(set.eqerrors[0], c.line1) << context;
    ExpectValues(set, c.expected, context);
  }
}

inline void RunSolveCases(std::initializer_list<SolveCase> cases, int32_t maxToRemove = 3) {
  RunSolveCases(std::span<const SolveCase>(cases.begin(), cases.size()), maxToRemove);
}

// Everything a solve leaves in a set, as comparable texts: every value its
// variables and nodes refer to (all fields, the number by its bits), every
// node's flags, message and residual, the per-line texts and the flags.
// With `residuals` false, the nodes' residual readings are left out, and so
// are the numbers undefined values keep: the solver's scratch numbers,
// which the last pass that tested a node, or computed a value since made
// undefined, wrote.
inline std::vector<std::string> StateOf(const EquationSet& set, bool residuals = true) {
  auto text = [residuals](const Value* value) -> std::string {
    if (!value) return "-";
    const bool scratch = !residuals && value->tag.Is(kUndefinedTag);
    return value->type + "|" + value->tag + "|" + value->error + "|" + value->stringval + "|" +
           (scratch ? "" : std::to_string(std::bit_cast<uint64_t>(value->numberval))) + "|" +
           std::to_string(std::bit_cast<uint64_t>(value->guess)) + "|" +
           std::to_string(value->hasGuess) + std::to_string(value->hasRange) + "|" +
           std::to_string(std::bit_cast<uint64_t>(value->guess2)) + "|" + value->claimedBy;
  };
  std::vector<std::string> state;
  for (int32_t i = 0; i < set.variables->nvariables; ++i) {
    state.push_back(set.variables->variables[i]->name + "=" +
                    text(set.variables->variables[i]->value.get()));
  }
  for (int32_t i = 0; i < set.noperations; ++i) {
    const Operator& node = *set.operations[i];
    std::string line = std::to_string(node.triggered) + std::to_string(node.overdetermined) + "|" +
                       node.errorMessage + "|" + (residuals ? text(node.errorValue.get()) : "");
    for (size_t j = 0; j < node.values.size(); ++j) line += " [" + text(node.values[j].get()) + "]";
    state.push_back(line);
  }
  for (const std::string& line : set.eqerrors) state.push_back("line: " + line);
  state.push_back(std::to_string(set.overDetermined) + std::to_string(set.hasBeenCancelled));
  return state;
}

// Records what the progress hook reports while the scope lives.
class ProgressScope {
 public:
  ProgressScope()
      : previous_(SetProgressHandler(
            [this](long long done, long long total) { reports.emplace_back(done, total); })) {}
  ~ProgressScope() { SetProgressHandler(previous_); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  std::vector<std::pair<long long, long long>> reports;

 private:
  std::function<void(long long, long long)> previous_;
};

// Installs a cancel handler for the life of the scope and puts the previous
// one back.
class CancelScope {
 public:
  explicit CancelScope(std::function<bool()> handler)
      : previous_(SetUserCancelledHandler(std::move(handler))) {}
  ~CancelScope() { SetUserCancelledHandler(previous_); }
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  std::function<bool()> previous_;
};

class BackgroundScope {
 public:
  explicit BackgroundScope(std::function<void()> handler)
      : previous_(SetBackgroundTasksHandler(std::move(handler))) {}
  ~BackgroundScope() { SetBackgroundTasksHandler(previous_); }
  BackgroundScope(const BackgroundScope&) = delete;
  BackgroundScope& operator=(const BackgroundScope&) = delete;

 private:
  std::function<void()> previous_;
};

// A random expression over the names, with every operator and function the
// rules know.
inline std::string RandomExpression(std::mt19937& random, const std::vector<std::string>& names,
                                    int depth) {
  auto pick = [&random](int count) { return static_cast<int>(random() % count); };
  if (depth == 0 || pick(4) == 0) {
    if (pick(10) < 7) return names[pick(static_cast<int>(names.size()))];
    static const char* kNumbers[] = {"0", "1", "2", "3", "0.5", "1.5", "10", "0.001"};
    return kNumbers[pick(8)];
  }
  auto sub = [&] { return RandomExpression(random, names, depth - 1); };
  switch (pick(12)) {
    case 0: return sub() + " + " + sub();
    case 1: return sub() + " - " + sub();
    case 2:
    case 3: return sub() + "*" + sub();
    case 4: return "(" + sub() + ")/(" + sub() + ")";
    case 5: return "(" + sub() + ")^" + (pick(2) ? "2" : "(" + sub() + ")");
    case 6: return "-(" + sub() + ")";
    case 7: {
      static const char* kFunctions[] = {"sin", "cos", "exp", "ln", "log", "sqrt", "atan"};
      return std::string(kFunctions[pick(7)]) + "(" + sub() + ")";
    }
    case 8: return "atan(" + sub() + ", " + sub() + ")";
    default: return "(" + sub() + ")";
  }
}

// A small system of guessed unknowns x1.. (one to four), an input a, lines
// that propagation finishes and a result y, with the Newton settings to
// solve it by: many fail in every way a Newton solve can (errors on the way,
// no convergence, singular Jacobians, residuals that cannot be evaluated).
struct RandomSystem {
  std::string source;
  std::string inputs;
  int32_t maxIterations;
  int32_t maxToRemove;
};

inline RandomSystem MakeRandomSystem(std::mt19937& random) {
  RandomSystem system;
  const int unknowns = 1 + static_cast<int>(random() % 4);
  std::vector<std::string> names;
  for (int i = 1; i <= unknowns; ++i) names.push_back("x" + std::to_string(i));
  names.push_back("a");
  const int lines = unknowns + static_cast<int>(random() % 2);
  for (int line = 0; line < lines; ++line) {
    system.source +=
        RandomExpression(random, names, 3) + " = " + RandomExpression(random, names, 1) + "\r";
  }
  system.source += "y = " + RandomExpression(random, names, 2) + "\r";
  system.inputs = "a=" + Str(0.5 + static_cast<double>(random() % 5)) + "; ";
  for (int i = 1; i <= unknowns; ++i) {
    const double guess = static_cast<double>(static_cast<int>(random() % 9) - 4) * 0.5;
    system.inputs += "x" + std::to_string(i) + "?" + Str(guess) + "; ";
  }
  system.maxIterations = static_cast<int32_t>(4 + random() % 30);
  system.maxToRemove = static_cast<int32_t>(random() % 3);
  return system;
}

}  // namespace tamrix::testing

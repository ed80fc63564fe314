/*
 * Tests for SolveCycle, which turns Input cells into the number, guess or range of a Value and
 * then solves a parsed EquationSet. ApplyInput and IsValidInput are checked on their own, and
 * ApplyInputs on a set. Run's result gives the propagation answer, whether a solver ran, the
 * status line and the messages. Every test calls SetDefaults and then Parse, with each line ending
 * in "\r", before any inputs are applied or Run is called. The cancel handler is swapped in around
 * a run and the previous one is put back after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/EquationSet.h"
#include "model/SolveCycle.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {
namespace {

// A row with only its Name and Input cells filled in, as the window gives it to SolveCycle.
VariableRow Row(const std::string& name, const std::string& input) {
  VariableRow row;
  row[kColName] = name;
  row[kColInput] = input;
  return row;
}

struct InputCase {
  const char* before;  // the Input the value had: its marks stay until released
  const char* input;
  bool number;  // holds a given number
  double numberval;
  bool hasGuess;
  bool hasRange;
  // For a range, guess holds its first end and guess2 its second, so "?5:0" keeps 5 then 0; guess
  // is checked only when a guess or range is expected, and guess2 only for a range.
  double guess;
  double guess2;
};

TEST(SolveCycleInput, EachKindOfInputReleasesTheMarksOfTheOthers) {
  const InputCase cases[] = {
      {"?-5:0", "?1", false, 0, true, false, 1, 0},
      {"?2", "?-5:0", false, 0, false, true, -5, 0},
      {"?2", "3", true, 3, false, false, 2, 0},
      {"?-5:0", "4.5", true, 4.5, false, false, -5, 0},
      {"?-5:0", "", false, 0, false, false, -5, 0},
      // Blanks around the numbers, exponents and leading or trailing points.
      {"", " 3 ", true, 3, false, false, 0, 0},
      {"", "-.5", true, -0.5, false, false, 0, 0},
      {"", "+2.", true, 2, false, false, 0, 0},
      {"", "1e5", true, 1e5, false, false, 0, 0},
      {"?2", "? 2.5E-1", false, 0, true, false, 0.25, 0},
      {"", "?-1e-3 : 2E2", false, 0, false, true, -1e-3, 200},
      // Anything else is no input, whatever marks the value had.
      {"7", "?", false, 7, false, false, 0, 0},
      {"?2", "?1:2:3", false, 0, false, false, 0, 0},
      {"?-5:0", "  12abc", false, 0, false, false, 0, 0},
      {"7", "abc", false, 0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    Value value;
    // The earlier input is applied first so that any marks it set must be cleared by the second;
    // for example "?2" then "3" leaves number 3 with hasGuess false.
    SolveCycle::ApplyInput(value, c.before);
    SolveCycle::ApplyInput(value, c.input);
    const std::string context = std::string(c.before) + " then " + c.input;
    EXPECT_EQ(value.HasNumberValue(true), c.number) << context;
    // Only a given number carries kTagInput; "7" followed by "abc" goes back to kTagUndefined.
    EXPECT_EQ(value.tag, c.number ? kTagInput : kTagUndefined) << context;
    if (c.number) {
      EXPECT_EQ(value.numberval, c.numberval) << context;
    }
    EXPECT_EQ(value.hasGuess, c.hasGuess) << context;
    EXPECT_EQ(value.hasRange, c.hasRange) << context;
    if (c.hasGuess || c.hasRange) {
      EXPECT_EQ(value.guess, c.guess) << context;
    }
    if (c.hasRange) {
      EXPECT_EQ(value.guess2, c.guess2) << context;
    }
  }
}

TEST(SolveCycleInput, OnlyNumbersGuessesAndRangesAreInputs) {
  // The empty string is valid and means no input; blanks are allowed around the numbers and after
  // "?", but " ?2" with a blank before "?" is rejected.
  const char* valid[] = {"",   "0",     "-2",   "+.5",  "5.",   "1.5e-3",    "2E+10", "\t4\t",
                         "?3", "?-0.5", "? 7 ", "?0:5", "?5:0", "?-1e3:1e3", "?1 : 2"};
  for (const char* input : valid) EXPECT_TRUE(SolveCycle::IsValidInput(input)) << input;
  const char* invalid[] = {"abc",  "?2?3", "?abc", "?",   "?:",     "?1:", "?:2", "?1:2:3",
                           "1,5",  "1 2",  "--1",  "e5",  ".",      "1e",  "1e+", "12abc",
                           "0x10", "inf",  "nan",  " ?2", "?2\n?3", "3 '"};
  for (const char* input : invalid) EXPECT_FALSE(SolveCycle::IsValidInput(input)) << input;
}

TEST(SolveCycleInput, CommentRowsEmptyNamesAndUnknownNamesAreSkipped) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("y = 2*x\r");
  // "'y" is a comment row, "" has no name and w is not in the set, so only x = 3 is applied and y
  // stays without a number.
  SolveCycle::ApplyInputs(set, {Row("'y", "5"), Row("", "6"), Row("w", "7"), Row("x", "3")});
  EXPECT_FALSE(set.variables()->Lookup("y")->HasNumberValue(true));
  EXPECT_EQ(set.variables()->Lookup("x")->numberval, 3);
  EXPECT_EQ(set.variables()->Lookup("x")->tag, kTagInput);
}

struct RunCase {
  const char* source;
  std::vector<VariableRow> rows;
  const char* propagation;
  bool solverRan;
  const char* status;
};

TEST(SolveCycleRun, ChoosesTheSolverTheInputsAskFor) {
  // propagation is propagation's own answer; status differs from it only in cases where the solver
  // ran.
  const RunCase cases[] = {
      // Given numbers only: propagation alone, its answer is the status.
      {"y = 2*x\r", {Row("x", "3")}, "Solved", false, "Solved"},
      {"y = 2*x\r",
       {Row("x", "3"), Row("y", "5")},
       "Equations are overdetermined",
       false,
       "Equations are overdetermined"},
      // A guess: Newton iteration.
      {"x*x = 2\r", {Row("x", "?1")}, "Solved", true, "Solved"},
      {"x*x = 4\rz = 3\rz = 3\r", {Row("x", "?1")}, "Solved", true, kUnableToSolve},
      {"x*x = 4\r", {Row("x", "?0:5")}, "Solved", true, "Solved"},
      {"x*x = 4\r", {Row("x", "?-5:-3")}, "Solved", true, kUnableToSolve},
  };
  for (const auto& c : cases) {
    EquationSet set;
    set.SetDefaults();
    set.Parse(c.source);
    const SolveCycle::Result result = SolveCycle::Run(set, c.rows);
    EXPECT_EQ(result.propagation, c.propagation) << c.source;
    EXPECT_EQ(result.solverRan, c.solverRan) << c.source;
    EXPECT_EQ(result.status, c.status) << c.source;
  }
}

// Integrals written `levels` deep: "y = integral(integral(a*b, b, 0, 1), a, 0, 1)".
std::string NestedIntegrals(int levels) {
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
  std::string body;
  for (int i = 0; i < levels; ++i) body += (i ? "*" : "") + std::string(names[i]);
  for (int i = levels - 1; i >= 0; --i) body = "integral(" + body + ", " + names[i] + ", 0, 1)";
  return "y = " + body;
}

// A set whose integrals may take few samples, so that a test reaches the cap.
class SmallSampleBudget : public EquationSet {
 public:
  // The per-step sample budget is set in the constructor, before the test calls SetDefaults and
  // Parse.
  explicit SmallSampleBudget(int64_t perStep) { SetSamplesPerStep(perStep); }
};

TEST(SolveCycleRun, AnIntegralStoppedByALimitIsNotHiddenBySolved) {
  struct LimitCase {
    std::string source;
    int32_t steps;
    int64_t samplesPerStep;
    std::vector<VariableRow> rows;
    bool cancel;
    const char* status;
  };
  const std::string newton = "\rx*x = 2\r";
  // The first two cases exceed the nesting depth and the total sample count; the last, two levels
  // with 24 steps, stays within both limits.
  const LimitCase cases[] = {
      // Newton solves the other line and answers "Solved".
      {NestedIntegrals(6) + newton,
       2,
       1 << 19,
       {Row("x", "?1")},
       false,
       "Integrals nested too deeply"},
      {NestedIntegrals(3) + newton,
       1000,
       1,
       {Row("x", "?1")},
       false,
       "Integrals need too many samples"},
      // Propagation alone: its own answer already names the limit.
      {NestedIntegrals(6) + "\r", 2, 1 << 19, {}, false, "Integrals nested too deeply"},
      // A cancel has the last word.
      {NestedIntegrals(6) + newton, 2, 1 << 19, {Row("x", "?1")}, true, kCancelled},
      // Within the limits.
      {NestedIntegrals(2) + newton, 24, 1 << 19, {Row("x", "?1")}, false, "Solved"},
  };
  for (const auto& c : cases) {
    SmallSampleBudget set(c.samplesPerStep);
    set.SetDefaults();
    // The step count is set after SetDefaults, so the defaults cannot overwrite it.
    set.settings().integrationSteps = c.steps;
    set.Parse(c.source);
    // The previous handler is restored after Run so that later cases and tests are not cancelled.
    auto previous = SetUserCancelledHandler([&] { return c.cancel; });
    const SolveCycle::Result result = SolveCycle::Run(set, c.rows);
    SetUserCancelledHandler(previous);
    EXPECT_EQ(result.status, c.status) << c.source;
  }
}

TEST(SolveCycleRun, ARangeAndAGuessAreBothUsed) {
  // Bisection over x, and Newton's method for y in each of its trials.
  EquationSet set;
  set.SetDefaults();
  set.Parse("x*x = 4\ry*y = 9\r");
  // x has a range and y has a guess, so Run must bisect over x and run Newton's method for y in
  // each trial; 2 and 3 are the positive roots.
  const SolveCycle::Result result = SolveCycle::Run(set, {Row("x", "?0:5"), Row("y", "?1")});
  EXPECT_EQ(result.status, "Solved");
  EXPECT_EQ(Str(set.variables()->Lookup("x")->numberval), "2");
  EXPECT_EQ(Str(set.variables()->Lookup("y")->numberval), "3");
  // Both checks are made on the set after Run, so they describe the inputs it kept.
  EXPECT_TRUE(SolveCycle::NeedBinarySearch(set));
  EXPECT_TRUE(SolveCycle::NeedIterativeSolve(set));
}

TEST(SolveCycleRun, ACancelledNewtonSolveSaysCancelled) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("x*x = 2\r");
  auto previous = SetUserCancelledHandler([] { return true; });
  const SolveCycle::Result result = SolveCycle::Run(set, {Row("x", "?1")});
  SetUserCancelledHandler(previous);
  // The set records the cancel itself, as well as the result's status.
  EXPECT_TRUE(set.hasBeenCancelled());
  EXPECT_EQ(result.status, kCancelled);
}

TEST(SolveCycleRun, ARunStartsFromCleanErrorsAndTriggers) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("y = 1/x\r");
  // Each message ends with "\r"; the error also stays on the equation's own entry in eqerrors.
  EXPECT_EQ(SolveCycle::Run(set, {Row("x", "0")}).messages, "Division by zero\r");
  EXPECT_EQ(set.eqerrors()[0], "Division by zero");
  // A second Run on the same set must clear the earlier division error; with x = 2, y comes out as
  // 1/2.
  const SolveCycle::Result again = SolveCycle::Run(set, {Row("x", "2")});
  EXPECT_EQ(again.messages, "");
  EXPECT_EQ(set.eqerrors()[0], "");
  EXPECT_EQ(set.variables()->Lookup("y")->numberval, 0.5);
}

}  // namespace
}  // namespace tamrix

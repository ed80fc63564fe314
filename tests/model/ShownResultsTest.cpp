// What a document shows after a solve, as the window shows it: the Output
// and status cells of the variables, each equation's status cell and the
// status line, for powers, inverses that must give back what they inverted,
// guesses and ranges, and inputs and equations that are not well formed.
// Expected outputs are closed forms shown to ten digits (-2 for the cube
// root of -8, pi for sin(x) = 0 in [3, pi], cot(0.5) for atan(x, 1) = 0.5).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ShownCases.h"
#include "model/Document.h"
#include "model/SolveCycle.h"

namespace tamrix {
namespace {

using testing::Case;
using testing::kLogOfZero;
using testing::kNoRealSolution;
using testing::StoppedOnLine;

void RunCases(const std::vector<Case>& cases) { testing::RunShownCases(cases); }

TEST(ShownResults, Powers) {
  RunCases({
      {{"x^2 = 0"}, {}, {{"x", "0"}}, {""}, "Solved"},
      {{"(x - 1)^2 = 0"}, {{"x", "?3"}}, {{"x", "1"}}, {""}, "Solved"},
      {{"x^3 = 0 - 8"}, {}, {{"x", "-2"}}, {""}, "Solved"},
      {{"x^3 = -8"}, {}, {{"x", "-2"}}, {""}, "Solved"},
      {{"x^5 = -32"}, {}, {{"x", "-2"}}, {""}, "Solved"},
      {{"y = (0 - 3)^3"}, {}, {{"y", "-27"}}, {""}, "Solved"},
      {{"x^2 = -4"}, {}, {{"x", "", "???"}}, {kNoRealSolution}, StoppedOnLine(kNoRealSolution, 1)},
      // x1 + x2 + x3 = 6, x2 = 2 x3, x1 x3 = 2: x3 = 1 + 1/sqrt(3).
      {{"x1 + x2 + x3 = 6", "(x2 - 2*x3)^2 = 0", "x1*x3 = 2"},
       {{"x1", "?1.5"}, {"x2", "?3"}, {"x3", "?1.5"}},
       {{"x1", "1.267949192"}, {"x2", "3.154700538"}, {"x3", "1.577350269"}},
       {"", "", ""},
       "Solved"},
  });
}

TEST(ShownResults, InversesGiveBackWhatTheyInverted) {
  RunCases({
      {{"sqrt(x) = 0 - 2"},
       {},
       {{"x", "", "???"}},
       {kNoRealSolution},
       StoppedOnLine(kNoRealSolution, 1)},
      {{"atan(x, 1) = 0 - 0.5"},
       {},
       {{"x", "", "???"}},
       {kNoRealSolution},
       StoppedOnLine(kNoRealSolution, 1)},
      {{"atan(x, 1) = 0.5"}, {}, {{"x", "1.830487722"}}, {""}, "Solved"},
      {{"sin(x) = 2"},
       {},
       {{"x", "", "???"}},
       {kNoRealSolution},
       StoppedOnLine(kNoRealSolution, 1)},
      {{"y = log(0)"}, {}, {{"y", "", "???"}}, {kLogOfZero}, StoppedOnLine(kLogOfZero, 1)},
      {{"y = ln(0)"}, {}, {{"y", "", "???"}}, {kLogOfZero}, StoppedOnLine(kLogOfZero, 1)},
      {{"5 = 0/x"}, {}, {{"x", "", "???"}}, {kNoRealSolution}, StoppedOnLine(kNoRealSolution, 1)},
  });
}

TEST(ShownResults, GuessesAndRanges) {
  RunCases({
      {{"sin(x) = 0"}, {{"x", "?3:3.141592653589793"}}, {{"x", "3.141592654"}}, {""}, "Solved"},
      {{"x^2 = 4"},
       {{"x", "?-5:-3"}},
       {{"x", "", "???"}},
       {kNoSolutionInRange},
       StoppedOnLine(kNoSolutionInRange, 1)},
      {{"x^2 = 4"}, {{"x", "?-3"}}, {{"x", "-2"}}, {""}, "Solved"},
      {{"x*x = 4"}, {{"x", "?-3"}}, {{"x", "-2"}}, {""}, "Solved"},
      {{"cos(x) = 0.5"}, {{"x", "?5"}}, {{"x", "5.235987756"}}, {""}, "Solved"},
      // The only answer for y (1) lies outside its range.
      {{"x + y = 3", "x - y = 1"},
       {{"x", "?0:5"}, {"y", "?2:5"}},
       {{"y", kNoSolutionInRange}},
       {"", ""},
       kUnableToSolve},
  });
}

TEST(ShownResults, InputsThatAreNotNumbersGuessesOrRanges) {
  RunCases({
      // Taken as no input: x is undetermined and nothing divides by zero.
      {{"y = 1/x"},
       {{"x", "abc"}},
       {{"x", SolveCycle::kNotANumber, "???"}, {"y", "", "???"}},
       {""},
       kUndeterminedStatus},
      {{"x*x = 4"},
       {{"x", "?2?3"}},
       {{"x", SolveCycle::kNotANumber, "???"}},
       {""},
       kUndeterminedStatus},
      {{"x*x = 4"},
       {{"x", "?1:2:3"}},
       {{"x", SolveCycle::kNotANumber, "???"}},
       {""},
       kUndeterminedStatus},
      // Computed from the equations all the same; the row still says why
      // its Input was not used.
      {{"y = 2*x", "x = 3"},
       {{"x", "1,5"}},
       {{"x", SolveCycle::kNotANumber}, {"y", "6"}},
       {"", ""},
       "Solved"},
      {{"y = 2*x"}, {{"x", " 1.5e1 "}}, {{"y", "30"}}, {""}, "Solved"},
      // A variable that no equation names says so as well.
      {{"y = 2"},
       {{"w", "q"}, {"v", "1e-400"}, {"u", "4"}},
       {{"w", SolveCycle::kNotANumber}, {"v", kNumberTooSmall}, {"u", ""}, {"y", "2"}},
       {""},
       "Solved"},
  });
}

TEST(ShownResults, EquationsWithABracketLeftOpenOrNeverOpened) {
  RunCases({
      {{"u = (1 + 2"}, {}, {}, {"Missing right parenthesis"}, "1 error detected"},
      {{"y = sin(x", "x = a)"},
       {},
       {},
       {"Missing right parenthesis", "Unmatched right parenthesis"},
       "2 errors detected"},
      {{"u = (1 + 2)"}, {}, {{"u", "3"}}, {""}, "Solved"},
  });
}

}  // namespace
}  // namespace tamrix

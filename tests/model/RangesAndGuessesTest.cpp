// Ranges and guesses as a user gives them: bisection solves an equation
// whatever side its terms are on, a guess beside a range is used, and a
// "???" says what stopped it. Expected roots are closed forms, or SciPy's
// brentq to ten digits where there is none.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ShownCases.h"
#include "model/Document.h"
#include "model/SolveCycle.h"
#include "platform/core/Text.h"

namespace tamrix {
namespace {

using testing::RunShownCases;
using testing::StoppedFor;
using testing::StoppedOnLine;

TEST(RangesAndGuesses, BisectionSolvesAnEquationWhateverSideItsTermsAreOn) {
  const double sqrt3 = std::sqrt(3.0);
  RunShownCases({
      // e^x = 3x: x = -W(-1/3), both branches (brentq).
      {{"exp(x) - 3*x = 0"}, {{"x", "?1:3"}}, {{"x", "1.512134552"}}, {""}, "Solved"},
      {{"exp(x) - 3*x = 0"}, {{"x", "?0:1"}}, {{"x", "0.6190612867"}}, {""}, "Solved"},
      {{"3*x - exp(x) = 0"}, {{"x", "?1:3"}}, {{"x", "1.512134552"}}, {""}, "Solved"},
      {{"0 = exp(x) - 3*x"}, {{"x", "?1:3"}}, {{"x", "1.512134552"}}, {""}, "Solved"},
      {{"x^3 - 3*x = 0"}, {{"x", "?1:3"}}, {{"x", Str(sqrt3)}}, {""}, "Solved"},
      {{"sin(x) - 0.5*x = 0"}, {{"x", "?1:3"}}, {{"x", "1.895494267"}}, {""}, "Solved"},
      {{"ln(x) - 1/x = 0"}, {{"x", "?1:2"}}, {{"x", "1.763222834"}}, {""}, "Solved"},
      {{"exp(x) - 4*x = 0"}, {{"x", "?1:3"}}, {{"x", "2.153292364"}}, {""}, "Solved"},
      // The Dottie number, cos x = x.
      {{"cos(x) - x = 0"}, {{"x", "?0:1"}}, {{"x", "0.7390851332"}}, {""}, "Solved"},
      // Roots at 0, inside the range and at its end.
      {{"x*x*x = x"}, {{"x", "?-0.5:0.5"}}, {{"x", "0"}}, {""}, "Solved"},
      {{"x^3 - 3*x = 0"}, {{"x", "?-1:1"}}, {{"x", "0"}}, {""}, "Solved"},
      {{"sin(x) - x*x = 0"}, {{"x", "?0:0.5"}}, {{"x", "0"}}, {""}, "Solved"},
      // A root at the end of the range.
      {{"x*x*x - 8 = 0"}, {{"x", "?2:3"}}, {{"x", "2"}}, {""}, "Solved"},
      // Scaled: the same root in other units.
      {{"exp(x/s) - 3*x/s = 0"},
       {{"s", "1e-20"}, {"x", "?1e-20:3e-20"}},
       {{"x", "1.512134552e-20"}},
       {""},
       "Solved"},
      // No root in the range: it says so.
      {{"x*x - 4 = 0"},
       {{"x", "?-1:1"}},
       {{"x", "", "???"}},
       {""},
       StoppedFor("No sign change in the range of x")},
  });
}

TEST(RangesAndGuesses, AGuessBesideARangeIsUsed) {
  // x^2 + x = z and x^3 = z + x/2 meet where x^2 - x - 1.5 = 0.
  const double x = (1 + std::sqrt(7.0)) / 2;
  RunShownCases({
      // Independent: Newton for x after the bisection for z.
      {{"x*x = 2", "z^3 - z = 0.5"},
       {{"x", "?1"}, {"z", "?1:2"}},
       {{"x", Str(std::sqrt(2.0))}, {"z", "1.191487884"}},
       {"", ""},
       "Solved"},
      // Coupled: Newton for x inside every bisection trial of z.
      {{"x*x + x = z", "x*x*x = z + 0.5*x"},
       {{"x", "?2"}, {"z", "?4:6"}},
       {{"x", Str(x)}, {"z", Str(x * x + x)}},
       {"", ""},
       "Solved"},
      // A range with a root beside a guess that cannot be solved.
      {{"x*x = 0 - 1", "z^3 - z = 0.5"},
       {{"x", "?1"}, {"z", "?1:2"}},
       {{"x", "", "???"}, {"z", "1.191487884"}},
       {"", ""},
       StoppedFor("Unable to solve: Newton's method did not converge")},
  });
}

TEST(RangesAndGuesses, AMarkSaysWhatStoppedIt) {
  struct MarkCase {
    std::vector<std::string> equations;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::string status;
    std::string explanation;  // the first words of it
  };
  const std::string newton = StoppedFor("Unable to solve: Newton's method did not converge");
  const MarkCase cases[] = {
      {{"sqrt(x) = 0 - 2"},
       {},
       StoppedOnLine(testing::kNoRealSolution, 1),
       "x could not be computed: line 1 says \"No real solution\"."},
      // The guess changes nothing: the line has no real solution.
      {{"sqrt(x) = 0 - 2"},
       {{"x", "?2.3"}},
       StoppedOnLine(testing::kNoRealSolution, 1),
       "x could not be computed: line 1 says \"No real solution\"."},
      {{"x*x = 4"},
       {{"x", "?-5:-3"}},
       StoppedFor("No sign change in the range of x"),
       "The equation that determines x does not change sign over its range"},
      {{"x^2 = 4"},
       {{"x", "?-5:-3"}},
       StoppedOnLine(kNoSolutionInRange, 1),
       "x could not be computed: line 1 says \"No solution lies in the range given\"."},
      {{"x*x = 0 - 1"}, {{"x", "?1"}}, newton, "Newton's method did not converge from the guess"},
      {{"x*x - 2*x + 1 = 0"},
       {{"x", "?2"}},
       StoppedFor("Unable to solve: Newton's method did not settle"),
       "Newton's method came close to a value of x but its digits did not settle"},
      // Nothing stopped it: nothing determines it. Only then a guess is
      // suggested.
      {{"x*x = 2"}, {}, kUndeterminedStatus, "Try guessing a value for x"},
      {{"y = 2*x"}, {}, kUndeterminedStatus, "If you want the value of x"},
  };
  for (const MarkCase& c : cases) {
    Document document;
    std::string status;
    testing::TypeIn(document, c.equations, c.inputs, status);
    EXPECT_EQ(status, c.status) << c.equations[0];
    const Document::Explanation explanation = document.ExplainUndetermined("x");
    EXPECT_EQ(explanation.text.rfind(c.explanation, 0), 0u)
        << c.equations[0] << ": " << explanation.text;
    // A variable with a guess or a range is never told to guess.
    if (!c.inputs.empty()) {
      EXPECT_EQ(explanation.text.find("Try guessing"), std::string::npos) << c.equations[0];
    }
  }
}

}  // namespace
}  // namespace tamrix

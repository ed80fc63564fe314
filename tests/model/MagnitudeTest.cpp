// A set gives the same status and the same digits whatever unit it is
// written in: contradictions are found at any scale, a root at 0 is found
// and shown as 0, a number below the smallest normal double is reported
// rather than shown as 0, a line with an error is never shown as solved,
// and an equation multiplied through by a constant solves as before.
// Expected values are closed forms.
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

using testing::Case;
using testing::RunShownCases;
using testing::StoppedOnLine;

constexpr const char* kOverdetermined = "Overdetermined";

TEST(Magnitude, AContradictionIsOneAtAnyScale) {
  RunShownCases({
      // E = h f is 3.313e-19, not 1e-19.
      {{"E = h*f"},
       {{"h", "6.626e-34"}, {"f", "5e14"}, {"E", "1e-19"}},
       {},
       {kOverdetermined},
       kOverdeterminedStatus},
      {{"x = 3e-13", "x + y = 1e-13", "y = 5e-13"},
       {},
       {},
       {"", "", kOverdetermined},
       kOverdeterminedStatus},
      {{"x = 1e-300", "x = 2e-300"}, {}, {}, {"", kOverdetermined}, kOverdeterminedStatus},
      // Equal to rounding is equal.
      {{"x = 0.1 + 0.2", "x = 0.3"}, {}, {{"x", "0.3"}}, {"", ""}, "Solved"},
      // A root is never negative, however small.
      {{"sqrt(x) = y"},
       {{"x", "1e-30"}, {"y", "-1e-15"}},
       {},
       {kOverdetermined},
       kOverdeterminedStatus},
      {{"sqrt(x) = y"}, {{"x", "1e-30"}, {"y", "1e-15"}}, {}, {""}, "Solved"},
      // An integral or derivative that is 0 agrees with 0 to its own
      // accuracy, and is shown as 0.
      {{"y = integral(sin(x), x, 0, 2*3.141592653589793)", "y = 0"},
       {},
       {{"y", "0"}},
       {"", ""},
       "Solved"},
      {{"y = integral(sin(x), x, 0, 2*3.141592653589793)"}, {}, {{"y", "0"}}, {""}, "Solved"},
      {{"y = derivative(sin(x), x, 3.141592653589793/2)", "y = 0"},
       {},
       {{"y", "0"}},
       {"", ""},
       "Solved"},
      {{"y = integral(x, x, 0, 1)", "y = 0.6"},
       {},
       {},
       {kOverdetermined, ""},
       kOverdeterminedStatus},
  });
}

TEST(Magnitude, ARootAtZeroIsFoundAndShownAsZero) {
  RunShownCases({
      {{"a*a*a + a = 0"}, {{"a", "?1"}}, {{"a", "0"}}, {""}, "Solved"},
      // b^3 + b = 0.001: b = 0.000999999000003 to 15 digits.
      {{"a*a*a + a = 0", "b*b*b + b = 0.001"},
       {{"a", "?1"}, {"b", "?1"}},
       {{"a", "0"}, {"b", "0.000999999"}},
       {"", ""},
       "Solved"},
      {{"a*a*a + a = 0", "b*b*b + b = 0.001", "c*exp(c) = 0", "d*d + d = 0"},
       {{"a", "?1"}, {"b", "?1"}, {"c", "?0.3"}, {"d", "?0.3"}},
       {{"a", "0"}, {"b", "0.000999999"}, {"c", "0"}, {"d", "0"}},
       {"", "", "", ""},
       "Solved"},
      {{"y*y*y + y = x"}, {{"x", "0"}, {"y", "?1"}}, {{"y", "0"}}, {""}, "Solved"},
      // A sum whose terms cancel is 0 to rounding, at any scale.
      {{"Fnet = F1 + F2 + F3", "Fnet = 0"},
       {{"F1", "0.1"}, {"F2", "0.2"}, {"F3", "-0.3"}},
       {{"Fnet", "0"}},
       {"", ""},
       "Solved"},
      {{"Fnet = F1 + F2 + F3", "Fnet = 0"},
       {{"F1", "0.1e30"}, {"F2", "0.2e30"}, {"F3", "-0.3e30"}},
       {{"Fnet", "0"}},
       {"", ""},
       "Solved"},
  });
}

TEST(Magnitude, AGraphThroughARootAtZeroKeepsThePoint) {
  Document document;
  std::string status;
  testing::TypeIn(document, {"y*y*y + y = x"}, {{"y", "?1"}}, status);
  document.graph.xVbl = "x";
  document.graph.xStart = "0";
  document.graph.xFinish = "2";
  document.graph.xStep = "1";
  document.graph.rows[0].expression = "y";
  ASSERT_TRUE(document.ComputeGraph().ok);
  const GraphSamples& samples = document.graphSamples;
  ASSERT_EQ(samples.nvalues, 3);
  // y^3 + y = x: y = 0, then the real roots for x = 1 and 2 (Cardano).
  const double roots[] = {0.0, 0.6823278038280193, 1.0};
  for (int j = 0; j < 3; ++j) {
    ASSERT_TRUE(samples.have[0][j]) << j;
    EXPECT_NEAR(samples.yvalues[0][j], roots[j], 1e-12) << j;
  }
}

TEST(Magnitude, UnderflowIsReportedNeverAQuietZero) {
  RunShownCases({
      // x = e^-800 = 3.7e-348 and e^-744 = 1.2e-323 lie below the smallest
      // normal double.
      {{"ln(x) = 0 - 800"},
       {},
       {{"x", "", "???"}},
       {kNumberTooSmall},
       StoppedOnLine(kNumberTooSmall, 1)},
      {{"ln(x) = 0 - 744"},
       {},
       {{"x", "", "???"}},
       {kNumberTooSmall},
       StoppedOnLine(kNumberTooSmall, 1)},
      {{"y = 1e-200*1e-200"},
       {},
       {{"y", "", "???"}},
       {kNumberTooSmall},
       StoppedOnLine(kNumberTooSmall, 1)},
      {{"y = exp(0 - 800)"},
       {},
       {{"y", "", "???"}},
       {kNumberTooSmall},
       StoppedOnLine(kNumberTooSmall, 1)},
      // Literals a double cannot hold to the digits shown.
      {{"y = 1e-320*1e20"}, {}, {}, {kNumberTooSmall}, "1 error detected"},
      {{"x^2 = 1e-320"}, {}, {}, {kNumberTooSmall}, "1 error detected"},
      {{"exp(x) = 1e-320"}, {}, {}, {kNumberTooSmall}, "1 error detected"},
      {{"y = 1e400"}, {}, {}, {kNumberTooLarge}, "1 error detected"},
      // Inputs likewise: the row says why it was not used.
      {{"y = 2*x"},
       {{"x", "1e-320"}},
       {{"x", kNumberTooSmall, "???"}, {"y", "", "???"}},
       {""},
       kUndeterminedStatus},
      {{"y = 2*x"},
       {{"x", "?1e-320"}},
       {{"x", kNumberTooSmall, "???"}, {"y", "", "???"}},
       {""},
       kUndeterminedStatus},
      // Just above the smallest normal double, and an exact zero, are fine.
      {{"y = 1e-300*1e-7"}, {}, {{"y", "1e-307"}}, {""}, "Solved"},
      {{"y = 0*1e-300"}, {}, {{"y", "0"}}, {""}, "Solved"},
  });
}

TEST(Magnitude, ALineWithAnErrorIsNeverShownAsSolved) {
  RunShownCases({
      {{"exp(x) = 0"}, {}, {{"x", "Log of zero"}}, {testing::kLogOfZero}, testing::kLogOfZero},
      // True for every x: x is undetermined, and nothing is an error.
      {{"1^x = 1"}, {}, {{"x", "", "???"}}, {""}, kUndeterminedStatus},
      {{"x^0 = 1"}, {}, {{"x", "", "???"}}, {""}, kUndeterminedStatus},
      {{"x*0 = 0"}, {}, {{"x", "", "???"}}, {""}, kUndeterminedStatus},
      {{"0/x = 0"}, {}, {{"x", "", "???"}}, {""}, kUndeterminedStatus},
      // True for no x.
      {{"1^x = 2"},
       {},
       {{"x", "Log or exponentiation error"}},
       {testing::kLogOfZero},
       testing::kLogOfZero},
  });
}

TEST(Magnitude, AnEquationMultipliedThroughSolvesAsBefore) {
  // x^2 + y = 2 and x + 2 y^2 = 3 meet at (1, 1); multiplying the first by
  // 1e16 changes nothing.
  for (const char* first :
       {"x*x + y = 2", "1e16*x*x + 1e16*y = 2e16", "1e-16*x*x + 1e-16*y = 2e-16"}) {
    RunShownCases({{{first, "x + 2*y*y = 3"},
                    {{"x", "?0.8"}, {"y", "?1.3"}},
                    {{"x", "1"}, {"y", "1"}},
                    {"", ""},
                    "Solved"}});
  }
}

// The families of sets written with a unit factor s, and their answers in
// units of s from closed forms.
struct Family {
  std::vector<std::string> equations;
  // Input cells, with "s" standing for the unit (given as a number).
  std::vector<std::pair<std::string, std::string>> inputs;
  std::vector<std::pair<std::string, double>> answers;  // name, answer / s^power
  int power = 1;
  std::string status = "Solved";
  std::vector<std::string> lines = {};
};

// The real root of r^3 - r - 1/2 = 0 (Cardano), and W(2), Lambert's function
// at 2 (w e^w = 2).
const double kCubicRoot = std::cbrt(0.25 + std::sqrt(1.0 / 16 - 1.0 / 27)) +
                          std::cbrt(0.25 - std::sqrt(1.0 / 16 - 1.0 / 27));
constexpr double kLambertW2 = 0.8526055020137254913;

TEST(Magnitude, SetsWrittenInAnyUnitGiveTheSameStatusAndDigits) {
  const std::vector<Family> families = {
      {{"x + y = 3*s", "x - y = s"}, {{"x", "?0.5"}, {"y", "?0.5"}}, {{"x", 2}, {"y", 1}}},
      {{"x*y = 2*s*s", "x + y = 3*s"}, {{"x", "?0.5"}, {"y", "?2.5"}}, {{"x", 1}, {"y", 2}}},
      {{"x*x*x - s*s*x = 0.5*s*s*s"}, {{"x", "?1:2"}}, {{"x", kCubicRoot}}},
      {{"x*x*x - s*s*x = 0.5*s*s*s"}, {{"x", "?1.5"}}, {{"x", kCubicRoot}}},
      {{"x*exp(x/s) = 2*s"}, {{"x", "?1"}}, {{"x", kLambertW2}}},
      {{"y = integral(t*t, t, 0, s)"}, {}, {{"y", 1.0 / 3}}, 3},
      {{"y = integral(exp(t/s), t, 0, s)"}, {}, {{"y", std::exp(1.0) - 1}}},
      {{"a*a*a + a*s*s = 0"}, {{"a", "?1"}}, {{"a", 0}}},
      {{"x = 3*s", "x + y = s", "y = 5*s"},
       {},
       {},
       1,
       kOverdeterminedStatus,
       {"", "", kOverdetermined}},
      {{"E = h*f"},
       {{"h", "1"}, {"f", "=5"}, {"E", "2"}},
       {},
       1,
       kOverdeterminedStatus,
       {kOverdetermined}},
  };
  for (int exponent = -30; exponent <= 30; exponent += 10) {
    const double s = std::pow(10.0, exponent);
    for (const Family& family : families) {
      Case c;
      c.equations = family.equations;
      // Guesses, ranges and given numbers are in units of s ("=5" is a
      // plain number); s itself is given.
      c.inputs.push_back({"s", Str(s)});
      for (const auto& [name, input] : family.inputs) {
        std::string cell;
        if (input[0] == '=') {
          cell = input.substr(1);
        } else if (input[0] == '?') {
          const std::string rest = input.substr(1);
          const size_t colon = rest.find(':');
          cell = colon == std::string::npos ? "?" + Str(Val(rest) * s)
                                            : "?" + Str(Val(rest.substr(0, colon)) * s) + ":" +
                                                  Str(Val(rest.substr(colon + 1)) * s);
        } else {
          cell = Str(Val(input) * s);
        }
        c.inputs.push_back({name, cell});
      }
      for (const auto& [name, answer] : family.answers) {
        c.shown.push_back({name, Str(answer * std::pow(s, family.power))});
      }
      c.lines = family.lines;
      c.status = family.status;
      SCOPED_TRACE("s = " + Str(s));
      RunShownCases({c});
    }
  }
}

}  // namespace
}  // namespace tamrix

// Constraint propagation over whole documents: each case parses a source,
// gives inputs, solves and reads back the values, the per-line texts and the
// result, as the document window does.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "EngineTestSupport.h"

namespace tamrix {
namespace {

using testing::ExpectValues;
using testing::RunSolveCases;
using testing::SolveCase;
using testing::SolveDocument;

TEST(Propagation, ArithmeticRules) {
  const SolveCase cases[] = {
      {"y = a + b*c", "a=1; b=2; c=3", "y=7"},
      {"5 = 2 + b", "", "b=3"},
      {"r = a + 3", "r=5", "a=2"},
      {"r = a + b", "a=1; b=2; r=3", "r=3"},
      {"r = a + b", "a=1; b=2; r=4", "r=4", "", "Overdetermined", "Equations are overdetermined"},
      {"r = a - b", "a=5; r=2", "b=3"},
      {"r = a - b", "b=3; r=2", "a=5"},
      {"y = -x", "y=4", "x=-4"},
      {"y = -x", "x=4", "y=-4"},
      {"r = a*b", "a=2; r=6", "b=3"},
      {"r = a*b", "b=4; r=6", "a=1.5"},
      {"r = a*b", "a=0; r=5", "b=!Division by zero", "", "Division by zero"},
      // 0 times anything is 0: b is left to other equations.
      {"r = a*b", "a=0; r=0", "b=?"},
      {"y = 6/b", "y=2", "b=3"},
      {"y = a/b", "a=1; b=0", "y=?", "", "Division by zero"},
      {"0 = 1/x", "", "x=!Division by zero", "", "Division by zero"},
      // Nothing divided by zero gives 5: x is not 0.
      {"y = x/0", "y=5", "x=!Division by zero", "", "Division by zero"},
      {"y = x/4", "y=5", "x=20"},
      // All known with a zero divisor: no number is the quotient.
      {"y = a/b", "a=1; b=0; y=3", "y=3", "", "Overdetermined", "Equations are overdetermined"},
      {"y = log(x)", "x=-1; y=3", "y=3", "", "Overdetermined", "Equations are overdetermined"},
      {"y = x^0.5", "x=-4; y=2", "y=2", "", "Overdetermined", "Equations are overdetermined"},
      {"y = 2^3", "", "y=8"},
      {"8 = a^3", "", "a=2"},
      {"8 = 2^b", "", "b=3"},
      {"y = 1^b", "y=5", "b=!Log or exponentiation error", "",
       "Attempt to take the logarithm of zero"},
      // 1 to any power is 1, anything to the power 0 is 1, 0 to any power
      // is 0: the exponent (or base) is left undetermined, with no error.
      {"y = 1^b", "y=1", "b=?"},
      {"y = a^0", "y=1", "a=?"},
      {"y = 0^b", "y=0", "b=?"},
      {"0 = a^2", "", "a=0"},
      // Chained "=": the outer sign only gives the inner node's unused result.
      {"a = b = 3", "", "a=?; b=?"},
      {"x = y + 1\ry = 2", "", "x=3; y=2"},
  };
  RunSolveCases(cases);
}

TEST(Propagation, FunctionRules) {
  const SolveCase cases[] = {
      {"y = sin(x)", "x=0.5", "y=0.4794255386"},
      {"0.5 = sin(x)", "", "x=0.5235987756"},
      {"y = cos(x)", "x=0", "y=1"},
      {"0.5 = cos(x)", "", "x=1.047197551"},
      {"y = exp(1)", "", "y=2.718281828"},
      {"2 = exp(x)", "", "x=0.6931471806"},
      {"0 = exp(x)", "", "x=!Log of zero", "", "Attempt to take the logarithm of zero"},
      {"y = ln(0)", "", "y=?", "", "Attempt to take the logarithm of zero"},
      {"1 = ln(x)", "", "x=2.718281828"},
      {"y = log(x)", "x=10", "y=2.302585093"},
      {"y = sqrt(0.00005)", "", "y=0.007071067812"},
      // Below zero by more than rounding is below zero, however little; a
      // difference whose terms cancel is zero to rounding.
      {"y = sqrt(x)", "x=-0.00005", "y=?", "", "Square root of a negative number"},
      {"y = sqrt(x)", "x=-1e-300", "y=?", "", "Square root of a negative number"},
      {"y = sqrt(0.3 - 0.1 - 0.2)", "", "y=0"},
      {"y = sqrt(0)", "", "y=0"},
      {"y = sqrt(-4)", "", "y=?", "", "Square root of a negative number"},
      {"-2 = sqrt(x)", "", "x=?", "", "No real solution"},
      // A root is never negative.
      {"y = sqrt(x)", "x=4; y=2", "y=2"},
      {"y = sqrt(x)", "x=4; y=-2", "y=-2", "", "Overdetermined", "Equations are overdetermined"},
      {"y = atan(1)", "", "y=0.7853981634"},
      {"0.5 = atan(x)", "", "x=0.5463024898"},
      {"y = atan(x)", "x=1; y=0.7853981634", "y=0.7853981634"},
      {"y = atan(1, 0)", "", "y=0"},
      {"y = atan(0, 1)", "", "y=1.570796327"},
      {"0.7853981634 = atan(a, 1)", "", "a=1"},
      {"0.7853981634 = atan(1, b)", "", "b=1"},
      {"y = sin(x, z)", "x=0", "y=0"},
      {"y = f(x)", "", "y=?", "", "Unknown function f"},
      {"y = f(x)", "x=1", "y=?", "", "Unknown function f"},
      {"y = f()", "", "y=?"},
      {"y = Sin(x)", "x=1", "y=?", "", "Unknown function Sin"},
  };
  RunSolveCases(cases);
}

TEST(Propagation, OverdeterminationToleratesRoundingNoiseOnly) {
  const SolveCase cases[] = {
      {"a = 0.1 + 0.2\r0 = a - 0.3", "", "a=0.3"},
      {"x = 0", "x=0.0000000001", "x=1e-10", "", "Overdetermined", "Equations are overdetermined"},
      {"x = 1", "x=1.00001", "x=1.00001"},  // within the relative tolerance
      {"x = 1", "x=1.001", "x=1.001", "", "Overdetermined", "Equations are overdetermined"},
      {"x = 0", "x=0", "x=0"},
  };
  RunSolveCases(cases);
}

TEST(Propagation, OverdeterminedLinesAndStructuralMode) {
  EquationSet set;
  auto outcome = SolveDocument(set, "x = 3\ry = 2\rx = 4");
  EXPECT_EQ(outcome.propagation, "Equations are overdetermined");
  EXPECT_TRUE(set.IsOverdetermined());
  EXPECT_TRUE(set.overDetermined());
  EXPECT_EQ(set.eqerrors(), (std::vector<std::string>{"", "", "Overdetermined"}));

  // In the structural mode the numbers play no part.
  SolveDocument(set, "y = 2*x", "x=1; y=2");
  set.ResetTriggers();
  EXPECT_EQ(set.Solve(false), "Equations are overdetermined");
  SolveDocument(set, "y = 2*x", "x=1");
  set.ResetTriggers();
  EXPECT_EQ(set.Solve(false), "Solved");
  EXPECT_EQ(set.variables()->Lookup("y")->tag, "output\r");
}

TEST(Propagation, ResetTriggersKeepsInputsConstantsAndParseErrors) {
  EquationSet set;
  SolveDocument(set, "x =\ry = 2*a", "a=3");
  EXPECT_EQ(set.variables()->Lookup("y")->numberval, 6);
  set.ResetTriggers();
  EXPECT_EQ(set.variables()->Lookup("y")->type, "undefined");
  EXPECT_EQ(set.variables()->Lookup("y")->numberval, 6);  // the number is kept
  EXPECT_EQ(set.variables()->Lookup("a")->tag, "input");
  EXPECT_EQ(set.operations()[1]->values[0]->tag, "constant");
  EXPECT_FALSE(set.operations()[0]->triggered);
  // The line that failed to parse keeps its error through later solves.
  EXPECT_EQ(set.eqerrors()[0], "Missing operand");
  EXPECT_EQ(set.Solve(true), "Solved");
  set.ProcessErrors();
  EXPECT_EQ(set.eqerrors()[0], "Missing operand");
}

TEST(Propagation, ProcessErrorsKeepsTheLastMessageOfALine) {
  EquationSet set;
  const auto outcome = SolveDocument(set, "y = 1/0 + ln(0)\rz = 1");
  EXPECT_EQ(outcome.messages, "Division by zero\rAttempt to take the logarithm of zero\r");
  EXPECT_EQ(set.eqerrors()[0], "Attempt to take the logarithm of zero");
  EXPECT_EQ(set.eqerrors()[1], "");

  EquationSet empty;
  EXPECT_EQ(SolveDocument(empty, "").propagation, "Solved");
  EXPECT_EQ(empty.ProcessErrors(), "");
  EXPECT_FALSE(empty.IsOverdetermined());
}

TEST(Propagation, ResetErrorsDropsResidualsAndTheCancelFlag) {
  testing::CancelledSet set;
  SolveDocument(set, "x = 1");
  set.operations()[0]->errorValue = std::make_shared<Value>();
  set.SeeCancel();
  set.ResetErrors();
  EXPECT_EQ(set.operations()[0]->errorValue, nullptr);
  EXPECT_FALSE(set.hasBeenCancelled());
}

TEST(Propagation, ResidualOfATestIsFirstMinusSecond) {
  EquationSet set;
  SolveDocument(set, "r = a + b", "a=1; b=2; r=10");
  // The window's second solve keeps residual values the solvers installed.
  auto residual = std::make_shared<Value>();
  set.ResetTriggers();
  set.operations()[1]->errorValue = residual;
  set.Solve(true);
  EXPECT_EQ(residual->numberval, 3 - 10);
  EXPECT_EQ(residual->type, "");  // only the number is written
}

TEST(Propagation, BackgroundHookRunsDuringASolve) {
  int calls = 0;
  testing::BackgroundScope scope([&] { ++calls; });
  EquationSet set;
  SolveDocument(set, "y = a + 1\ra = 2");
  EXPECT_GT(calls, 0);
}

TEST(Integral, Values) {
  const SolveCase cases[] = {
      {"y = integral(x*x, x, 0, 1)", "", "y=0.3333333333333~12"},
      {"y = integral(x, x, 1, 0)", "", "y=-0.5~12"},
      {"y = integral(3, x, 1, 4)", "", "y=9"},
      {"y = integral(3, x, 4, 1)", "", "y=-9"},
      {"y = integral(a*x, x, 0, 1)", "a=2", "y=1"},
      {"y = integral(a*x, x, 0, 1)", "", "y=?"},
      {"y = integral(x, x, 0, b)\rb = 2", "", "y=2; b=2"},
      // The body needs the value of a call on a later line.
      {"a = integral(b*x, x, 0, 2)\rb = integral(c, t, 0, 3)\rc = 2", "", "a=12; b=6"},
      {"y = integral(t^3, t, 0, 2)", "", "y=4~12"},
      {"5 = integral(x, x, 0, u)", "u=2", "u=2", "", "Overdetermined",
       "Equations are overdetermined"},
      {"y = integral(integral(x*t, t, 0, 1), x, 0, 2)", "", "y=1~12"},
      {"y = integral(1/x, x, -1, 1)", "", "y=?", "", "Could not evaluate the integrand at 0"},
      // Divergent at 0.
      {"y = integral(1/x, x, 0, 1)", "", "y=?", "", "Could not compute the integral accurately"},
      {"y = integral(x, 2, 0, 1)", "", "y=?", "", "Wrong arguments to integral"},
      {"y = integral(x, x, 0)", "", "y=?", "", "Wrong arguments to integral"},
      {"y = derivative(x*x, x, 3)", "", "y=6~5"},
      {"y = derivative(x^3, x, 1000000)", "", "y=3e12~6"},
      // Central differences: an odd power's slope at 0 is 0 exactly.
      {"y = derivative(x*x*x, x, 0)", "", "y=0~12"},
      {"y = derivative(5, x, 2)", "", "y=0"},
      {"y = derivative(sin(x), x, p)", "p=0", "y=1~5"},
      {"y = derivative(ln(x), x, 0)", "", "y=?", "", "Could not evaluate the derivative at 0"},
      {"y = derivative(x, x, 1, 2)", "", "y=?; x=?", "", "Wrong arguments to derivative"},
  };
  RunSolveCases(cases);
}

// The call's own result carries the error (a variable shows it only where it
// is the value a rule computes).
TEST(Integral, FailuresAreErrorValuesNotNumbers) {
  struct ErrorCase {
    const char* source;
    const char* error;
  };
  const ErrorCase cases[] = {
      {"y = integral(1/x, x, -1, 1)", "Could not evaluate the integrand at 0"},
      {"y = integral(x, 2, 0, 1)", "Wrong arguments to integral"},
      {"y = derivative(x, x, 1, 2)", "Wrong arguments to derivative"},
      {"y = derivative(ln(x), x, 0)", "Could not evaluate the derivative at 0"},
      {"y = derivative(1/x, x, 0)", "Could not evaluate the derivative at 0"},
      // Differences that never agree (the slope grows without bound).
      {"y = derivative(sqrt(x), x, 0)", "Could not evaluate the derivative at 0"},
  };
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, c.source);
    const Operator* call = nullptr;
    for (int32_t i = 0; i < set.noperations(); ++i) {
      if (set.operations()[i]->operator_ == "(") call = set.operations()[i].get();
    }
    ASSERT_TRUE(call) << c.source;
    const Value& result = *call->values[call->noperands];
    EXPECT_EQ(result.type, "error") << c.source;
    EXPECT_EQ(result.error, c.error) << c.source;
    EXPECT_EQ(call->errorMessage, c.error) << c.source;
  }
}

// y = integral(...) (and other lines) solved with the given integration
// steps, and y's value in closed form; NaN when the line is to say that the
// integral could not be computed accurately. An integral of 0 also gives
// the integral of the body's magnitude, the size its error is measured
// against.
struct IntegralCase {
  const char* source;
  int32_t steps;
  double exact;
  double magnitude = 0.0;
};

// Each value agrees with its closed form to 1e-10 relative (of the
// magnitude for a value of 0), or the line has the error and y no value.
void ExpectIntegrals(const std::vector<IntegralCase>& cases) {
  for (const auto& c : cases) {
    EquationSet set;
    set.SetDefaults();
    set.settings().integrationSteps = c.steps;
    SolveDocument(set, c.source);
    const ValuePtr y = set.variables()->Lookup("y");
    const std::string context = std::string(c.source) + " in " + std::to_string(c.steps);
    if (std::isnan(c.exact)) {
      EXPECT_EQ(set.eqerrors()[0], "Could not compute the integral accurately") << context;
      EXPECT_FALSE(y->HasNumberValue(true)) << context << ": " << y->numberval;
      continue;
    }
    EXPECT_EQ(set.eqerrors()[0], "") << context;
    ASSERT_TRUE(y->HasNumberValue(true)) << context;
    const double size = c.exact != 0 ? std::fabs(c.exact) : c.magnitude;
    ASSERT_GT(size, 0) << context;
    EXPECT_NEAR(y->numberval, c.exact, 1e-10 * size) << context;
  }
}

TEST(Integral, AccurateToTheDigitsShown) {
  // Closed forms: each value agrees to 1e-10 relative (or, for a value of 0,
  // relative to the integral of the body's magnitude), or the line says it
  // could not be computed that accurately. The plain rule divides the range
  // into at most the integration steps' count of pieces; the extrapolating
  // search that follows it, into 40 times as many.
  const double pi = std::acos(-1.0);
  const double failed = std::nan("");
  // The integral of (1 - cos x) / x over 0 to 1, by its series
  // sum (-1)^(k+1) / (2k (2k)!).
  double cin1 = 0.0;
  double factorial = 1.0;
  for (int k = 1; k <= 10; ++k) {
    factorial *= (2 * k - 1) * (2 * k);
    cin1 += (k % 2 == 1 ? 1 : -1) / (2 * k * factorial);
  }
  ExpectIntegrals({
      {"y = integral(sin(x), x, 0, 3.141592653589793)", 24, 2.0},
      {"y = integral(exp(0 - x), x, 0, 10)", 24, 1 - std::exp(-10.0)},
      {"y = integral(sin(50*x), x, 0, 1)", 24, (1 - std::cos(50.0)) / 50},
      {"y = integral(sin(50*x), x, 1, 0)", 24, -(1 - std::cos(50.0)) / 50},
      {"y = integral(cos(x), x, 0, 2*3.141592653589793)", 24, 0.0, 4.0},
      {"y = integral(x^9 - 3*x^4 + 2, x, -1, 2)", 24, (1024 - 1) / 10.0 - 3 * 33 / 5.0 + 6},
      {"y = integral(1/(1 + x*x), x, -5, 5)", 24, 2 * std::atan(5.0)},
      {"y = integral(exp(x)*cos(x), x, 0, 3)", 24,
       (std::exp(3.0) * (std::cos(3.0) + std::sin(3.0)) - 1) / 2},
      {"y = integral(ln(x), x, 1, 5)", 24, 5 * std::log(5.0) - 4},
      {"y = integral(atan(x), x, 0, 1)", 24, pi / 4 - std::log(2.0) / 2},
      // Singular at an end, where the rule never samples.
      {"y = integral(sqrt(x), x, 0, 1)", 24, 2.0 / 3},
      {"y = integral(sqrt(1 - x*x), x, -1, 1)", 100, pi / 2},
      {"y = integral(ln(x), x, 0, 1)", 100, -1.0},
      {"y = integral(1/sqrt(x), x, 0, 1)", 200, 2.0},
      {"y = integral(1/sqrt(x), x, 0, 1)", 3, 2.0},
      // The plain rule's thousand pieces come so near the end that a point
      // rounds onto it, where the body has no value; the extrapolating
      // search stays further off.
      {"y = integral(1/sqrt(1 - x), x, 0, 1)", 1000, 2.0},
      // Many periods need many pieces: 120 at the fewest steps are too few
      // for 160 periods.
      {"y = integral(sin(x), x, 0, 100)", 100, 1 - std::cos(100.0)},
      {"y = integral(sin(x), x, 0, 100)", 3, 1 - std::cos(100.0)},
      {"y = integral(sin(x), x, 0, 1000)", 3, failed},
      {"y = integral(sin(x), x, 0, 1000)", 24, 1 - std::cos(1000.0)},
      // Divergent.
      {"y = integral(1/x, x, 0, 1)", 1000, failed},
      {"y = integral(1/x, x, 0, 1)", 3, failed},
      // Nested: the inner integral's limit depends on the outer variable.
      {"y = integral(integral(t^2 + x, t, 0, x), x, 0, 2)", 24, 4.0 / 3 + 8.0 / 3},
      {"y = integral(integral(sin(x*t), t, 0, 1), x, 0, 1)", 24, cin1},
  });
}

TEST(Integral, SingularEndsAndLongRangesWithTheDefaultSettings) {
  // With the default 24 steps: integrable singularities at one end or both
  // (powers down to x^-0.9, logarithms), ranges of hundreds of periods, and
  // the same integrals in other units; closed forms to 1e-10 relative. An
  // integral that does not exist still says so.
  const double pi = std::acos(-1.0);
  const double failed = std::nan("");
  ExpectIntegrals({
      {"y = integral(sin(x), x, 0, 100)", 24, 1 - std::cos(100.0)},
      {"y = integral(cos(x)^2, x, 0, 100)", 24, 50 + std::sin(200.0) / 4},
      {"y = integral(1/sqrt(x), x, 0, 1)", 24, 2.0},
      {"y = integral(ln(x), x, 0, 1)", 24, -1.0},
      // At the upper end, below 0 and reversed.
      {"y = integral(ln(1 - x), x, 0, 1)", 24, -1.0},
      {"y = integral(ln(-x), x, -1, 0)", 24, -1.0},
      {"y = integral(1/sqrt(1 - x), x, 0, 1)", 24, 2.0},
      {"y = integral(1/sqrt(x), x, 1, 0)", 24, -2.0},
      {"y = integral(1/sqrt(4 - x), x, 3, 4)", 24, 2.0},
      // Strong power singularities.
      {"y = integral(x^-0.9, x, 0, 1)", 24, 10.0},
      {"y = integral((1 - x)^-0.9, x, 0, 1)", 24, 10.0},
      {"y = integral(1/x^0.75, x, 0, 16)", 24, 8.0},
      // A power times a logarithm; singular at both ends.
      {"y = integral(ln(x)/sqrt(x), x, 0, 1)", 24, -4.0},
      {"y = integral(sqrt(x)*ln(x), x, 0, 1)", 24, -4.0 / 9},
      {"y = integral(1/sqrt(x*(1 - x)), x, 0, 1)", 24, pi},
      {"y = integral(1/sqrt(1 - x*x), x, -1, 1)", 24, pi},
      {"y = integral(ln(x)*ln(1 - x), x, 0, 1)", 24, 2 - pi * pi / 6},
      {"y = integral(x/sqrt(1 - x*x), x, -1, 1)", 24, 0.0, 2.0},
      // Long oscillating ranges: 32, 48 and 318 periods.
      {"y = integral(sin(x), x, 0, 200)", 24, 1 - std::cos(200.0)},
      {"y = integral(cos(10*x), x, 0, 30)", 24, std::sin(300.0) / 10},
      {"y = integral(sin(x), x, 0, 2000)", 24, 1 - std::cos(2000.0)},
      {"y = integral(exp(0 - x/10)*sin(x), x, 0, 300)", 24,
       (1 - std::exp(-30.0) * (std::cos(300.0) + 0.1 * std::sin(300.0))) / 1.01},
      // Other units: the same integrals scaled in x and in value.
      {"y = integral(sin(x*1e-20), x, 0, 1e22)", 24, 1e20 * (1 - std::cos(100.0))},
      {"y = integral(1/sqrt(x), x, 0, 4e-30)", 24, 4e-15},
      {"y = integral(ln(x), x, 0, 1e-30)", 24, 1e-30 * (std::log(1e-30) - 1)},
      {"y = integral(1e30*sin(x), x, 0, 100)", 24, 1e30 * (1 - std::cos(100.0))},
      // Singular inside a nested call: the inner one at its upper end.
      {"y = integral(integral(1/sqrt(x - t), t, 0, x), x, 0, 1)", 24, 4.0 / 3},
      // Not integrable at an end, however far the pieces go: growing
      // without bound, or swinging without settling (sin(ln(x)) has no
      // limit at 0).
      {"y = integral(1/x, x, 0, 1)", 24, failed},
      {"y = integral(x^-1.5, x, 0, 1)", 24, failed},
      {"y = integral(1/(x*x), x, 0, 2)", 24, failed},
      {"y = integral(1/(1 - x), x, 0, 1)", 24, failed},
      {"y = integral(cos(ln(x))/x, x, 0, 1)", 24, failed},
  });
}

TEST(Integral, LeavesTheSetAsItFoundIt) {
  EquationSet set;
  SolveDocument(set, "y = integral(x*a, x, 0, 1)\rz = 2", "a=3");
  const Operator& call = *set.operations()[2];
  EXPECT_EQ(call.values[2]->type, "undefined");  // the bound variable
  EXPECT_EQ(set.variables()->Lookup("y")->numberval, 1.5);
  EXPECT_TRUE(call.triggered);
  EXPECT_TRUE(set.operations()[0]->triggered);
  EXPECT_FALSE(set.operations()[1]->triggered);  // the body waits for its variable
}

TEST(Integral, IndependentIntegralsOnManyLinesStayCheap) {
  // Each line's integral is sampled without re-evaluating the others. The
  // trial pass of one meets those of later lines, one inside the other,
  // deeper than evaluations may nest: none of them is reported for it, nor
  // is a call above them that nothing determines.
  std::string source = "w = integral(z*x, x, 0, 1)\r";
  for (int i = 0; i < 12; ++i) source += "y" + std::to_string(i) + " = integral(x*x, x, 0, 3)\r";
  EquationSet set;
  EXPECT_EQ(SolveDocument(set, source).messages, "");
  testing::ExpectValues(set, "w=?", "undetermined");
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(set.variables()->Lookup("y" + std::to_string(i))->numberval, 9, 1e-12);
  }
}

TEST(Integral, ACallNoPassCanDetermineIsNotEvaluatedAgainAndAgain) {
  // Beside a chain that needs one outer pass per line, a call whose body
  // needs a value nothing gives costs the same few nested passes however
  // long the chain is.
  const char* calls[] = {"y = integral(z*x, x, 0, 1)",
                         "y = integral(integral(x*t*z, t, 0, 1), x, 0, 2)",
                         "y = derivative(integral(x*t*z, t, 0, 1), x, 1)"};
  for (const char* call : calls) {
    uint64_t passes[2] = {};
    for (int run = 0; run < 2; ++run) {
      const int lines = run == 0 ? 10 : 40;
      std::string source = call;
      for (int i = lines; i >= 1; --i) {
        source += "\rx" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + 1";
      }
      EquationSet set;
      SolveDocument(set, source, "x0=0");
      ExpectValues(set, "y=?; x" + std::to_string(lines) + "=" + std::to_string(lines), call);
      passes[run] = set.PropagationPasses();
    }
    EXPECT_EQ(passes[0], passes[1]) << call;
  }
}

TEST(Integral, NestingIsCapped) {
  auto nested = [](int levels) {
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    std::string body;
    for (int i = 0; i < levels; ++i) body += (i ? "*" : "") + std::string(names[i]);
    for (int i = levels - 1; i >= 0; --i) {
      body = "integral(" + body + ", " + names[i] + ", 0, 1)";
    }
    return "y = " + body;
  };
  EquationSet five;
  five.SetDefaults();
  five.settings().integrationSteps = 2;
  SolveDocument(five, nested(5));
  EXPECT_NEAR(five.variables()->Lookup("y")->numberval, 1.0 / 32, 1e-12);

  EquationSet six;
  six.SetDefaults();
  six.settings().integrationSteps = 2;
  const auto outcome = SolveDocument(six, nested(6));
  EXPECT_FALSE(six.variables()->Lookup("y")->HasNumberValue(true));
  EXPECT_NE(outcome.messages.find("Integrals nested too deeply"), std::string::npos);
  // The call written too deep carries the error (the innermost call is
  // registered first).
  for (int32_t i = 0; i < six.noperations(); ++i) {
    const Operator& node = *six.operations()[i];
    if (node.operator_ != "(") continue;
    EXPECT_EQ(node.values[node.noperands]->error, "Integrals nested too deeply");
    break;
  }
}

// Lines joined by carriage returns, in the given order.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r";
  return text;
}

// y1 = integral(y2*x, x, 0, 2), ..., each line needing the next.
std::vector<std::string> ChainedIntegrals(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    const std::string factor = i < count ? "y" + std::to_string(i + 1) + "*" : "";
    lines.push_back("y" + std::to_string(i) + " = integral(" + factor + "x, x, 0, 2)");
  }
  return lines;
}

// The value of every variable, by name, with its number's bits.
std::map<std::string, std::string> Values(const EquationSet& set) {
  std::map<std::string, std::string> values;
  for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
    const Value& value = *set.variables()->variables[i]->value;
    values[set.variables()->variables[i]->name] =
        value.type + " " + value.error + " " +
        std::to_string(std::bit_cast<uint64_t>(value.numberval));
  }
  return values;
}

TEST(Integral, LinesGiveTheSameValuesInEveryOrder) {
  struct OrderCase {
    std::vector<std::string> lines;
    const char* expected;
  };
  const OrderCase cases[] = {
      {{"u = integral(y*x, x, 0, 1)", "y = integral(v*x, x, 0, 1)", "v = integral(w*x, x, 0, 1)",
        "w = integral(integral(integral(a*b*c, c, 0, 1), b, 0, 1), a, 0, 1)"},
       "u=0.015625; y=0.03125; v=0.0625; w=0.125"},
      {ChainedIntegrals(5), "y1=32; y2=16; y5=2"},
      {ChainedIntegrals(6), "y1=64; y2=32; y3=16"},
      {ChainedIntegrals(8), "y1=256; y2=128; y3=64"},
      // Derivatives, plain lines and a call in a limit between them.
      {{"d = derivative(e*t*t, t, 3)", "e = integral(k, x, 0, 2)", "k = 1.5",
        "f = integral(x, x, 0, derivative(t*t, t, d))"},
       "d=18~6; e=3; f=648~6"},
      // A body that needs a value nothing gives stays undetermined.
      {{"a = integral(b*x, x, 0, 1)", "b = integral(q*x, x, 0, 1)", "c = integral(x, x, 0, 4)"},
       "a=?; b=?; c=8"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = c.lines;
    std::map<std::string, std::string> first;
    // In the given order, reversed, and rotated by one.
    for (int order = 0; order < 3; ++order) {
      if (order == 1) std::reverse(lines.begin(), lines.end());
      if (order == 2) std::rotate(lines.begin(), lines.begin() + 1, lines.end());
      EquationSet set;
      const auto outcome = SolveDocument(set, Lines(lines));
      const std::string context = Lines(lines);
      EXPECT_EQ(outcome.propagation, "Solved") << context;
      EXPECT_EQ(outcome.messages, "") << context;
      ExpectValues(set, c.expected, context);
      if (order == 0) first = Values(set);
      else EXPECT_EQ(Values(set), first) << context;
    }
  }
}

TEST(Integral, WorkGrowsWithTheLinesNotWithTheirProduct) {
  // Each line of a chain is evaluated once, after the line it needs: one
  // trial and 24 further samples each, whatever the order of the lines.
  for (const int count : {5, 10, 20}) {
    std::vector<std::string> lines = ChainedIntegrals(count);
    for (int order = 0; order < 2; ++order) {
      if (order == 1) std::reverse(lines.begin(), lines.end());
      EquationSet set;
      SolveDocument(set, Lines(lines));
      ExpectValues(set, "y1=" + Str(std::pow(2.0, count)), Lines(lines));
      EXPECT_LE(set.PropagationPasses(), static_cast<uint64_t>(1 + 25 * count)) << Lines(lines);
    }
  }
}

TEST(Integral, SamplesAreThoseOfFullPasses) {
  // The trial pass counts as a sample, and what the body reads from other
  // lines is computed once, yet every sample is what a full propagation at
  // its point gives: the values agree with the closed forms.
  const double pi = std::acos(-1.0);
  const double bodyFrom0To2 = -2 * std::cos(2.0) + 4 * std::sin(2.0) - 1 - std::exp(-2.0);
  ExpectIntegrals({
      // x^2 sin x integrates to -x^2 cos x + 2x sin x + 2 cos x.
      {"y = integral(x*x*sin(x) + exp(-x), x, 0, 2)", 24, bodyFrom0To2},
      {"y = integral(x*x*sin(x) + exp(-x), x, 2, 0)", 24, -bodyFrom0To2},
      // a = 4.5 and b = 9 from the other lines.
      {"y = integral(a*x + b, x, 1, 3)\ra = integral(t, t, 0, 3)\rb = 2*a", 10, 36},
      {"y = integral(integral(x*t*t, t, 0, 1)*x, x, 0, 2)", 24, 8.0 / 9},
      {"y = integral(x*integral(t*t, t, 0, 1), x, -1, 1)", 7, 0, 1.0 / 3},
      // atan(-1, x) is the angle of (-1, x): pi - atan(x) for x above 0.
      {"y = integral(atan(-1, x), x, -0, 1)", 24, 3 * pi / 4 + std::log(2.0) / 2},
  });
}

TEST(Integral, LimitsStopWithAnErrorOnTheLine) {
  // Lowers the sample budget so that a test can reach it.
  class SmallBudget : public EquationSet {
   public:
    explicit SmallBudget(int64_t perStep) {
      if (perStep > 0) SetSamplesPerStep(perStep);
    }
  };
  auto nested = [](int levels) {
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    std::string body;
    for (int i = 0; i < levels; ++i) body += (i ? "*" : "") + std::string(names[i]);
    for (int i = levels - 1; i >= 0; --i) body = "integral(" + body + ", " + names[i] + ", 0, 1)";
    return "y = " + body;
  };
  struct LimitCase {
    std::string source;
    int32_t steps;
    int64_t perStep;     // 0: the default budget
    const char* result;  // the propagation's result and the line's text
    const char* y;       // the value expected of y
  };
  const LimitCase cases[] = {
      {nested(6), 2, 0, "Integrals nested too deeply", "?"},
      {nested(5), 24, 100, "Integrals need too many samples", "?"},
      {nested(3), 1000, 1, "Integrals need too many samples", "?"},
      {"y = derivative(derivative(derivative(t*t*t, t, s), s, u), u, 2)", 24, 10,
       "Integrals need too many samples", "?"},
      // Each inner integral needs the extrapolating search's many pieces.
      {"y = integral(integral(sin(x*t), t, 0, 100), x, 0, 10)", 24, 1000,
       "Integrals need too many samples", "?"},
      // Within the budget.
      {nested(5), 2, 0, "Solved", "0.03125~10"},
      {nested(2), 1000, 0, "Solved", "0.25~10"},
  };
  for (const auto& c : cases) {
    SmallBudget set(c.perStep);
    set.SetDefaults();
    set.settings().integrationSteps = c.steps;
    const auto outcome = SolveDocument(set, c.source + "\rz = 1");
    // The line says why, and so does the status rather than "Solved"; the
    // variable stays undetermined, and the other lines are solved.
    EXPECT_EQ(outcome.propagation, c.result) << c.source;
    EXPECT_EQ(set.eqerrors()[0], TextEquals(c.result, "Solved") ? "" : c.result) << c.source;
    ExpectValues(set, std::string("z=1; y=") + c.y, c.source);
  }
}

TEST(Integral, CancelLeavesTheResultUndetermined) {
  struct CancelCase {
    const char* source;
    int pollsBeforeCancel;
  };
  const CancelCase cases[] = {
      {"y = integral(x, x, 0, 1)", 0},
      {"y = integral(x, x, 0, 1)", 1},
      {"y = integral(sin(50*x), x, 0, 1)", 7},
      // In the extrapolating search, past the plain rule's 70 polls.
      {"y = integral(sin(x), x, 0, 200)", 100},
      {"y = derivative(x*x, x, 1)", 0},
      {"y = integral(integral(x*t, t, 0, 1), x, 0, 2)", 5},
      {"y = derivative(integral(s*t, t, 0, s), s, 2)", 3},
  };
  for (const auto& c : cases) {
    int polls = 0;
    testing::CancelScope cancel([&] { return polls++ >= c.pollsBeforeCancel; });
    EquationSet set;
    SolveDocument(set, std::string(c.source) + "\rz = y + 1");
    EXPECT_TRUE(set.hasBeenCancelled()) << c.source;
    ExpectValues(set, "y=?; z=?", c.source);
  }
}

TEST(Derivative, AgreesWithTheExactValue) {
  // Plain to 1e-6 relative, nested two deep to 1e-3 and three deep to 1e-2
  // (the tolerance widens with each level of calls inside).
  struct Function {
    const char* body;            // of t
    double (*exact[3])(double);  // first, second and third derivative
    double low;                  // the points tried lie above this
  };
  const Function functions[] = {
      {"t*t*t",
       {[](double t) { return 3 * t * t; }, [](double t) { return 6 * t; },
        [](double) { return 6.0; }},
       -1e9},
      {"t^4 + t",
       {[](double t) { return 4 * t * t * t + 1; }, [](double t) { return 12 * t * t; },
        [](double t) { return 24 * t; }},
       -1e9},
      {"sin(t)",
       {[](double t) { return std::cos(t); }, [](double t) { return -std::sin(t); },
        [](double t) { return -std::cos(t); }},
       -1e9},
      {"exp(t)",
       {[](double t) { return std::exp(t); }, [](double t) { return std::exp(t); },
        [](double t) { return std::exp(t); }},
       -1e9},
      {"ln(t)",
       {[](double t) { return 1 / t; }, [](double t) { return -1 / (t * t); },
        [](double t) { return 2 / (t * t * t); }},
       0},
      {"exp(2*t)*sin(3*t)",
       {[](double t) { return std::exp(2 * t) * (2 * std::sin(3 * t) + 3 * std::cos(3 * t)); },
        [](double t) { return std::exp(2 * t) * (-5 * std::sin(3 * t) + 12 * std::cos(3 * t)); },
        [](double t) { return std::exp(2 * t) * (-46 * std::sin(3 * t) + 9 * std::cos(3 * t)); }},
       -1e9},
  };
  const double points[] = {-2, 0.001, 0.5, 1, 2, 3, 7.3, 100};
  const double tolerances[] = {1e-6, 1e-3, 1e-2};
  const char* variables[] = {"t", "s", "u"};
  for (const auto& f : functions) {
    for (const double point : points) {
      if (point <= f.low) continue;
      for (int depth = 1; depth <= 3; ++depth) {
        std::string expression = f.body;
        for (int k = 0; k < depth; ++k) {
          expression = "derivative(" + expression + ", " + variables[k] + ", " +
                       (k + 1 < depth ? std::string(variables[k + 1]) : std::string("p")) + ")";
        }
        const double exact = f.exact[depth - 1](point);
        if (std::fabs(exact) < 1e-6 || !std::isfinite(exact)) continue;  // not near 0
        EquationSet set;
        SolveDocument(set, "y = " + expression, "p=" + Str(point));
        const ValuePtr y = set.variables()->Lookup("y");
        const std::string context = expression + " at " + Str(point);
        ASSERT_TRUE(y->HasNumberValue(true)) << context << ": " << set.eqerrors()[0];
        EXPECT_LE(std::fabs(y->numberval - exact), tolerances[depth - 1] * std::fabs(exact))
            << context << ": " << y->numberval << " against " << exact;
      }
    }
  }
  // The case that gave 0.
  EquationSet set;
  SolveDocument(set, "y = derivative(derivative(derivative(t*t*t, t, s), s, u), u, 2)");
  ExpectValues(set, "y=6~2", "third derivative");
}

TEST(Propagation, ResultsThatAreNotFiniteNumbersAreErrors) {
  const SolveCase cases[] = {
      {"sin(x) = 2", "", "x=?", "", "No real solution"},
      {"x^0.5 = -2", "", "x=?", "", "No real solution"},
      {"2 = cos(x)", "", "x=?", "", "No real solution"},
      {"y = log(x)", "x=-1", "y=?", "", "No real solution"},
      {"y = exp(x)", "x=1000", "y=?", "", "Number too large"},
      {"y = a*a", "a=1e200", "y=?", "", "Number too large"},
      {"y = 1e300/x", "x=1e-10", "y=?", "", "Number too large"},
      {"y = 10^x", "x=400", "y=?", "", "Number too large"},
      // The line goes on where it can; a later line is not held up.
      {"y = sqrt(x) + 1\rz = 2", "x=4", "y=3; z=2"},
      {"y = exp(x) + 1\rz = 2", "x=1000", "y=?; z=2", "", "Number too large"},
  };
  RunSolveCases(cases);
}

TEST(Propagation, ZeroIsShownWithoutASign) {
  const char* sources[] = {"y = sqrt(-x)", "y = -x", "y = x*(-1)", "y = -x/5"};
  for (const char* source : sources) {
    EquationSet set;
    SolveDocument(set, source, "x=0");
    const ValuePtr y = set.variables()->Lookup("y");
    ASSERT_TRUE(y->HasNumberValue(true)) << source;
    EXPECT_EQ(Str(y->numberval), "0") << source;
    EXPECT_EQ(y->toString(), "0") << source;
  }
}

TEST(Propagation, NumbersWithExponents) {
  const SolveCase cases[] = {
      {"w = 1e-5", "", "w=0.00001~15"},  {"w = 2.5E+3", "", "w=2500"},
      {"w = 1E5 + 3e0", "", "w=100003"}, {"w = 1.5e-3*x1e2", "x1e2=2", "w=0.003~15"},
      {"w = 2e-1 - 2", "", "w=-1.8"},
  };
  RunSolveCases(cases);
  // A value shown in the Output column, copied into an equation, gives the
  // same value shown again.
  for (const double number : {5e-06, 1e+20, -1.5e-300, 1234567891.0, 0.1, 6.02214076e23}) {
    EquationSet set;
    SolveDocument(set, "x = " + Str(number) + "\ry = x");
    EXPECT_EQ(Str(set.variables()->Lookup("y")->numberval), Str(number)) << Str(number);
  }
}

TEST(Propagation, LiteralsADoubleCannotHoldAreErrorsOnTheirLines) {
  // Written with or without an exponent, a literal below the smallest
  // normal double (it would read as a subnormal or zero) or above the
  // largest is refused on its line; one just inside is read as it is.
  const struct {
    std::string literal;
    const char* error;  // nullptr: read as `value`
    double value;
  } cases[] = {
      {"0." + std::string(300, '0') + "1", nullptr, 1e-301},
      {"0." + std::string(320, '0') + "1", kNumberTooSmall, 0},
      {"0." + std::string(330, '0') + "1", kNumberTooSmall, 0},
      {"0." + std::string(5000, '0') + "1", kNumberTooSmall, 0},
      {"1e-320", kNumberTooSmall, 0},
      {"2.2250738585072014e-308", nullptr, 2.2250738585072014e-308},
      {"1e400", kNumberTooLarge, 0},
      {"1" + std::string(400, '0'), kNumberTooLarge, 0},
      {"0.0", nullptr, 0},
  };
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, "x = " + c.literal + "\ry = -" + c.literal);
    ASSERT_EQ(set.eqerrors().size(), 2u) << c.literal;
    if (c.error) {
      EXPECT_EQ(set.eqerrors()[0], c.error) << c.literal;
      EXPECT_EQ(set.eqerrors()[1], c.error) << c.literal;
      continue;
    }
    const ValuePtr x = set.variables()->Lookup("x");
    const ValuePtr y = set.variables()->Lookup("y");
    ASSERT_TRUE(x && x->HasNumberValue(true)) << c.literal;
    ASSERT_TRUE(y && y->HasNumberValue(true)) << c.literal;
    EXPECT_EQ(x->numberval, c.value) << c.literal;
    EXPECT_EQ(y->numberval, -c.value) << c.literal;
  }
}

}  // namespace
}  // namespace tamrix

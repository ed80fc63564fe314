// Constraint propagation over whole documents: each case parses a source,
// gives inputs, solves and reads back the values, the per-line texts and the
// result, as the document window does.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"

namespace tamrix {
namespace {

using testing::ExpectValues;
using testing::SolveDocument;

struct Case {
  const char* source;
  const char* inputs;
  const char* expected;
  const char* result = "Solved";
  const char* line1 = "";  // eqerrors[0] after ProcessErrors
};

void RunCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EquationSet set;
    const std::string context = std::string(c->source) + " | " + c->inputs;
    const auto outcome = SolveDocument(set, c->source, c->inputs);
    EXPECT_EQ(outcome.propagation, c->result) << context;
    EXPECT_EQ(set.eqerrors[0], c->line1) << context;
    ExpectValues(set, c->expected, context);
  }
}

TEST(Propagation, ArithmeticRules) {
  const Case cases[] = {
      {"y = a + b*c", "a=1; b=2; c=3", "y=7"},
      {"5 = 2 + b", "", "b=3"},
      {"r = a + 3", "r=5", "a=2"},
      {"r = a + b", "a=1; b=2; r=3", "r=3"},
      {"r = a + b", "a=1; b=2; r=4", "r=4", "Equations are overdetermined", "Overdetermined"},
      {"r = a - b", "a=5; r=2", "b=3"},
      {"r = a - b", "b=3; r=2", "a=5"},
      {"y = -x", "y=4", "x=-4"},
      {"y = -x", "x=4", "y=-4"},
      {"r = a*b", "a=2; r=6", "b=3"},
      {"r = a*b", "b=4; r=6", "a=1.5"},
      {"r = a*b", "a=0; r=5", "b=!Division by zero", "Solved", "Division by zero"},
      {"r = a*b", "a=0; r=0", "b=!Division by zero", "Solved", "Division by zero"},
      {"y = 6/b", "y=2", "b=3"},
      {"y = a/b", "a=1; b=0", "y=?", "Solved", "Division by zero"},
      {"0 = 1/x", "", "x=!Division by zero", "Solved", "Division by zero"},
      // Nothing divided by zero gives 5: x is not 0.
      {"y = x/0", "y=5", "x=!Division by zero", "Solved", "Division by zero"},
      {"y = x/4", "y=5", "x=20"},
      // All known with a zero divisor: the quotient test compares false.
      {"y = a/b", "a=1; b=0; y=3", "y=3"},
      {"y = 2^3", "", "y=8"},
      {"8 = a^3", "", "a=2"},
      {"8 = 2^b", "", "b=3"},
      {"y = 1^b", "y=5", "b=!Log or exponentiation error", "Solved",
       "Attempt to take the logarithm of zero"},
      {"0 = a^2", "", "a=!Log or exponentiation error", "Solved",
       "Attempt to take the logarithm of zero"},
      // Chained "=": the outer sign only gives the inner node's unused result.
      {"a = b = 3", "", "a=?; b=?"},
      {"x = y + 1\ry = 2", "", "x=3; y=2"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(Propagation, FunctionRules) {
  const Case cases[] = {
      {"y = sin(x)", "x=0.5", "y=0.4794255386"},
      {"0.5 = sin(x)", "", "x=0.5235987756"},
      {"y = cos(x)", "x=0", "y=1"},
      {"0.5 = cos(x)", "", "x=1.047197551"},
      {"y = exp(1)", "", "y=2.718281828"},
      {"2 = exp(x)", "", "x=0.6931471806"},
      {"0 = exp(x)", "", "x=!Log of zero", "Solved", "Attempt to take the logarithm of zero"},
      {"y = ln(0)", "", "y=?", "Solved", "Attempt to take the logarithm of zero"},
      {"1 = ln(x)", "", "x=2.718281828"},
      {"y = log(x)", "x=10", "y=2.302585093"},
      {"y = sqrt(0.00005)", "", "y=0.007071067812"},
      {"y = sqrt(x)", "x=-0.00005", "y=0"},
      {"y = sqrt(0)", "", "y=0"},
      {"y = sqrt(-4)", "", "y=?", "Solved",
       "Square root of a negative number"},
      {"-2 = sqrt(x)", "", "x=4"},
      {"y = sqrt(x)", "x=4; y=-2", "y=-2"},
      {"y = atan(1)", "", "y=0.7853981634"},
      {"0.5 = atan(x)", "", "x=0.5463024898"},
      {"y = atan(x)", "x=1; y=0.7853981634", "y=0.7853981634"},
      {"y = atan(1, 0)", "", "y=0"},
      {"y = atan(0, 1)", "", "y=1.570796327"},
      {"0.7853981634 = atan(a, 1)", "", "a=1"},
      {"0.7853981634 = atan(1, b)", "", "b=1"},
      {"y = sin(x, z)", "x=0", "y=0"},
      {"y = f(x)", "", "y=?", "Solved", "Unknown function f"},
      {"y = f(x)", "x=1", "y=?", "Solved", "Unknown function f"},
      {"y = f()", "", "y=?"},
      {"y = Sin(x)", "x=1", "y=?", "Solved", "Unknown function Sin"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(Propagation, LogOfZeroIsMinusInfinityWithoutError) {
  EquationSet set;
  SolveDocument(set, "y = log(0)");
  const ValuePtr y = set.variables->Lookup("y");
  ASSERT_TRUE(y->HasNumberValue(true));
  EXPECT_TRUE(std::isinf(y->numberval) && y->numberval < 0);
  EXPECT_EQ(set.eqerrors[0], "");
}

TEST(Propagation, OverdeterminationToleratesRoundingNoiseOnly) {
  const Case cases[] = {
      {"a = 0.1 + 0.2\r0 = a - 0.3", "", "a=0.3"},
      {"x = 0", "x=0.0000000001", "x=1e-10", "Equations are overdetermined", "Overdetermined"},
      {"x = 1", "x=1.00001", "x=1.00001"},  // within the relative tolerance
      {"x = 1", "x=1.001", "x=1.001", "Equations are overdetermined", "Overdetermined"},
      {"x = 0", "x=0", "x=0"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(Propagation, OverdeterminedLinesAndStructuralMode) {
  EquationSet set;
  auto outcome = SolveDocument(set, "x = 3\ry = 2\rx = 4");
  EXPECT_EQ(outcome.propagation, "Equations are overdetermined");
  EXPECT_TRUE(set.IsOverdetermined());
  EXPECT_TRUE(set.overDetermined);
  EXPECT_EQ(set.eqerrors, (std::vector<std::string>{"", "", "Overdetermined"}));

  // In the structural mode the numbers play no part.
  SolveDocument(set, "y = 2*x", "x=1; y=2");
  set.ResetTriggers();
  EXPECT_EQ(set.Solve(false), "Equations are overdetermined");
  SolveDocument(set, "y = 2*x", "x=1");
  set.ResetTriggers();
  EXPECT_EQ(set.Solve(false), "Solved");
  EXPECT_EQ(set.variables->Lookup("y")->tag, "output\r");
}

TEST(Propagation, ResetTriggersKeepsInputsConstantsAndParseErrors) {
  EquationSet set;
  SolveDocument(set, "x =\ry = 2*a", "a=3");
  EXPECT_EQ(set.variables->Lookup("y")->numberval, 6);
  set.ResetTriggers();
  EXPECT_EQ(set.variables->Lookup("y")->type, "undefined");
  EXPECT_EQ(set.variables->Lookup("y")->numberval, 6);  // the number is kept
  EXPECT_EQ(set.variables->Lookup("a")->tag, "input");
  EXPECT_EQ(set.operations[1]->values[0]->tag, "constant");
  EXPECT_FALSE(set.operations[0]->triggered);
  // The line that failed to parse keeps its error through later solves.
  EXPECT_EQ(set.eqerrors[0], "Missing operand");
  EXPECT_EQ(set.Solve(true), "Solved");
  set.ProcessErrors();
  EXPECT_EQ(set.eqerrors[0], "Missing operand");
}

TEST(Propagation, ProcessErrorsKeepsTheLastMessageOfALine) {
  EquationSet set;
  const auto outcome = SolveDocument(set, "y = 1/0 + ln(0)\rz = 1");
  EXPECT_EQ(outcome.messages, "Division by zero\rAttempt to take the logarithm of zero\r");
  EXPECT_EQ(set.eqerrors[0], "Attempt to take the logarithm of zero");
  EXPECT_EQ(set.eqerrors[1], "");

  EquationSet empty;
  EXPECT_EQ(SolveDocument(empty, "").propagation, "Solved");
  EXPECT_EQ(empty.ProcessErrors(), "");
  EXPECT_FALSE(empty.IsOverdetermined());
}

TEST(Propagation, ResetErrorsDropsResidualsAndTheCancelFlag) {
  EquationSet set;
  SolveDocument(set, "x = 1");
  set.operations[0]->errorValue = std::make_shared<Value>();
  set.hasBeenCancelled = true;
  set.ResetErrors();
  EXPECT_EQ(set.operations[0]->errorValue, nullptr);
  EXPECT_FALSE(set.hasBeenCancelled);
}

TEST(Propagation, ResidualOfATestIsFirstMinusSecond) {
  EquationSet set;
  SolveDocument(set, "r = a + b", "a=1; b=2; r=10");
  // The window's second solve keeps residual values the solvers installed.
  auto residual = std::make_shared<Value>();
  set.ResetTriggers();
  set.operations[1]->errorValue = residual;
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
  const Case cases[] = {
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
      {"5 = integral(x, x, 0, u)", "u=2", "u=2", "Equations are overdetermined", "Overdetermined"},
      {"y = integral(integral(x*t, t, 0, 1), x, 0, 2)", "", "y=1~12"},
      {"y = integral(1/x, x, -1, 1)", "", "y=?", "Solved",
       "Could not evaluate the integrand at 0"},
      {"y = integral(ln(x), x, 0, 1)", "", "y=?", "Solved",
       "Could not evaluate the integrand at 0"},
      {"y = integral(x, 2, 0, 1)", "", "y=?", "Solved",
       "Wrong arguments to integral"},
      {"y = integral(x, x, 0)", "", "y=?", "Solved",
       "Wrong arguments to integral"},
      {"y = derivative(x*x, x, 3)", "", "y=6~5"},
      {"y = derivative(x^3, x, 1000000)", "", "y=3e12~6"},
      // Central differences: an odd power's slope at 0 is 0 exactly.
      {"y = derivative(x*x*x, x, 0)", "", "y=0~12"},
      {"y = derivative(5, x, 2)", "", "y=0"},
      {"y = derivative(sin(x), x, p)", "p=0", "y=1~5"},
      {"y = derivative(ln(x), x, 0)", "", "y=?", "Solved",
       "Could not evaluate the derivative at 0"},
      {"y = derivative(x, x, 1, 2)", "", "y=?; x=?", "Solved",
       "Wrong arguments to derivative"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

// The call's own result carries the error (a variable shows it only where it
// is the value a rule computes).
TEST(Integral, FailuresAreErrorValuesNotNumbers) {
  struct ErrorCase { const char* source; const char* error; };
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
    for (int32_t i = 0; i < set.noperations; ++i) {
      if (set.operations[i]->operator_ == "(") call = set.operations[i].get();
    }
    ASSERT_TRUE(call) << c.source;
    const Value& result = *call->values[call->noperands];
    EXPECT_EQ(result.type, "error") << c.source;
    EXPECT_EQ(result.error, c.error) << c.source;
    EXPECT_EQ(call->errorMessage, c.error) << c.source;
  }
}

TEST(Integral, OddStepCountIsRoundedUpToEven) {
  EquationSet set;
  set.SetDefaults();
  set.integrationSteps = 25;
  SolveDocument(set, "y = integral(x^4, x, 0, 1)");
  // Simpson's rule over 26 intervals overestimates x^4 by 24 h^4 / 180.
  const double h = 1.0 / 26;
  EXPECT_NEAR(set.variables->Lookup("y")->numberval, 0.2 + 24 * std::pow(h, 4) / 180, 1e-14);
}

TEST(Integral, LeavesTheSetAsItFoundIt) {
  EquationSet set;
  SolveDocument(set, "y = integral(x*a, x, 0, 1)\rz = 2", "a=3");
  const Operator& call = *set.operations[2];
  EXPECT_EQ(call.values[2]->type, "undefined");  // the bound variable
  EXPECT_EQ(set.variables->Lookup("y")->numberval, 1.5);
  EXPECT_TRUE(call.triggered);
  EXPECT_TRUE(set.operations[0]->triggered);
  EXPECT_FALSE(set.operations[1]->triggered);  // the body waits for its variable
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
    EXPECT_NEAR(set.variables->Lookup("y" + std::to_string(i))->numberval, 9, 1e-12);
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
  five.integrationSteps = 2;
  SolveDocument(five, nested(5));
  EXPECT_NEAR(five.variables->Lookup("y")->numberval, 1.0 / 32, 1e-12);

  EquationSet six;
  six.SetDefaults();
  six.integrationSteps = 2;
  const auto outcome = SolveDocument(six, nested(6));
  EXPECT_FALSE(six.variables->Lookup("y")->HasNumberValue(true));
  EXPECT_NE(outcome.messages.find("Integrals nested too deeply"), std::string::npos);
  // The call written too deep carries the error (the innermost call is
  // registered first).
  for (int32_t i = 0; i < six.noperations; ++i) {
    const Operator& node = *six.operations[i];
    if (node.operator_ != "(") continue;
    EXPECT_EQ(node.values[node.noperands]->error, "Integrals nested too deeply");
    break;
  }
}

TEST(Integral, CancelEndsTheEvaluation) {
  testing::CancelScope cancel([] { return true; });
  EquationSet set;
  SolveDocument(set, "y = integral(x, x, 0, 1)\rz = derivative(x*x, x, 1)");
  EXPECT_TRUE(set.hasBeenCancelled);
  // The calls go on with the number they passed in.
  EXPECT_EQ(set.variables->Lookup("y")->numberval, 0);
  EXPECT_EQ(set.variables->Lookup("z")->numberval, 0);
}

}  // namespace
}  // namespace tamrix

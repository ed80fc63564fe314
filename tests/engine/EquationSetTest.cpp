#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "EngineTestSupport.h"
#include "engine/EquationSet.h"
#include "platform/core/Hooks.h"

namespace tamrix {
namespace {

std::vector<std::string> Nodes(const EquationSet& set) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < set.noperations; ++i) texts.push_back(set.operations[i]->operator_);
  return texts;
}

TEST(EquationSet, NewSetAndDefaults) {
  EquationSet set;
  EXPECT_EQ(set.nequations, 0);
  EXPECT_EQ(set.variables, nullptr);
  EXPECT_EQ(set.maxIterations, 0);
  set.SetDefaults();
  EXPECT_EQ(set.maxIterations, 50);
  EXPECT_EQ(set.derivativeFraction, 1e-4);
  EXPECT_EQ(set.constraintTolerance, 1e-4);
  EXPECT_EQ(set.IterationTolerance, 1e-6);
  EXPECT_EQ(set.maxToRemove, 3);
  EXPECT_EQ(set.integrationSteps, 24);
}

struct SummaryCase {
  const char* source;
  int32_t lines;
  const char* summary;
};

TEST(EquationSet, CountsLinesAndSummarisesErrors) {
  const SummaryCase cases[] = {
      {"", 1, ""},
      {"y = 1", 1, ""},
      {"y = 1\r", 1, ""},
      {"y = 1\r\r", 2, ""},
      {"x\r", 1, "1 error detected"},
      {"a = 1\rx =\rb = 2\ry y\rc = 3", 5, "2 errors detected"},
      {"x\rx\rx", 3, "3 errors detected"},
      {"y = 1\nz = 2", 1, ""},  // a line feed joins "1" and "z" into one name
  };
  for (const auto& c : cases) {
    EquationSet set;
    EXPECT_EQ(set.Parse(c.source), c.summary) << c.source;
    EXPECT_EQ(set.nequations, c.lines) << c.source;
    EXPECT_EQ(set.eqerrors.size(), static_cast<size_t>(c.lines));
    EXPECT_EQ(set.source.back(), '\r');
    for (int32_t i = 0; i < c.lines; ++i) EXPECT_EQ(set.eqlineno[i], i + 1);
  }
  EquationSet once;
  once.Parse("y = 1\r");
  EXPECT_EQ(once.source, "y = 1\r");
}

TEST(EquationSet, ErrorTextsSitAtTheirLines) {
  EquationSet set;
  set.Parse("a = 1\rx =\r' note\ra + b\r");
  EXPECT_EQ(set.eqerrors[0], "");
  EXPECT_EQ(set.eqerrors[1], "Missing operand");
  EXPECT_EQ(set.eqerrors[2], "");
  EXPECT_EQ(set.eqerrors[3], "Equation does not have a top level equal sign");
  // The line without "=" still registers its node and its names.
  EXPECT_EQ(Nodes(set), (std::vector<std::string>{"=", "+"}));
  EXPECT_EQ(set.oplineno, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(set.variables->asString(), "a, b");

  EquationSet single;
  EXPECT_EQ(single.Parse("x"), "1 error detected");
  EXPECT_EQ(single.variables->asString(), "x");
  EXPECT_EQ(single.noperations, 0);
}

TEST(EquationSet, RegistersNodesInPreOrderAndSharesValues) {
  EquationSet set;
  set.Parse("y = a + b*c\rz = a");
  EXPECT_EQ(Nodes(set), (std::vector<std::string>{"=", "+", "*", "="}));
  EXPECT_EQ(set.variables->asString(), "y, a, b, c, z");
  const Operator& eq = *set.operations[0];
  ASSERT_EQ(eq.values.size(), 3u);
  EXPECT_EQ(eq.values[0], set.variables->Lookup("y"));
  EXPECT_EQ(eq.values[1], set.operations[1]->values[2]);  // child result is parent operand
  EXPECT_EQ(set.operations[3]->values[1], set.variables->Lookup("a"));
  EXPECT_EQ(set.operations[1]->values[0], set.variables->Lookup("a"));
}

TEST(EquationSet, GroupsAndUnaryPlusAreNotRegistered) {
  for (const char* line : {"y = (a)", "y = +a", "y = ((+a))"}) {
    EquationSet set;
    set.Parse(line);
    ASSERT_EQ(set.noperations, 1) << line;
    EXPECT_EQ(set.operations[0]->values[0], set.variables->Lookup("y"));
    EXPECT_EQ(set.operations[0]->values[1], set.variables->Lookup("a"));
  }
  EquationSet minus;
  minus.Parse("y = -a");
  EXPECT_EQ(Nodes(minus), (std::vector<std::string>{"=", "u-"}));
  EXPECT_EQ(minus.operations[1]->values.size(), 2u);
}

TEST(EquationSet, LiteralsAreConstantsOfTheirOwn) {
  EquationSet set;
  set.Parse("y = 2 + 2\rs = \"t\"");
  const Operator& plus = *set.operations[1];
  EXPECT_NE(plus.values[0], plus.values[1]);
  EXPECT_EQ(plus.values[0]->tag, "constant");
  EXPECT_EQ(plus.values[0]->type, "number");
  EXPECT_EQ(plus.values[0]->numberval, 2);
  const Operator& text = *set.operations[2];
  EXPECT_EQ(text.values[1]->type, "string");
  EXPECT_EQ(text.values[1]->tag, "constant");
}

TEST(EquationSet, IntegralBindsItsVariableInsideTheBody) {
  EquationSet set;
  set.Parse("y = integral(x^2, x, 0, 1)");
  EXPECT_EQ(set.variables->asString(), "y");
  EXPECT_EQ(Nodes(set), (std::vector<std::string>{"=", "^", "("}));
  const Operator& call = *set.operations[2];
  ASSERT_EQ(call.values.size(), 6u);
  EXPECT_EQ(call.values[0], nullptr);                       // the name has no value
  EXPECT_EQ(call.values[1], set.operations[1]->values[2]);  // body result
  EXPECT_EQ(call.values[2], set.operations[1]->values[0]);  // the bound x
  EXPECT_EQ(call.values[3]->numberval, 0);
  EXPECT_EQ(call.values[4]->numberval, 1);

  EquationSet upper;
  upper.Parse("y = integral(x^2, x, 0, x)");
  EXPECT_EQ(upper.variables->asString(), "y, x");
  const Operator& call2 = *upper.operations[2];
  EXPECT_EQ(call2.values[4], upper.variables->Lookup("x"));
  EXPECT_NE(call2.values[2], call2.values[4]);

  EquationSet derivative;
  derivative.Parse("y = derivative(t*t, t, 3)");
  EXPECT_EQ(derivative.variables->asString(), "y");
  EXPECT_EQ(derivative.operations[2]->values.size(), 5u);
}

TEST(EquationSet, NestedBindingsResolveInnermostFirst) {
  EquationSet set;
  set.Parse("y = integral(integral(x*t, x, 0, 1) + x, x, 0, 2)");
  EXPECT_EQ(set.variables->asString(), "y, t");
  // The outer body ("+", holding the inner call) comes before the outer call,
  // and the inner body ("*") before the inner call.
  EXPECT_EQ(Nodes(set), (std::vector<std::string>{"=", "+", "*", "(", "("}));
  const Operator& plus = *set.operations[1];
  const Operator& times = *set.operations[2];
  const Operator& innerCall = *set.operations[3];
  const Operator& outerCall = *set.operations[4];
  EXPECT_EQ(times.values[0], innerCall.values[2]);  // x of the inner binding
  EXPECT_EQ(plus.values[1], outerCall.values[2]);   // x of the outer binding
  EXPECT_EQ(times.values[1], set.variables->Lookup("t"));
}

TEST(EquationSet, CallsWithTheWrongShapeBindNothing) {
  EquationSet set;
  set.Parse("y = integral(x, 2, 0, 1)");
  const Operator& call = *set.operations[1];
  EXPECT_EQ(call.values[1], nullptr);
  EXPECT_EQ(call.values[2], nullptr);
  EXPECT_EQ(call.values[3]->numberval, 0);

  EquationSet other;
  other.Parse("y = integral(x, x, 0)");  // four operands: an ordinary call
  EXPECT_EQ(other.variables->asString(), "y, x");
}

TEST(EquationSet, ReparsingReplacesVariablesAndKeepsSettings) {
  EquationSet set;
  set.SetDefaults();
  set.maxIterations = 7;
  set.hasBeenCancelled = true;
  set.Parse("a = b\rc = 1");
  ValuePtr oldA = set.variables->Lookup("a");
  set.Parse("a = 2");
  EXPECT_EQ(set.variables->asString(), "a");
  EXPECT_NE(set.variables->Lookup("a"), oldA);
  EXPECT_EQ(set.maxIterations, 7);
  EXPECT_TRUE(set.hasBeenCancelled);
}

TEST(EquationSet, ANestedTooDeepLineIsOneErrorAmongOthers) {
  EquationSet set;
  const std::string deep = "x = " + std::string(40, '(') + "a" + std::string(40, ')');
  EXPECT_EQ(set.Parse("y = 1\r" + deep + "\rz = 2"), "1 error detected");
  EXPECT_EQ(set.eqerrors[1], "Expression is nested too deeply");
  EXPECT_EQ(set.variables->asString(), "y, z");
  EXPECT_EQ(set.noperations, 2);
}

TEST(EquationSet, CopyCarriesTextAndSettingsAndIsIndependent) {
  EquationSet set;
  set.SetDefaults();
  set.integrationSteps = 10;
  set.hasBeenCancelled = true;
  set.Parse("y = a + 1\rbad =");
  set.variables->Lookup("a")->SetNumberInput(2);

  auto c = set.copy();
  EXPECT_EQ(c->source, set.source);
  EXPECT_EQ(c->integrationSteps, 10);
  EXPECT_EQ(c->maxIterations, 50);
  EXPECT_FALSE(c->hasBeenCancelled);
  EXPECT_EQ(c->eqerrors, set.eqerrors);
  EXPECT_EQ(c->nequations, 2);
  ASSERT_EQ(c->noperations, 2);
  EXPECT_EQ(c->oplineno, set.oplineno);
  EXPECT_NE(c->operations[0], set.operations[0]);
  EXPECT_NE(c->operations[0]->operands[0], set.operations[0]->operands[0]);

  // The copy's nodes and variables share values of their own.
  ValuePtr copiedA = c->variables->Lookup("a");
  EXPECT_EQ(copiedA->numberval, 2);
  EXPECT_EQ(c->operations[1]->values[0], copiedA);
  EXPECT_EQ(c->operations[0]->values[1], c->operations[1]->values[2]);
  copiedA->SetNumberInput(5);
  c->operations[1]->values[2]->SetNumberOutput(6);
  EXPECT_EQ(set.variables->Lookup("a")->numberval, 2);
  EXPECT_NE(set.operations[1]->values[2]->type, "number");

  EquationSet empty;
  auto emptyCopy = empty.copy();
  EXPECT_EQ(emptyCopy->variables, nullptr);
  EXPECT_EQ(emptyCopy->nequations, 0);
}

// Every node and operand reachable from the set's registered nodes.
void Reachable(const EquationSet& set, std::set<const void*>& parts) {
  std::vector<const Operator*> open;
  for (const OperatorPtr& node : set.operations) open.push_back(node.get());
  while (!open.empty()) {
    const Operator* node = open.back();
    open.pop_back();
    if (!parts.insert(node).second) continue;
    for (const OperandPtr& operand : node->operands) {
      if (!operand) continue;
      parts.insert(operand.get());
      if (operand->operatorval) open.push_back(operand->operatorval.get());
    }
  }
}

// A set with the default settings parsed from `source`, with `inputs` (as
// testing::ApplyInputs reads them) on its values: as a window's set stands
// before its solve.
std::unique_ptr<EquationSet> WithInputs(const std::string& source, const std::string& inputs) {
  auto set = std::make_unique<EquationSet>();
  set->SetDefaults();
  set->Parse(source);
  testing::ApplyInputs(*set, inputs);
  return set;
}

// A copy of a set is whole and its own: its trees share no node or operand
// with the original's (groups and unary signs included), and it keeps
// each variable's range and guess.
TEST(EquationSet, ACopyHasTreesOfItsOwnAndKeepsRangesAndGuesses) {
  const auto owner =
      WithInputs("y = (a + +b) * -(c)\rz = integral(t*a, t, 0, 1)\r", "a?1:3; b?2; c=4");
  const EquationSet& set = *owner;
  const auto copy = set.copy();
  std::set<const void*> original;
  std::set<const void*> copied;
  Reachable(set, original);
  Reachable(*copy, copied);
  EXPECT_EQ(copied.size(), original.size());
  const auto shared = std::count_if(copied.begin(), copied.end(),
                                    [&](const void* part) { return original.count(part) > 0; });
  EXPECT_EQ(shared, 0);
  const ValuePtr a = copy->variables->Lookup("a");
  EXPECT_TRUE(a->hasRange);
  EXPECT_EQ(a->guess, 1);
  EXPECT_EQ(a->guess2, 3);
  const ValuePtr b = copy->variables->Lookup("b");
  EXPECT_TRUE(b->hasGuess);
  EXPECT_EQ(b->guess, 2);
  EXPECT_FALSE(b->hasRange);
}

// A copy solves as the original does, whatever the original went through:
// an unsolved set with a range (the root of e^x = 3x between 1 and 3 is
// 1.5121345516578...), and a set with two roots, y = x + 2 and y = x - 2,
// of which the guess picks the nearer: at x = -5 from the guess 0 that is
// -3, also in a copy of the set solved earlier at x = 1 (where it was -1).
TEST(EquationSet, ACopySolvesAsTheOriginalDoes) {
  {
    const auto set = WithInputs("exp(x) = 3*x\r", "x?1:3");
    const auto copy = set->copy();
    SolveCycle::Run(*copy, {});
    testing::ExpectValues(*copy, "x=1.512134552~9", "the copy");
    EXPECT_FALSE(set->variables->Lookup("x")->HasNumberValue(true));
  }
  for (const bool solvedFirst : {false, true}) {
    SCOPED_TRACE(solvedFirst ? "a copy of a set solved at x = 1" : "a copy of an unsolved set");
    const auto owner = WithInputs("(y - x)^2 = 4\r", "y?0; x=1");
    EquationSet& set = *owner;
    if (solvedFirst) {
      SolveCycle::Run(set, testing::InputRows("y?0; x=1"));
      testing::ExpectValues(set, "y=-1~9", "the original");
    }
    const auto copy = set.copy();
    SolveCycle::Run(*copy, testing::InputRows("y?0; x=-5"));
    testing::ExpectValues(*copy, "y=-3~9", "the copy");
    if (solvedFirst) testing::ExpectValues(set, "y=-1~9; x=1", "the original afterwards");
  }
}

// Nothing may parse a set while it is being solved: a debug build stops
// there, at the cause, rather than somewhere in the solve whose nodes it
// took away.
TEST(EquationSetDeathTest, ParsingASetWhileItIsSolvedIsCaughtInADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is made in debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EquationSet set;
  set.SetDefaults();
  set.Parse("y = 2*x\rx = 3\r");
  EXPECT_DEATH(
      {
        SetBackgroundTasksHandler([&] { set.Parse("y = 1\r"); });
        set.Solve(true);
      },
      "parsed while it is being solved");
  // Before and after a solve, a parse is what it always was.
  EXPECT_EQ(set.Solve(true), "Solved");
  EXPECT_EQ(set.Parse("y = 1\r"), "");
#endif
}

}  // namespace
}  // namespace tamrix

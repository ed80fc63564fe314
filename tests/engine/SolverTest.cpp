// Newton-Raphson, matrix inversion and nested bisection, driven as the
// document window drives them: resets, inputs, propagation, then the solver.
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
  const char* solver;  // the solver's result
};

void RunCases(const Case* begin, const Case* end, int32_t maxToRemove = 3) {
  for (const Case* c = begin; c != end; ++c) {
    EquationSet set;
    set.SetDefaults();
    set.maxToRemove = maxToRemove;
    const std::string context = std::string(c->source) + " | " + c->inputs;
    const auto outcome = SolveDocument(set, c->source, c->inputs);
    EXPECT_EQ(outcome.solver, c->solver) << context;
    ExpectValues(set, c->expected, context);
  }
}

TEST(Newton, Solves) {
  const Case cases[] = {
      {"x*x + x = 6", "x?1", "x=2~4", "Solved"},
      {"x*x + x = 6", "x?-1", "x=-3~4", "Solved"},
      // A guess of 0 still gives a step.
      {"x*x*x + x = 10", "x?0", "x=2~4", "Solved"},
      {"x + y = 3\rx - y = 1", "x?0; y?0", "x=2~6; y=1~6", "Solved"},
      // The first residual depends only on the second unknown: the Jacobian
      // has zeros on its diagonal and needs a row exchange.
      {"0*x + y*y = 4\rx*x*x + 0*y = 27", "x?1; y?1", "x=3~4; y=2~4", "Solved"},
      // Large finite numbers are numbers.
      {"x + x = 40000000000000000", "x?1e16", "x=2e16", "Solved"},
      // A starting point that already meets the tolerance.
      {"x*x = 4", "x?2", "x=2", "Solved"},
      // Propagation finishes what Newton starts.
      {"x*x = a\ra = 9\rz = x + 1", "x?1", "x=3~4; z=4~4", "Solved"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(Newton, FailuresLeaveNoTrialNumbers) {
  const Case cases[] = {
      {"x*x = -1", "x?1", "x=?", "Too deep"},
      {"x + y = 3", "x?1; y?1", "x=?; y=?", "Too deep"},
  };
  RunCases(std::begin(cases), std::end(cases), 0);

  EquationSet set;
  set.SetDefaults();
  set.maxToRemove = 0;
  SolveDocument(set, "x*x = -1", "x?1");
  const ValuePtr x = set.variables->Lookup("x");
  EXPECT_EQ(x->tag, "undefined");
  EXPECT_TRUE(x->hasGuess);
  EXPECT_EQ(x->guess, 1);
}

TEST(Newton, ResultWithoutUnknownsIsThatOfPropagation) {
  EquationSet set;
  auto outcome = SolveDocument(set, "x = 2\ry = x + 1\ry = 3", "y?5");
  EXPECT_EQ(outcome.solver, "Solved");
  EXPECT_FALSE(set.IsOverdetermined());
  ExpectValues(set, "y=3", "consistent");

  outcome = SolveDocument(set, "x = 2\ry = x + 1\ry = 4", "y?5");
  EXPECT_EQ(outcome.solver, "Equations are overdetermined");
  EXPECT_TRUE(set.IsOverdetermined());
}

TEST(Newton, FlagsAfterwardsAreThoseOfANumericPass) {
  // The redundant, consistent line makes the residual count differ from the
  // unknowns; the structural pass that found that flagged it overdetermined.
  EquationSet set;
  const auto outcome = SolveDocument(set, "x*x = 4\rz = 3\rz = 3", "x?1");
  EXPECT_NE(outcome.solver, "Solved");
  EXPECT_FALSE(set.IsOverdetermined());
  ExpectValues(set, "x=?; z=3", "redundant");
}

std::vector<std::string> Claims(const EquationSet& set) {
  std::vector<std::string> labels;
  for (int32_t i = 0; i < set.noperations; ++i) {
    if (set.operations[i]->errorValue) labels.push_back(set.operations[i]->errorValue->claimedBy);
  }
  return labels;
}

TEST(Newton, ResidualsAreClaimedByTheInnerSolver) {
  EquationSet set;
  SolveDocument(set, "x*x + x = 6", "x?1");
  EXPECT_EQ(Claims(set), std::vector<std::string>{"inner solver"});
  EXPECT_EQ(set.variables->Lookup("x")->tag, "output\r");
}

TEST(Newton, CancelStopsEveryAttempt) {
  int polls = 0;
  testing::CancelScope cancel([&] {
    ++polls;
    return true;
  });
  EquationSet set;
  const auto outcome = SolveDocument(set, "x*x + y = 6\ry = 2*x*x", "x?1; y?1");
  EXPECT_EQ(outcome.solver, "User Cancelled");
  EXPECT_TRUE(set.hasBeenCancelled);
  EXPECT_EQ(polls, 1);
  ExpectValues(set, "x=?; y=?", "cancelled");
}

TEST(Bisection, Solves) {
  const Case cases[] = {
      {"x*x = 2", "x?0:2", "x=1.414213562~6", "Solved"},
      {"x*x = 2", "x?2:0", "x=1.414213562~6", "Solved"},
      {"x*x = 4", "x?2:5", "x=2", "Solved"},
      {"x*x = 4", "x?0:2", "x=2", "Solved"},
      {"x + y = 3\rx - y = 1", "x?0:5; y?0:5", "x=2~5; y=1~5", "Solved"},
      // A bracket narrower than the tolerance ends at its midpoint.
      {"100000000*x + 0*x = 100000005", "x?1:1.0000001", "x=1.00000005~12", "Solved"},
      // A ranged variable that propagation computes is not searched.
      {"x = 3\ry*y*y = x", "x?0:1; y?0.5:2", "x=3; y=1.44224957~6", "Solved"},
      // At y = 0 the residual cannot be evaluated (3 / y on the way to it).
      {"x = 3\ry*y*y = x", "y?0:2", "x=3; y=?", "No sign change in range"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(Bisection, FailuresLeaveTheVariableUndefined) {
  const Case cases[] = {
      {"x*x = -1", "x?0:2", "x=?", "No sign change in range"},
      // No equation to search against.
      {"y = 2*x", "x?0:1", "x=?; y=?", "No sign change in range"},
      // Not-a-number readings never count as a root.
      {"log(x) = 1 + 0*x", "x?-1:1", "x=?", "No sign change in range"},
  };
  RunCases(std::begin(cases), std::end(cases));

  EquationSet set;
  SolveDocument(set, "x*x = -1", "x?0:2");
  const ValuePtr x = set.variables->Lookup("x");
  EXPECT_TRUE(x->hasRange);
  EXPECT_EQ(x->guess, 0);
  EXPECT_EQ(x->guess2, 2);
}

TEST(Bisection, InnerLevelsUseTheirOwnResidual) {
  EquationSet set;
  SolveDocument(set, "x + y = 3\rx - y = 1", "x?0:5; y?0:5");
  EXPECT_EQ(Claims(set),
            (std::vector<std::string>{"bisection solve - y", "bisection solve - x"}));
}

TEST(Bisection, CancelEndsTheSolve) {
  int polls = 0;
  testing::CancelScope cancel([&] { return ++polls > 3; });
  EquationSet set;
  const auto outcome = SolveDocument(set, "x*x = 2", "x?0:2");
  EXPECT_EQ(outcome.solver, "User Cancelled");
  EXPECT_TRUE(set.hasBeenCancelled);
  EXPECT_EQ(polls, 4);
  ExpectValues(set, "x=?", "cancelled");
}

// The inversion routines on their own.
class Inverter : public EquationSet {
 public:
  using EquationSet::InvertMatrix;
  using EquationSet::Matrix;
  using EquationSet::OtherMatrixInverter;
};

TEST(MatrixInversion, PivotsAndRefusesSingularMatrices) {
  Inverter inverter;
  Inverter::Matrix swap = {{0, 1}, {1, 0}};
  EXPECT_EQ(inverter.OtherMatrixInverter(swap, 2), 0);
  EXPECT_EQ(swap, (Inverter::Matrix{{0, 1}, {1, 0}}));

  Inverter::Matrix a = {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}};
  Inverter::Matrix lu = a;
  Inverter::Matrix b(3, std::vector<double>(3));
  inverter.InvertMatrix(lu, b, 3);
  Inverter::Matrix gj = a;
  ASSERT_EQ(inverter.OtherMatrixInverter(gj, 3), 0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double product = 0;
      for (int k = 0; k < 3; ++k) product += a[i][k] * b[k][j];
      EXPECT_NEAR(product, i == j ? 1 : 0, 1e-12);
      EXPECT_NEAR(gj[i][j], b[i][j], 1e-12);
    }
  }

  Inverter::Matrix singular = {{1, 2}, {2, 4}};
  EXPECT_EQ(inverter.OtherMatrixInverter(singular, 2), -1);
  Inverter::Matrix infinite = {{1, 0}, {0, INFINITY}};
  EXPECT_EQ(inverter.OtherMatrixInverter(infinite, 2), -1);
  Inverter::Matrix empty;
  EXPECT_EQ(inverter.OtherMatrixInverter(empty, 0), 0);
}

}  // namespace
}  // namespace tamrix

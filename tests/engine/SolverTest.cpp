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
  const char* solver;  // the solver's result ("" when every retry failed)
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

TEST(Newton, AcceptedPointIsAsGoodAsTheDifferencesAllow) {
  // After the sum of squares passes, steps that still reduce it are taken:
  // a simple root shows all ten digits, and no line is left contradicted.
  struct PointCase {
    const char* source;
    const char* inputs;
    const char* shown;  // Str of x
  };
  const PointCase cases[] = {
      {"x*x = 2", "x?1", "1.414213562"},
      {"1/x = x - 3", "x?0", "3.302775638"},
      {"x*x*x + x = 10", "x?0", "2"},
      {"x*x + x = 6", "x?1", "2"},
      {"x*x + x = 6", "x?-1", "-3"},
      {"x + y = 3\rx*y = 2", "x?0.5; y?2.5", "1"},
      {"exp(x) = 3*x + 1", "x?2", "1.903813694"},
  };
  for (const auto& c : cases) {
    EquationSet set;
    const auto outcome = SolveDocument(set, c.source, c.inputs);
    EXPECT_EQ(outcome.solver, "Solved") << c.source;
    EXPECT_EQ(Str(set.variables->Lookup("x")->numberval), c.shown) << c.source;
    EXPECT_FALSE(set.IsOverdetermined()) << c.source;
    for (const std::string& line : set.eqerrors) EXPECT_EQ(line, "") << c.source;
  }
}

TEST(Newton, NeverSolvedWhereAnEquationStillDisagrees) {
  // Residuals small in absolute terms can still be far apart relative to
  // their size: Newton steps on until the equation agrees, or fails.
  const Case cases[] = {
      // No real root, though x*x + 1e-6 is within the sum's tolerance of 0.
      {"x*x + 0.000001 = 0", "x?0.001", "x=?", ""},
      // A double root, reached slowly.
      {"x*x = 0", "x?1", "x=0~5", "Solved"},
  };
  RunCases(std::begin(cases), std::end(cases));
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, c.source, c.inputs);
    EXPECT_FALSE(set.IsOverdetermined()) << c.source;
  }
}

TEST(Newton, SolvedOnlyWhenEveryGuessedVariableHasAValue) {
  // Leaving every unknown out "solves" nothing: the retries fail, the
  // window shows "Unable to solve" and no trial number is left behind.
  const Case cases[] = {
      {"x*x = -1", "x?1", "x=?", ""},
      {"x = x + 1", "x?1", "x=?", ""},
      {"x + y = 3", "x?1; y?1", "x=?; y=?", ""},
      {"x*x = -1\ry = 2*x", "x?1; y?1", "x=?; y=?", ""},
      // A retry that leaves y to propagation, which computes it.
      {"x*y = 2\rx*y*y = 4", "x?0; y?0", "x=1~6; y=2~6", "Solved"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(Newton, RetryWalkReportsItsAttempts) {
  // Attempts allowed: 1 + T(u, d), T(u, d) = u + u T(u - 1, d - 1).
  struct WalkCase {
    int unknowns;
    int32_t maxToRemove;
    long long allowed;
  };
  const WalkCase cases[] = {{1, 3, 2}, {3, 0, 1}, {3, 3, 16}, {5, 3, 86}, {6, 2, 37}, {12, 1, 13}};
  for (const auto& c : cases) {
    std::string source;
    std::string inputs;
    for (int i = 1; i <= c.unknowns; ++i) {
      source += "x" + std::to_string(i) + "*x" + std::to_string(i) + " = -1\r";
      inputs += "x" + std::to_string(i) + "?2; ";
    }
    testing::ProgressScope progress;
    EquationSet set;
    set.SetDefaults();
    set.maxToRemove = c.maxToRemove;
    SolveDocument(set, source, inputs);
    const std::string context = source + " depth " + std::to_string(c.maxToRemove);
    ASSERT_FALSE(progress.reports.empty()) << context;
    EXPECT_EQ(progress.reports.front(), std::make_pair(0LL, c.allowed)) << context;
    // Every attempt fails, so every attempt allowed is made, one by one.
    EXPECT_EQ(progress.reports.size(), static_cast<size_t>(c.allowed + 1)) << context;
    for (size_t i = 0; i < progress.reports.size(); ++i) {
      EXPECT_EQ(progress.reports[i], std::make_pair(static_cast<long long>(i), c.allowed))
          << context;
    }
  }
  // A solve without guessed variables has no walk to report.
  testing::ProgressScope progress;
  EquationSet set;
  SolveDocument(set, "x = 2");
  EXPECT_TRUE(progress.reports.empty());
}

TEST(Newton, CancelIsSeenBeforeTheNextPass) {
  // Whatever moment the cancel comes at, at most the pass under way and the
  // final propagation of the failed solve run after it.
  int cancelled = 0;
  for (const int n : {1, 4, 12}) {
    for (const int pollsBefore : {0, 1, 5, 37, 200}) {
      std::string source;
      std::string inputs;
      for (int i = 1; i <= n; ++i) {
        source += "x" + std::to_string(i) + "*x" + std::to_string(i) + " = -1\r";
        inputs += "x" + std::to_string(i) + "?2; ";
      }
      EquationSet set;
      set.SetDefaults();
      int polls = 0;
      uint64_t passesAtCancel = 0;
      testing::CancelScope cancel([&] {
        if (polls++ < pollsBefore) return false;
        if (passesAtCancel == 0) passesAtCancel = set.PropagationPasses();
        return true;
      });
      const auto outcome = SolveDocument(set, source, inputs);
      if (passesAtCancel == 0) continue;  // solved or failed before the cancel
      const std::string context = source + " after " + std::to_string(pollsBefore);
      EXPECT_NE(outcome.solver, "Solved") << context;
      EXPECT_TRUE(set.hasBeenCancelled) << context;
      EXPECT_LE(set.PropagationPasses() - passesAtCancel, 1u) << context;
      ++cancelled;
    }
  }
  EXPECT_GE(cancelled, 12);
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
      {"x = 3\ry*y*y = x", "x?0:5; y?0.5:2", "x=3; y=1.44224957~6", "Solved"},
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
  EXPECT_EQ(Claims(set), (std::vector<std::string>{"bisection solve - y", "bisection solve - x"}));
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

TEST(MatrixInversion, WorksOnTheGivenOrderAndNeverResizes) {
  struct BlockCase {
    Inverter::Matrix matrix;
    int32_t n;
    int32_t result;
    Inverter::Matrix after;
  };
  const BlockCase cases[] = {
      // n = 0 touches nothing.
      {{{2, 1}, {1, 3}}, 0, 0, {{2, 1}, {1, 3}}},
      // The leading block only; the rest stays.
      {{{4, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 1, 0, {{0.25, 7, 7}, {7, 7, 7}, {7, 7, 7}}},
      {{{2, 0, 9}, {0, 4, 9}, {9, 9, 9}}, 2, 0, {{0.5, 0, 9}, {0, 0.25, 9}, {9, 9, 9}}},
      // A refused matrix is left as it was.
      {{{1, 2, 5}, {2, 4, 5}}, 2, -1, {{1, 2, 5}, {2, 4, 5}}},
      {{{0}}, 1, -1, {{0}}},
  };
  for (const auto& c : cases) {
    Inverter inverter;
    Inverter::Matrix matrix = c.matrix;
    EXPECT_EQ(inverter.OtherMatrixInverter(matrix, c.n), c.result) << "n = " << c.n;
    EXPECT_EQ(matrix, c.after) << "n = " << c.n;
  }
}

}  // namespace
}  // namespace tamrix

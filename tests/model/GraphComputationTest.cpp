// The graph computation and the export text, without any window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/ExportText.h"
#include "model/GraphComputation.h"
#include "platform/core/Hooks.h"

namespace tamrix {
namespace {

GraphSettings Sweep(const std::string& start, const std::string& finish, const std::string& step) {
  GraphSettings settings;
  settings.xVbl = "x";
  settings.xStart = start;
  settings.xFinish = finish;
  settings.xStep = step;
  settings.rows[0].expression = "y";
  return settings;
}

VariableRow Row(const std::string& name, const std::string& input) {
  VariableRow row;
  row[kColName] = name;
  row[kColInput] = input;
  return row;
}

TEST(GraphSweep, EachRowSolvesWithTheInputsOfTheTable) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("y = a*x\rw*w = x\r");
  GraphSettings settings = Sweep("1", "4", "3");
  settings.rows[1].expression = "w";
  GraphSamples samples;
  // a is given; w is found by Newton from its guess; the Input of x is
  // replaced by the sweep at each point.
  const GraphOutcome outcome =
      ComputeGraphValues(set, settings, {Row("a", "3"), Row("w", "?1"), Row("x", "100")}, samples);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  ASSERT_EQ(samples.nvalues, 2);
  EXPECT_EQ(samples.xvalues, (std::vector<double>{1, 4}));
  EXPECT_EQ(samples.yvalues[0], (std::vector<double>{3, 12}));
  EXPECT_NEAR(samples.yvalues[1][1], 2, 1e-6);
  EXPECT_EQ(samples.ystrings[0], "y");
  EXPECT_EQ(samples.ystrings[2], "");
  // The document's own set is never changed.
  EXPECT_FALSE(set.variables->Lookup("a")->HasNumberValue(true));
}

TEST(GraphSweep, ReportsPointsDoneOfPointsAndNothingOfEachPointsSolve) {
  EquationSet set;
  set.SetDefaults();
  // Newton at every point of both rows: each solve walks its retries, and
  // the failing one walks them all.
  set.Parse("w*w = x\rv*v = -1\r");
  GraphSettings settings = Sweep("1", "4", "1");
  settings.rows[0].expression = "w";
  settings.rows[1].expression = "v";
  std::vector<std::pair<long long, long long>> reports;
  auto previous = SetProgressHandler(
      [&](long long done, long long total) { reports.emplace_back(done, total); });
  GraphSamples samples;
  const GraphOutcome outcome =
      ComputeGraphValues(set, settings, {Row("w", "?1"), Row("v", "?1")}, samples);
  SetProgressHandler(previous);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  std::vector<std::pair<long long, long long>> expected;
  for (long long done = 0; done <= 8; ++done) expected.emplace_back(done, 8);
  EXPECT_EQ(reports, expected);
}

// Each point is solved as the window solves the set: a ranged unknown by
// bisection. The launch angle that carries a projectile x = 200 far at
// speed v0 (g = 9.81) is theta = asin(g*x/v0^2)/2, the flatter of the two
// angles; the range 0.1 to 0.7 holds it from v0 = 45 on to about 98.9, and
// at v0 = 100 (theta 0.0987) no angle of the range reaches the target.
TEST(GraphSweep, EachPointIsSolvedAsTheWindowSolvesTheSet) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("x = v0*cos(theta)*t\ry = v0*sin(theta)*t - 0.5*g*t^2\r");
  GraphSettings settings = Sweep("45", "100", "");
  settings.xVbl = "v0";
  settings.rows[0].expression = "theta";
  const std::vector<VariableRow> table = {Row("x", "200"),  Row("y", "0"),
                                          Row("g", "9.81"), Row("theta", "?0.1:0.7"),
                                          Row("t", "?3"),   Row("v0", "50")};
  GraphSamples samples;
  const GraphOutcome outcome = ComputeGraphValues(set, settings, table, samples);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  ASSERT_EQ(samples.nvalues, 21);
  for (int j = 0; j < samples.nvalues; ++j) {
    const auto point = static_cast<size_t>(j);
    const double v0 = samples.xvalues[point];
    EXPECT_NEAR(v0, 45 + 2.75 * j, 1e-9);
    const double theta = 0.5 * std::asin(9.81 * 200 / (v0 * v0));
    SCOPED_TRACE("v0 = " + std::to_string(v0) + ", theta = " + std::to_string(theta));
    if (theta < 0.1) {
      EXPECT_FALSE(samples.have[0][point]);
      continue;
    }
    ASSERT_TRUE(samples.have[0][point]);
    // Ten digits, as the window shows them.
    EXPECT_NEAR(samples.yvalues[0][point], theta, 5e-10 * theta);
  }
  EXPECT_FALSE(samples.have[0][20]);
}

// Newton's method from the guesses where no variable has a range; a point
// that fails leaves nothing behind for the next one.
TEST(GraphSweep, APointThatFailsLeavesTheNextAsItWouldBe) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("w*w = x\r");
  GraphSettings settings = Sweep("-2", "2", "1");
  settings.rows[0].expression = "w";
  // x = -2 and -1 have no real root; x = 0 has the root 0, which lies
  // outside the range 0.5 to 3.
  const struct {
    const char* input;
    std::vector<bool> have;
  } cases[] = {{"?1", {false, false, true, true, true}},
               {"?0.5:3", {false, false, false, true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    GraphSamples samples;
    ASSERT_TRUE(ComputeGraphValues(set, settings, {Row("w", c.input)}, samples).ok);
    ASSERT_EQ(samples.nvalues, 5);
    EXPECT_EQ(samples.have[0], c.have);
    if (c.have[2]) {
      EXPECT_EQ(samples.yvalues[0][2], 0);
    }
    EXPECT_NEAR(samples.yvalues[0][3], 1, 1e-12);
    EXPECT_NEAR(samples.yvalues[0][4], std::sqrt(2.0), 1e-12);
  }
}

TEST(GraphSweep, StopsAtTheUsersCancelAndReportsIt) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("y = 2*x\r");  // no Newton iteration: nothing in the engine asks
  int asked = 0;
  auto previous = SetUserCancelledHandler([&] { return ++asked > 3; });
  GraphSamples samples;
  const GraphOutcome outcome = ComputeGraphValues(set, Sweep("0", "10", "1"), {}, samples);
  SetUserCancelledHandler(previous);
  EXPECT_FALSE(outcome.ok);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(outcome.message, "");
  EXPECT_EQ(samples.nvalues, 0);
}

TEST(GraphPointCount, IsSafeForEveryRange) {
  EXPECT_EQ(GraphPointCount(0, 10, 1), 11);
  EXPECT_EQ(GraphPointCount(0, 1, 0.3), 4);
  EXPECT_EQ(GraphPointCount(0, 10, -1), 0);
  EXPECT_EQ(GraphPointCount(0, 0, 0), 0);
  EXPECT_EQ(GraphPointCount(0, 10, std::nan("")), 0);
  EXPECT_EQ(GraphPointCount(0, 1e300, 1e-300), kMaxGraphPoints + 1);
}

std::string ExportOf(const GraphSamples& samples) {
  auto buffer = std::make_shared<std::stringstream>();
  TextOutputStream out(buffer);
  WriteExportText(out, samples);
  return buffer->str();
}

// Three samples; rows 0 and 2 used, row 0 missing its second value and row
// 2 computed everywhere.
GraphSamples ThreeSamples() {
  GraphSamples samples;
  samples.nvalues = 3;
  samples.xvalues = {0, 1, 2};
  samples.ystrings = {"y", "", "w", ""};
  for (auto& row : samples.yvalues) row = {0, 0, 0};
  for (auto& row : samples.have) row = {false, false, false};
  samples.yvalues[0] = {1, 99, 0.5};
  samples.have[0] = {true, false, true};
  samples.yvalues[2] = {-2, 1e-6, 3};
  samples.have[2] = {true, true, true};
  return samples;
}

TEST(ExportText, OneLinePerSampleWithAFieldPerUsedRow) {
  EXPECT_EQ(ExportOf(ThreeSamples()), "1, -2\nNA, 1e-06\n0.5, 3\n");

  GraphSamples neverComputed = ThreeSamples();
  neverComputed.have[2] = {false, false, false};
  EXPECT_EQ(ExportOf(neverComputed), "1, NA\nNA, NA\n0.5, NA\n");

  GraphSamples none = ThreeSamples();
  none.nvalues = 0;
  EXPECT_EQ(ExportOf(none), "");

  // A count beyond the arrays reads only what they hold.
  GraphSamples overstated = ThreeSamples();
  overstated.nvalues = 5;
  EXPECT_EQ(ExportOf(overstated), "1, -2\nNA, 1e-06\n0.5, 3\n");
}

}  // namespace
}  // namespace tamrix

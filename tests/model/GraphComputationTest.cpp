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

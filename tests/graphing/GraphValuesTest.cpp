/*
 * Tests GraphValues: a record of sample X values and kRows rows of Y values, each row with a have
 * flag per sample, a colour and a caption. Fill() is the shared setup. It sizes every row to the
 * sample count, clears it, and loads row 0, leaving NaN entries uncomputed. The tests pin the
 * exact lines DrawGraph() emits on a RecordingGraphics, how it scales rows and breaks them at
 * gaps, that it copes with inconsistent counts, and what CopyFrom() and copy() carry over.
 */
#include <gmock/gmock.h>

#include "RecordingGraphics.h"
#include "graphing/GraphValues.h"

namespace tamrix {
namespace {

using ::testing::ElementsAre;
using testing::RecordingGraphics;

// Fills `record` with samples at the given X values; row 0 gets `row0`, and a
// NaN in it marks a sample that was not computed.
void Fill(GraphValues& record, std::vector<double> x, std::vector<double> row0) {
  const auto n = x.size();
  // nvalues comes from x alone; row0 may be shorter or longer, and only its first n entries are
  // used.
  record.nvalues = static_cast<int32_t>(n);
  record.xvalues = std::move(x);
  for (int i = 0; i < GraphValues::kRows; ++i) {
    record.yvalues[i].assign(n, 0.0);
    record.have[i].assign(n, false);
  }
  for (size_t j = 0; j < row0.size() && j < n; ++j) {
    // A value compares unequal to itself only when it is NaN, so NaN entries stay 0 with have
    // false.
    if (row0[j] == row0[j]) {
      record.yvalues[0][j] = row0[j];
      record.have[0][j] = true;
    }
  }
}

TEST(GraphValuesTest, NewRecordIsEmptyAndBlack) {
  GraphValues record;
  EXPECT_EQ(record.nvalues, 0);
  EXPECT_TRUE(record.xvalues.empty());
  for (int i = 0; i < GraphValues::kRows; ++i) {
    EXPECT_EQ(record.colors[i], Color(0));
    EXPECT_EQ(record.ystrings[i], "");
    EXPECT_TRUE(record.yvalues[i].empty());
    EXPECT_TRUE(record.have[i].empty());
  }
  EXPECT_EQ(record.xstring, "");
}

TEST(GraphValuesTest, DrawGraphWithTooFewSamplesDrawsOnlyFrameAndAxes) {
  // Counts of -4, 0 and 1 are all below the two samples a line needs, so the one stored sample
  // must not be drawn.
  for (int32_t count : {-4, 0, 1}) {
    GraphValues record;
    Fill(record, {3.0}, {2.0});
    record.nvalues = count;
    RecordingGraphics g(100, 80);
    record.DrawGraph(g);
    // The background fill, the X axis along the bottom inset by 5, the Y axis at the left, then
    // the border.
    EXPECT_THAT(g.calls, ElementsAre("fillrect(0,0,100,80) #FFFFFF", "line(5,75,95,75) #000000",
                                     "line(5,5,5,75) #000000", "rect(0,0,100,80) #000000"))
        << count;
  }
}

TEST(GraphValuesTest, DrawGraphScalesRowsWithZeroInTheRange) {
  GraphValues record;
  Fill(record, {0, 1, 2}, {1, 2, 4});
  record.colors = {Color(0xFF0000), Color(0x00FF00), Color(0x0000FF), Color(0)};
  RecordingGraphics g(110, 110);
  record.DrawGraph(g);
  // The range 0 to 4 spans the plot height from 105 up to 5, so y=1 maps to 80, y=2 to 55 and y=4
  // to 5; x from 0 to 2 maps to 5..105 in steps of 50. Rows 1 to 3 have nothing computed, so only
  // red is drawn, then the axes.
  EXPECT_THAT(g.Calls("line"),
              ElementsAre("line(5,80,55,55) #FF0000", "line(55,55,105,5) #FF0000",
                          "line(5,105,105,105) #000000", "line(5,5,5,105) #000000"));
}

TEST(GraphValuesTest, DrawGraphNegativeRowEndsAtZeroAndBreaksAtMissingSamples) {
  GraphValues record;
  const double missing = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // x from 0 to 5 maps to 5..105 in steps of 20, so x=2 is at 45 and x=3 at 65; y=-2 lands halfway
  // at 55 and y=-1 at 30.
  Fill(record, {0, 1, 2, 3, 4, 5}, {-4, missing, -2, -1, inf, -3});
  record.have[0][4] = true;  // computed but infinite: never drawn
  RecordingGraphics g(110, 110);
  record.DrawGraph(g);
  // Range -4 .. 0: the top edge (row 5) stands for 0. The line breaks at
  // the missing sample and at the infinite one: only 2 to 3 is joined.
  EXPECT_THAT(g.Calls("line"),
              ElementsAre("line(45,55,65,30) #000000", "line(5,105,105,105) #000000",
                          "line(5,5,5,105) #000000"));
}

TEST(GraphValuesTest, DrawGraphZeroSpansAndShortArraysDoNotFail) {
  GraphValues record;
  // All x values equal and all y values zero give zero spans both ways; the first line is expected
  // to collapse onto the bottom-left corner (5,105) instead of failing.
  Fill(record, {1, 1, 1}, {0, 0, 0});
  record.nvalues = 10;          // more than the arrays hold
  record.yvalues[0].resize(2);  // a row shorter than the samples
  RecordingGraphics g(110, 110);
  record.DrawGraph(g);
  EXPECT_THAT(g.Calls("line").front(), "line(5,105,5,105) #000000");
}

TEST(GraphValuesTest, CopyFromCopiesDataButKeepsColours) {
  GraphValues source;
  Fill(source, {0, 1, 2, 3, 4}, {5, 6, std::nan(""), 8, 9});
  source.ystrings = {"y", "", "z, with a=1", ""};
  source.xstring = "x";
  source.colors[0] = Color(0x123456);

  GraphValues target;
  Fill(target, {7, 8}, {1, 1});
  target.colors[0] = Color(0xFF0000);
  // CopyFrom replaces samples, rows, flags and both captions, but the target keeps its own red
  // colour.
  target.CopyFrom(source);
  EXPECT_EQ(target.nvalues, 5);
  EXPECT_EQ(target.xvalues, source.xvalues);
  for (int i = 0; i < GraphValues::kRows; ++i) {
    EXPECT_EQ(target.yvalues[i], source.yvalues[i]);
    EXPECT_EQ(target.have[i], source.have[i]);
  }
  EXPECT_EQ(target.ystrings, source.ystrings);
  EXPECT_EQ(target.xstring, "x");
  EXPECT_EQ(target.colors[0], Color(0xFF0000));

  // copy() gives a new record with the default black colours and its own vectors, so writing to it
  // leaves the source alone.
  auto made = source.copy();
  ASSERT_NE(made.get(), &source);
  EXPECT_EQ(made->colors[0], Color(0));
  EXPECT_EQ(made->xvalues, source.xvalues);
  made->xvalues[0] = 99;
  made->yvalues[0][0] = 99;
  EXPECT_EQ(source.xvalues[0], 0);
  EXPECT_EQ(source.yvalues[0][0], 5);
}

TEST(GraphValuesTest, CopyFromBoundsNegativeAndOversizedCounts) {
  GraphValues source;
  Fill(source, {0, 1}, {1, 2});
  // An nvalues of 50 against two stored samples is cut to 2, and the cleared have row comes back
  // padded with two false entries.
  source.nvalues = 50;
  source.have[2].clear();
  GraphValues target;
  target.CopyFrom(source);
  EXPECT_EQ(target.nvalues, 2);
  EXPECT_EQ(target.have[2], std::vector<bool>({false, false}));

  // A negative count copies as an empty record.
  source.nvalues = -1;
  target.CopyFrom(source);
  EXPECT_EQ(target.nvalues, 0);
  EXPECT_TRUE(target.xvalues.empty());

  target.CopyFrom(target);  // copying itself keeps it whole
  EXPECT_EQ(target.nvalues, 0);
}

}  // namespace
}  // namespace tamrix

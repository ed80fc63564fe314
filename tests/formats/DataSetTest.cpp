/*
 * Checks DataSet, a named, coloured series of (x, y) points kept in the order they were added,
 * through its public calls, plus dupArray, which OpenDataSet exposes. The extremes skip values
 * that are not finite and throw std::out_of_range when an axis has no finite value left. Indexes
 * outside 0..count()-1 read as 0, and setters and removeRow ignore them. gapBefore(i) reports a
 * break in the line before point i. The randomized test compares the extremes with a sort of the
 * finite values, using a fixed seed so every run sees the same data.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "formats/DataSet.h"

namespace tamrix {
namespace {

// Exposes dupArray.
class OpenDataSet : public DataSet {
 public:
  using DataSet::DataSet;
  using DataSet::dupArray;
};

// Adds x out of order (1, 3, 2) so a test can tell insertion order from sorted order; y 9 at index
// 2 is the largest.
std::shared_ptr<DataSet> ThreePoints() {
  auto set = std::make_shared<DataSet>("s", Color(0x00FF00));
  set->addValue(1, 5);
  set->addValue(3, 2);
  set->addValue(2, 9);
  return set;
}

TEST(DataSetTest, NewSetHasNameColourAndNoPoints) {
  DataSet set("alpha", Color(0x123456));
  EXPECT_EQ(set.count(), 0);
  EXPECT_EQ(set.name(), "alpha");
  EXPECT_EQ(set.getColor(), Color(0x123456));
  // Member pointers let one loop call each of the four extremes; on an empty set every one throws.
  for (auto extreme : {&DataSet::minx, &DataSet::maxx, &DataSet::miny, &DataSet::maxy}) {
    EXPECT_THROW((set.*extreme)(), std::out_of_range);
  }
}

TEST(DataSetTest, ExtremesAndPointsKeepTheirOrder) {
  auto set = ThreePoints();
  EXPECT_EQ(set->count(), 3);
  EXPECT_EQ(set->minx(), 1);
  EXPECT_EQ(set->maxx(), 3);
  EXPECT_EQ(set->miny(), 2);
  EXPECT_EQ(set->maxy(), 9);
  EXPECT_EQ(set->xvalue(1), 3);
  EXPECT_EQ(set->yvalue(2), 9);
  EXPECT_EQ(set->xvalue(0), 1);  // still in insertion order
}

TEST(DataSetTest, IndexesOutsideTheSetReadZeroAndChangeNothing) {
  auto set = ThreePoints();
  EXPECT_EQ(set->xvalue(-1), 0);
  EXPECT_EQ(set->xvalue(3), 0);
  EXPECT_EQ(set->yvalue(3), 0);
  // Writes at index 3, one past the end, and at -1, and removals at 5 and -1, are all ignored. The
  // write at index 0 then shows that setters work and that maxx follows the new value.
  set->xvalue(3, 7);
  set->yvalue(-1, 7);
  set->removeRow(5);
  set->removeRow(-1);
  EXPECT_EQ(set->count(), 3);
  EXPECT_EQ(set->maxx(), 3);
  set->xvalue(0, 7);
  EXPECT_EQ(set->maxx(), 7);
}

TEST(DataSetTest, RemoveRowClosesTheGapInBothArrays) {
  auto set = ThreePoints();
  set->removeRow(1);
  EXPECT_EQ(set->count(), 2);
  EXPECT_EQ(set->xvalue(1), 2);
  EXPECT_EQ(set->yvalue(1), 9);
  EXPECT_EQ(set->xvalue(0), 1);
  EXPECT_EQ(set->yvalue(0), 5);
}

TEST(DataSetTest, RepeatedValuesStay) {
  DataSet set("r", Color());
  set.addValue(0, 4);
  set.addValue(0, 4);
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ(set.miny(), 4);
  EXPECT_EQ(set.maxy(), 4);
}

// On x only 2 and -1 are finite, and on y only 3 and 8, so NaN and both infinities play no part in
// the extremes. An axis with no finite value throws, as an empty set does.
TEST(DataSetTest, ExtremesLeaveOutValuesThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  DataSet set("n", Color());
  set.addValue(std::nan(""), -inf);
  set.addValue(2, 3);
  set.addValue(inf, std::nan(""));
  set.addValue(-1, 8);
  EXPECT_EQ(set.minx(), -1);
  EXPECT_EQ(set.maxx(), 2);
  EXPECT_EQ(set.miny(), 3);
  EXPECT_EQ(set.maxy(), 8);

  DataSet none("none", Color());
  none.addValue(std::nan(""), inf);
  none.addValue(std::nan(""), inf);
  EXPECT_THROW(none.maxx(), std::out_of_range);
  EXPECT_THROW(none.miny(), std::out_of_range);
}

// The extremes as the sorted copies give them: the finite values sorted, the
// first and the last.
std::pair<double, double> SortedExtremes(std::vector<double> values) {
  values.erase(
      std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
      values.end());
  std::sort(values.begin(), values.end());
  return {values.front(), values.back()};
}

TEST(DataSetTest, ExtremesAreBitForBitThoseOfTheSortedCopies) {
  const double inf = std::numeric_limits<double>::infinity();
  const double unusual[] = {std::nan(""), inf, -inf, 0.0, 1e-310, -1e-310, 1e308, -1e308, 3.0};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  // 400 trials of 1 to 300 points. About a quarter of the values come from the unusual list. A
  // third of the y values are rounded to whole numbers from -10 to 10, so many of them repeat.
  for (int trial = 0; trial < 400; ++trial) {
    DataSet set("r", Color());
    const int count = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < count; ++i) {
      // Only +0: the sort leaves the order of 0 and -0 to chance.
      const auto pick = [&] { return rng() % 4 == 0 ? unusual[rng() % 9] : wide(rng); };
      set.addValue(pick(), rng() % 3 == 0 ? std::round(wide(rng) / 1e5) : pick());
    }
    std::vector<double> xs, ys;
    for (int32_t i = 0; i < set.count(); ++i) {
      xs.push_back(set.xvalue(i));
      ys.push_back(set.yvalue(i));
    }
    for (const auto& [values, low, high] : {std::tuple(xs, &DataSet::minx, &DataSet::maxx),
                                            std::tuple(ys, &DataSet::miny, &DataSet::maxy)}) {
      // SortedExtremes would read front() of an empty vector here, so this case checks for the
      // throw instead.
      if (std::none_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) {
        EXPECT_THROW((set.*low)(), std::out_of_range);
        continue;
      }
      const auto expected = SortedExtremes(values);
      // Comparing bit patterns tells apart values that == treats as equal, such as 0 and -0.
      EXPECT_EQ(std::bit_cast<uint64_t>((set.*low)()), std::bit_cast<uint64_t>(expected.first));
      EXPECT_EQ(std::bit_cast<uint64_t>((set.*high)()), std::bit_cast<uint64_t>(expected.second));
    }
  }
}

TEST(DataSetTest, GapsBreakTheLineAndFollowRemovedPoints) {
  DataSet set("g", Color());
  set.addGap();  // before any point: harmless
  set.addValue(0, 0);
  set.addValue(1, 1);
  set.addGap();
  set.addGap();  // twice is once
  set.addValue(2, 2);
  set.addValue(3, 3);
  set.addValue(4, 4);
  set.addGap();
  set.addValue(5, 5);
  std::vector<bool> before;
  for (int32_t i = 0; i < set.count(); ++i) before.push_back(set.gapBefore(i));
  // The first point reads as following a gap. Each later gap marks the next point added (x=2 and
  // x=5), and the doubled addGap marks only one point.
  EXPECT_EQ(before, (std::vector<bool>{true, false, true, false, false, true}));
  EXPECT_EQ(set.count(), 6);  // gaps add no points

  set.removeRow(2);  // the point after a gap: the gap stays before its successor
  EXPECT_TRUE(set.gapBefore(2));
  EXPECT_EQ(set.xvalue(2), 3);
  set.removeRow(3);  // the point before a gap: the gap moves down with the rest
  EXPECT_TRUE(set.gapBefore(3));
  EXPECT_EQ(set.xvalue(3), 5);
  EXPECT_FALSE(set.gapBefore(1));
  EXPECT_FALSE(set.gapBefore(4));
  // The points left are x 0, 1, 3 (gap before) and 5 (gap before). Removing x=3 leaves 0, 1, 5
  // with a single gap before 5.
  set.removeRow(2);  // between two gaps: they merge into one
  EXPECT_EQ(set.count(), 3);
  EXPECT_TRUE(set.gapBefore(2));
  EXPECT_EQ(set.xvalue(2), 5);
}

TEST(DataSetTest, DupArrayAppendsAfterWhatTheTargetHeld) {
  OpenDataSet set("d", Color());
  std::vector<double> target{7, 8};
  // dupArray does not clear its target, so {7, 8} gains 1, 2, 3 at its end.
  set.dupArray({1, 2, 3}, target);
  EXPECT_EQ(target, (std::vector<double>{7, 8, 1, 2, 3}));
  std::vector<double> fresh;
  set.dupArray({4, 5}, fresh);
  EXPECT_EQ(fresh, (std::vector<double>{4, 5}));
}

}  // namespace
}  // namespace tamrix

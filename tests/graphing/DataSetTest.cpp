/*
 * Tests DataSet, a named, coloured series of x,y points kept in insertion order. Its extremes
 * throw out_of_range when no finite value is present. Its index accessors read 0 and ignore writes
 * outside the set, and removeRow drops one point from both coordinate arrays. OpenDataSet makes
 * the protected dupArray callable, to check that it appends to its target.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "graphing/DataSet.h"

namespace tamrix {
namespace {

// Exposes dupArray.
class OpenDataSet : public DataSet {
 public:
  using DataSet::DataSet;
  using DataSet::dupArray;
};

std::shared_ptr<DataSet> ThreePoints() {
  // The x values go in as 1, 3, 2, so the extremes cannot simply be the first and last points.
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
  for (auto extreme : {&DataSet::minx, &DataSet::maxx, &DataSet::miny, &DataSet::maxy}) {
    // Each extreme is called through a member pointer, and each must throw on an empty set.
    EXPECT_THROW((set.*extreme)(), std::out_of_range);
  }
}

TEST(DataSetTest, ExtremesComeFromSortedCopiesAndPointsKeepTheirOrder) {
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
  // Writes at index 3 and -1 must be ignored: maxx stays 3, while the in-range write at index 0
  // raises it to 7.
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

TEST(DataSetTest, ExtremesLeaveOutValuesThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  DataSet set("n", Color());
  // The first and third points each have two non-finite coordinates, so every extreme must come
  // from the points (2,3) and (-1,8).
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

TEST(DataSetTest, DupArrayAppendsAfterWhatTheTargetHeld) {
  OpenDataSet set("d", Color());
  std::vector<double> target{7, 8};
  // The target already holds 7 and 8, which must stay ahead of the copied values.
  set.dupArray({1, 2, 3}, target);
  EXPECT_EQ(target, (std::vector<double>{7, 8, 1, 2, 3}));
  std::vector<double> fresh;
  set.dupArray({4, 5}, fresh);
  EXPECT_EQ(fresh, (std::vector<double>{4, 5}));
}

}  // namespace
}  // namespace tamrix

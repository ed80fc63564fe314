/*
 * Checks PlottedPoints' LastWithin() lookup against a brute-force scan of every added point, for
 * several canvas sizes, including zero and one too large for a grid. Points are recorded per set
 * after BeginSet(). The expected answer is the last one added whose position lies inside an
 * inclusive box, reported with its set, colour, index, position and overall order. Reset() is
 * expected to clear the points and change Generation().
 */
#include <gmock/gmock.h>

#include <random>

#include "formats/DataSet.h"
#include "graphing/PlottedPoints.h"

namespace tamrix {
namespace {

// The last point, in the order added, within the box: what looking at every
// point gives.
struct Added {
  // Position in the test's sets vector.
  int set;
  int32_t index;
  int32_t x;
  int32_t y;
};

TEST(PlottedPointsTest, FindsTheLastPointWithinABoxOnAndOffTheGrid) {
  struct Case {
    int32_t width;
    int32_t height;
  } cases[] = {{60, 40}, {1, 1}, {0, 0}, {5000, 5000}};  // the last is too large for a grid
  // A fixed seed keeps every run the same.
  std::mt19937 rng(23);
  for (const auto& c : cases) {
    PlottedPoints points;
    points.Reset(c.width, c.height);
    std::vector<std::shared_ptr<DataSet>> sets;
    std::vector<Added> added;
    for (int s = 0; s < 3; ++s) {
      sets.push_back(std::make_shared<DataSet>("s", Color(0x10 * s)));
      points.BeginSet(sets.back(), Color(0x10 * s));
      // Set 1 is begun but gets no points, so order numbers must carry on across it.
      if (s == 1) continue;  // a set without points
      for (int32_t k = 0; k < 400; ++k) {
        // Mostly on the canvas, some off it on every side.
        const int32_t x = static_cast<int32_t>(rng() % 80) - 10;
        const int32_t y = static_cast<int32_t>(rng() % 60) - 10;
        points.Add(k, x, y);
        added.push_back({s, k, x, y});
      }
    }
    ASSERT_EQ(points.Count(), static_cast<int64_t>(added.size()));
    for (int trial = 0; trial < 500; ++trial) {
      const int32_t left = static_cast<int32_t>(rng() % 90) - 15;
      const int32_t top = static_cast<int32_t>(rng() % 70) - 15;
      // Boxes are 0 to 6 pixels wider and taller than a point, and the edges count as inside in
      // both the scan and the call.
      const int32_t right = left + static_cast<int32_t>(rng() % 7);
      const int32_t bottom = top + static_cast<int32_t>(rng() % 7);
      int64_t expected = -1;
      // The last match is kept, so the expected answer is the highest order inside the box.
      for (size_t i = 0; i < added.size(); ++i) {
        const Added& a = added[i];
        if (left <= a.x && a.x <= right && top <= a.y && a.y <= bottom)
          expected = static_cast<int64_t>(i);
      }
      // Arguments go left, right, top, bottom.
      const auto found = points.LastWithin(left, right, top, bottom);
      ASSERT_EQ(found.has_value(), expected >= 0) << c.width << " " << left << "," << top;
      if (!found) continue;
      const Added& a = added[static_cast<size_t>(expected)];
      EXPECT_EQ(found->order, expected);
      EXPECT_EQ(found->set, sets[static_cast<size_t>(a.set)]);
      EXPECT_EQ(found->colour, Color(0x10 * a.set));
      EXPECT_EQ(found->index, a.index);
      EXPECT_EQ(found->x, a.x);
      EXPECT_EQ(found->y, a.y);
    }
    const uint64_t generation = points.Generation();
    points.Reset(c.width, c.height);
    EXPECT_NE(points.Generation(), generation);
    EXPECT_EQ(points.Count(), 0);
    EXPECT_FALSE(points.LastWithin(-100, 100, -100, 100));
  }
}

}  // namespace
}  // namespace tamrix

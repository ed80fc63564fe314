/*
 * Checks that reduced drawing, which draws far fewer lines and markers, gives the same picture and
 * the same node under the pointer as drawing every point. TwoWayCanvas switches between the two
 * modes and forces a new drawing, so each chart is painted once per mode through ChartPicture and
 * the two pictures are compared pixel by pixel. Charts() gives fixed charts with decorations, gaps
 * and non-finite values, and CrowdedCharts builds small random charts from a seeded generator and
 * splits them among shards. Other tests count the recorded line and filloval calls, and match
 * nodeAt against the marker boxes recorded while every point is drawn.
 */
#include <gmock/gmock.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>

#include "RecordingGraphics.h"
#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphNode.h"
#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"
#include "tests/Shards.h"

namespace tamrix {
namespace {

using testing::RecordingGraphics;

// A canvas that can draw every segment, marker and tick as it comes.
class TwoWayCanvas : public GraphCanvas {
 public:
  // forceUpdate is needed because a paint reuses the cached chart unless it is marked or resized;
  // without it, the second picture would be the first drawing again.
  void Reduce(bool on) {
    reduceDrawing = on;
    forceUpdate();
  }
};

// One chart: its size, decorations and sets.
struct Chart {
  std::string name;
  int width;
  int height;
  // Adds sets and decorations to a canvas that has already been resized to width and height.
  std::function<void(TwoWayCanvas&)> fill;
};

// t runs from 0 up to (points-1)/points and never reaches 1: points = 4 gives t = 0, 0.25, 0.5 and
// 0.75.
std::shared_ptr<DataSet> Curve(const std::string& name, Color colour, int points,
                               const std::function<double(double)>& x,
                               const std::function<double(double)>& y) {
  auto set = std::make_shared<DataSet>(name, colour);
  for (int i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / points;
    set->addValue(x(t), y(t));
  }
  return set;
}

std::vector<Chart> Charts() {
  const auto along = [](double t) { return 10 * t; };
  return {
      {"waves with every decoration", 586, 468,
       [&](TwoWayCanvas& c) {
         for (int s = 0; s < 4; ++s) {
           // Shifting 0x3F by 6 bits per set gives four distinct colours: 0x00003F, 0x000FC0,
           // 0x03F000 and 0xFC0000.
           c.addSet(Curve("set " + std::to_string(s), Color(0x3F << (s * 6)), 3000, along,
                          [s](double t) { return std::sin(10 * t * (s + 1)) * (s + 1); }));
         }
         c.xLabel("x");
         c.yLabel("value");
         c.graphName("Title");
         c.showZero(true);
         c.tickMarks = 7;
       }},
      {"oscillating within each column", 400, 300,
       [&](TwoWayCanvas& c) {
         // sin(900t) makes about 143 cycles over 4000 points, so about 28 points per cycle. At 400
         // pixels wide, it swings up and down within a few columns.
         c.addSet(Curve("fast", Color(0xFF0000), 4000, along,
                        [](double t) { return std::sin(900 * t); }));
         c.addSet(
             Curve("slow", Color(0x0000FF), 2500, along, [](double t) { return std::cos(7 * t); }));
       }},
      {"gaps and values that are not finite", 500, 350,
       [&](TwoWayCanvas& c) {
         auto set = std::make_shared<DataSet>("holes", Color(0x00AA00));
         for (int i = 0; i < 3000; ++i) {
           // A gap comes before every 97th point, and the point at each i % 211 == 5 is NaN.
           if (i % 97 == 0) set->addGap();
           const double y = i % 211 == 5 ? std::nan("") : std::tan(i * 0.003);
           // tan has poles near i ≈ 524, 1571 and 2618, so values beyond ±20 around them become
           // NaN too.
           set->addValue(i * 0.01, std::fabs(y) > 20 ? std::nan("") : y);
         }
         c.addSet(set);
         c.addSet(Curve("line", Color(0x000000), 3000, along, [](double t) { return 5 - 10 * t; }));
       }},
      {"a curve that turns back", 450, 400,
       [&](TwoWayCanvas& c) {
         // x makes 3 turns and y makes 5, so the curve reverses and crosses its own earlier
         // segments.
         c.addSet(Curve(
             "loop", Color(0xAA00AA), 5000, [](double t) { return std::cos(6.283 * 3 * t); },
             [](double t) { return std::sin(6.283 * 5 * t); }));
       }},
      {"fewer points than columns", 586, 468,
       [&](TwoWayCanvas& c) {
         for (int s = 0; s < 3; ++s) {
           c.addSet(Curve("s" + std::to_string(s), Color(0x550000 * (s + 1)), 200, along,
                          [s](double t) { return std::sin(t * (s + 2)); }));
         }
         c.tickMarks = 3;
       }},
  };
}

// Returns the cached picture, not the screen, so the comparison leaves out any crosshair or hover
// label drawn over it.
QImage ChartPicture(TwoWayCanvas& canvas) {
  QImage screen(canvas.width(), canvas.height(), QImage::Format_RGB32);
  QPainter painter(&screen);
  Graphics g(&painter, canvas.width(), canvas.height());
  canvas.Event_Paint(g);
  painter.end();
  return canvas.getPicture()->CopyImage();
}

TEST(CanvasReductionTest, ReducedDrawingGivesThePictureOfEverySegment) {
  for (const Chart& chart : Charts()) {
    TwoWayCanvas canvas;
    canvas.resize(chart.width, chart.height);
    // Tick labels use one fixed pattern, so both drawings write the same text.
    canvas.FormatValue = [](GraphCanvas&, double v, bool) { return Format(v, "-#.0#"); };
    chart.fill(canvas);
    canvas.Reduce(false);
    const QImage every = ChartPicture(canvas);
    canvas.Reduce(true);
    const QImage reduced = ChartPicture(canvas);
    ASSERT_EQ(every.size(), reduced.size());

    std::vector<QPoint> differing;
    for (int y = 0; y < every.height(); ++y) {
      for (int x = 0; x < every.width(); ++x) {
        if (every.pixel(x, y) != reduced.pixel(x, y)) differing.emplace_back(x, y);
      }
    }
    std::cout << "[ " << chart.name << " ] differing pixels: " << differing.size() << "\n";
    // A few pixels may differ between the fixed charts, as long as each one stands alone.
    EXPECT_LE(differing.size(), 4u) << chart.name;
    // Isolated: no two of them touch.
    for (size_t i = 0; i < differing.size(); ++i) {
      for (size_t j = i + 1; j < differing.size(); ++j) {
        const QPoint d = differing[i] - differing[j];
        // The larger of the two distances must exceed 1, which rules out diagonal neighbours as
        // well.
        EXPECT_GT(std::max(std::abs(d.x()), std::abs(d.y())), 1) << chart.name;
      }
    }
  }
}

// Small charts of points that keep returning to a few pixels, near the
// axes and their ticks, so that lines, markers and ticks cross each other in
// every order. The charts are drawn in this many tests that ctest runs side
// by side; each makes every chart (one sequence of numbers) and draws its
// part of them.
constexpr int kCrowdedShards = 3;

class CrowdedCharts : public ::testing::TestWithParam<int> {};

TEST_P(CrowdedCharts, ReducedDrawingGivesThePictureOfEverySegment) {
  // A fixed seed means every shard builds the same charts. Each chart consumes its random numbers
  // before the shard check, so skipping a chart never shifts the sequence.
  std::mt19937 rng(17);
  int differingCharts = 0;
  for (int chart = 0; chart < 300; ++chart) {
    TwoWayCanvas canvas;
    canvas.resize(90 + static_cast<int>(rng() % 60), 80 + static_cast<int>(rng() % 60));
    canvas.tickMarks = static_cast<int32_t>(rng() % 4);
    const int sets = 1 + static_cast<int>(rng() % 2);
    for (int s = 0; s < sets; ++s) {
      auto set = std::make_shared<DataSet>("s", Color(rng() & 0xFFFFFF));
      const int points = 50 + static_cast<int>(rng() % 400);
      // Each axis takes at most 12 whole values, or those times 0.01, so points keep landing on
      // the same few pixels.
      const int xs = 1 + static_cast<int>(rng() % 12);
      const int ys = 1 + static_cast<int>(rng() % 12);
      for (int i = 0; i < points; ++i) {
        if (rng() % 40 == 0) set->addGap();
        set->addValue(static_cast<double>(rng() % xs) * (rng() % 3 == 0 ? 0.01 : 1),
                      static_cast<double>(rng() % ys) * (rng() % 3 == 0 ? 0.01 : 1));
      }
      canvas.addSet(set);
    }
    if (!testing::InShard(static_cast<size_t>(chart), GetParam(), kCrowdedShards)) continue;
    canvas.Reduce(false);
    const QImage every = ChartPicture(canvas);
    canvas.Reduce(true);
    const QImage reduced = ChartPicture(canvas);
    if (every != reduced) ++differingCharts;
  }
  // The crowded charts must match exactly: no differing pixel is allowed.
  EXPECT_EQ(differingCharts, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, CrowdedCharts, ::testing::Range(0, kCrowdedShards));

TEST(CanvasReductionTest, ManyPointsAreDrawnWithFewLinesAndMarkers) {
  TwoWayCanvas canvas;
  canvas.resize(586, 468);
  canvas.addSet(Curve(
      "dense", Color(0xFF0000), 40000, [](double t) { return t; },
      [](double t) { return std::sin(20 * t); }));
  for (bool reduce : {false, true}) {
    canvas.Reduce(reduce);
    RecordingGraphics g(586, 468);
    canvas.repaint(g);
    const size_t segments = g.Calls("line(").size();
    const size_t markers = g.Calls("filloval(").size();
    std::cout << (reduce ? "reduced" : "every point") << ": " << segments << " lines, " << markers
              << " markers\n";
    if (reduce) {
      // The plot is about 550 columns wide; the curve crosses some 3,000
      // pixels.
      EXPECT_LT(segments, 8000u);
      EXPECT_LT(markers, 5000u);
    } else {
      EXPECT_GT(segments, 40000u);
      EXPECT_GT(markers, 40000u);
    }
    // The count of plotted points stays 40000 in both modes, even though the reduced drawing
    // issues far fewer calls.
    EXPECT_EQ(canvas.plottedPointCount(), 40000);
  }
}

// The node under the pointer is the last marker drawn whose box holds the
// pointer, as when every point had its own node: the markers recorded while
// every one is drawn give the boxes in drawing order.
TEST(CanvasReductionTest, NodeUnderThePointerIsTheLastMarkerDrawnThere) {
  for (const Chart& chart : Charts()) {
    TwoWayCanvas canvas;
    canvas.resize(chart.width, chart.height);
    chart.fill(canvas);
    // The legend's markers would otherwise be read as point boxes.
    canvas.showCaptions(false);  // no legend markers among the points'
    canvas.Reduce(false);
    RecordingGraphics g(chart.width, chart.height);
    canvas.repaint(g);
    struct Box {
      int x, y;
      std::string colour;
    };
    std::vector<Box> boxes;
    for (const auto& call : g.Calls("filloval(")) {
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(call.c_str(), "filloval(%d,%d", &x, &y), 2);
      // The colour text is taken from the '#' onwards, to compare with the node's colour formatted
      // as "#%06X".
      boxes.push_back({x, y, call.substr(call.find('#'))});
    }
    ASSERT_EQ(static_cast<int64_t>(boxes.size()), canvas.plottedPointCount()) << chart.name;
    int found = 0;
    // Probes run 4 pixels past each edge, so boxes partly outside the canvas are also checked.
    for (int py = -4; py < chart.height + 4; py += 3) {
      for (int px = -4; px < chart.width + 4; px += 5) {
        // The last box drawn over the point.
        const Box* expected = nullptr;
        // Walks back from the last box, so the first hit is the marker drawn last. A box spans 7
        // pixels, from x to x + 6 inclusive.
        for (const Box* b = boxes.data() + boxes.size(); !expected && b != boxes.data();) {
          --b;
          if (b->x <= px && px <= b->x + 6 && b->y <= py && py <= b->y + 6) expected = b;
        }
        const auto node = canvas.nodeAt(px, py);
        // A node must be found exactly where some box holds the pointer, and nowhere else.
        ASSERT_EQ(node != nullptr, expected != nullptr) << chart.name << " at " << px << "," << py;
        if (!node) continue;
        ++found;
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%06X", node->colour().rgb);
        EXPECT_EQ(node->left(), expected->x) << chart.name << " at " << px << "," << py;
        EXPECT_EQ(node->top(), expected->y) << chart.name << " at " << px << "," << py;
        EXPECT_EQ(colour, expected->colour) << chart.name << " at " << px << "," << py;
      }
    }
    EXPECT_GT(found, 100) << chart.name;
  }
}

}  // namespace
}  // namespace tamrix

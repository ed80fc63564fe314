// Where the canvas plots each point, against the pixel that the exact
// value-to-pixel mapping gives (worked out in quadruple precision from the
// same doubles), and against the single-precision mapping the canvas used
// before.
#include <gmock/gmock.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "RecordingGraphics.h"
#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "platform/core/Text.h"
#include "tests/Shards.h"

namespace tamrix {
namespace {

using testing::RecordingGraphics;

// A canvas that draws a marker on every point, so that the recording shows
// where each one was plotted.
class EveryPointCanvas : public GraphCanvas {
 public:
  EveryPointCanvas(int width, int height) {
    resize(width, height);
    reduceDrawing = false;
    showCaptions(false);
  }
};

// The pixel of every point of the canvas's one set, in order.
std::vector<QPoint> PlottedPixels(EveryPointCanvas& canvas) {
  RecordingGraphics g(canvas.width(), canvas.height());
  canvas.repaint(g);
  std::vector<QPoint> pixels;
  for (const std::string& call : g.Calls("filloval(")) {
    int left = 0, top = 0;
    std::sscanf(call.c_str(), "filloval(%d,%d", &left, &top);
    pixels.emplace_back(left + 3, top + 3);  // a marker's box starts 3 up and left
  }
  return pixels;
}

// One axis of a chart: where its lowest value lands (the offset), how many
// pixels its range spans, and its values. The offset and the span are read
// off the points at the ends of the range, which every mapping places there.
struct Axis {
  std::vector<double> values;
  double low = 0, high = 0;
  int offset = 0;
  int span = 0;  // towards larger columns; rows grow downwards, so -span there
};

Axis ReadAxis(const std::vector<double>& values, const std::vector<QPoint>& pixels, bool rows) {
  Axis axis;
  axis.values = values;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  axis.low = *low;
  axis.high = *high;
  const auto at = [&](auto it) {
    const QPoint p = pixels[static_cast<size_t>(it - values.begin())];
    return rows ? p.y() : p.x();
  };
  axis.offset = at(low);
  axis.span = std::abs(at(high) - axis.offset);
  return axis;
}

// The exact pixel of `value`: its distance from the low end over the range,
// times the span, in quadruple precision (113 bits), rounded half away from
// zero as the canvas rounds. A place within 1e-25 of a half is taken for
// the half itself: the doubles involved carry 53 bits, so a place that is
// not a half lies much farther from one than quadruple precision's error.
int ExactPixel(const Axis& axis, double value, int direction) {
  using Quad = __float128;
  const Quad place = static_cast<Quad>(axis.offset) +
                     direction * ((static_cast<Quad>(value) - axis.low) * axis.span /
                                  (static_cast<Quad>(axis.high) - axis.low));
  const Quad magnitude = place < 0 ? -place : place;
  const auto whole = static_cast<long long>(magnitude);  // toward zero
  const Quad rest = magnitude - whole;
  const Quad half = 0.5;
  const long long rounded = rest > half - static_cast<Quad>(1e-25) ? whole + 1 : whole;
  return static_cast<int>(place < 0 ? -rounded : rounded);
}

// The pixel the single-precision mapping gave: range, scale, difference and
// product each rounded to a float, as the canvas worked before.
int SinglePixel(const Axis& axis, double value, int direction) {
  const auto single = [](double v) {
    return static_cast<float>(
        std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  };
  const float low = single(axis.low);
  const float range = single(axis.high) - low;
  if (range == 0 || !std::isfinite(range)) return axis.offset;
  const auto scale = static_cast<float>(static_cast<double>(axis.span) / range);
  const float d = single(value) - low;
  const float p = d * scale;
  return ToInt32(axis.offset + direction * static_cast<double>(std::isfinite(p) ? p : 0));
}

struct Plot {
  std::vector<QPoint> drawn;
  std::vector<QPoint> exact;
  std::vector<QPoint> single;
};

Plot PlotOf(int width, int height, const std::vector<double>& xs, const std::vector<double>& ys) {
  EveryPointCanvas canvas(width, height);
  auto set = std::make_shared<DataSet>("y", Color(0x0000FF));
  for (size_t i = 0; i < xs.size(); ++i) set->addValue(xs[i], ys[i]);
  canvas.addSet(set);
  Plot plot;
  plot.drawn = PlottedPixels(canvas);
  if (plot.drawn.size() != xs.size()) return plot;
  const Axis x = ReadAxis(xs, plot.drawn, false);
  const Axis y = ReadAxis(ys, plot.drawn, true);
  for (size_t i = 0; i < xs.size(); ++i) {
    plot.exact.emplace_back(ExactPixel(x, xs[i], 1), ExactPixel(y, ys[i], -1));
    plot.single.emplace_back(SinglePixel(x, xs[i], 1), SinglePixel(y, ys[i], -1));
  }
  return plot;
}

std::vector<double> Sweep(int points, const std::function<double(int)>& value) {
  std::vector<double> values;
  for (int k = 0; k < points; ++k) values.push_back(value(k));
  return values;
}

// A line a little above a large number climbs evenly through the plot's
// rows: single precision put 98 points of y = 1000000 + x/100 on 17 rows,
// and drew 100000000 + x/100 flat.
TEST(CanvasPrecisionTest, ALineFarFromZeroClimbsThroughEveryRow) {
  for (const double base : {1e6, 1e8, -1e8, 1e12}) {
    SCOPED_TRACE(base);
    const std::vector<double> xs = Sweep(101, [](int k) { return k; });
    const std::vector<double> ys = Sweep(101, [&](int k) { return base + k / 100.0; });
    const Plot plot = PlotOf(586, 468, xs, ys);
    ASSERT_EQ(plot.drawn.size(), xs.size());
    EXPECT_EQ(plot.drawn, plot.exact);
    // The ends lie the plot's height apart, and each step of x climbs
    // about the same number of rows.
    const int rows = plot.drawn.front().y() - plot.drawn.back().y();
    EXPECT_GT(rows, 300);
    for (size_t i = 1; i < plot.drawn.size(); ++i) {
      const int climb = plot.drawn[i - 1].y() - plot.drawn[i].y();
      EXPECT_LE(std::abs(climb - rows / 100.0), 1.0) << "point " << i;
    }
  }
}

// The pixels of every chart that single precision plotted right stay as
// they were; and every point now lands on its exact pixel. The charts are
// drawn in turn from one generator and checked in kChartShards tests (see
// Shards.h).
constexpr int kChartShards = 4;

class CanvasPrecisionCharts : public ::testing::TestWithParam<int> {};

TEST_P(CanvasPrecisionCharts, ChartsSinglePrecisionDrewRightStayTheSame) {
  constexpr unsigned kSeed = 42;
  std::mt19937 random(kSeed);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto whole = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  int right = 0;
  int charts = 0;
  for (int chart = 0; chart < 400; ++chart) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + ", chart " + std::to_string(chart));
    const int points = whole(2, 150);
    const double start = whole(0, 1) ? 0.0 : uniform(-1000, 1000);
    const double step = std::pow(10.0, whole(-3, 2)) * (whole(0, 1) ? 1 : 0.25 * whole(1, 8));
    const double scale = std::pow(10.0, whole(-6, 9));
    const double shift = whole(0, 2) == 0 ? 0.0 : scale * uniform(-50, 50);
    const int shape = whole(0, 3);
    double walk = 0;
    const std::vector<double> xs = Sweep(points, [&](int k) { return start + k * step; });
    const std::vector<double> ys = Sweep(points, [&](int k) {
      const double x = xs[static_cast<size_t>(k)];
      switch (shape) {
        case 0: return shift + scale * x;
        case 1: return shift + scale * std::sin(x / (step * 7));
        case 2: return shift + scale * (walk += uniform(-1, 1));
        default: return shift + scale * (x * x) / (1 + std::fabs(start));
      }
    });
    // A range single precision saw as empty was widened to twice its
    // value: those charts were not drawn right.
    const auto [low, high] = std::minmax_element(ys.begin(), ys.end());
    if (static_cast<float>(*low) == static_cast<float>(*high)) continue;
    const int width = whole(200, 900);
    const int height = whole(150, 700);
    if (!testing::InShard(static_cast<size_t>(chart), GetParam(), kChartShards)) continue;
    const Plot plot = PlotOf(width, height, xs, ys);
    ASSERT_EQ(plot.drawn.size(), xs.size());
    ++charts;
    EXPECT_EQ(plot.drawn, plot.exact);
    if (plot.single == plot.exact) {
      ++right;
      EXPECT_EQ(plot.drawn, plot.single);
    }
  }
  // Most charts were drawn right before, and all of them were compared.
  EXPECT_GT(right, charts / 2) << right << " of " << charts;
}

INSTANTIATE_TEST_SUITE_P(Shards, CanvasPrecisionCharts, ::testing::Range(0, kChartShards));

}  // namespace
}  // namespace tamrix

// Drawing a graph canvas: a full repaint of the chart, a resize (which always
// draws the chart again), and the cheap paint of a pointer move that only
// finds the point under the pointer, copies the picture and draws the
// overlay. Charts of 4 sets of 1,000 and of 100,000 points; the reference
// draws the same sets point by point with QPainter, one segment and one
// marker per point, so that one run gives the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"

namespace {

using namespace tamrix;

constexpr int kWidth = 586;
constexpr int kHeight = 468;
constexpr int kSets = 4;

std::shared_ptr<DataSet> Wave(int s, int points) {
  auto set = std::make_shared<DataSet>("set " + std::to_string(s), Color(0x3F << (s * 6)));
  for (int i = 0; i < points; ++i) {
    const double x = i * (10.0 / points);
    set->addValue(x, std::sin(x * (s + 1)) * (s + 1));
  }
  return set;
}

void FillCanvas(GraphCanvas& canvas, int points) {
  canvas.resize(kWidth, kHeight);
  for (int s = 0; s < kSets; ++s) canvas.addSet(Wave(s, points));
  canvas.xLabel("x");
  canvas.FormatValue = [](GraphCanvas&, double value, bool) { return Format(value, "-#.0#"); };
}

// A canvas of 4 sets painting into an image of its size.
struct Scene {
  explicit Scene(int points)
      : image(kWidth, kHeight, QImage::Format_RGB32),
        painter(&image),
        g(&painter, kWidth, kHeight) {
    FillCanvas(canvas, points);
  }
  GraphCanvas canvas;
  QImage image;
  QPainter painter;
  Graphics g;
};

void CountPoints(benchmark::State& state, int points) {
  state.counters["points"] = benchmark::Counter(static_cast<double>(kSets) * points,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Repaint(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  Scene scene(points);
  for (auto _ : state) {
    scene.canvas.forceUpdate();
    scene.canvas.Event_Paint(scene.g);
  }
  CountPoints(state, points);
}
BENCHMARK(BM_Repaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Resize(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  Scene scene(points);
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    scene.canvas.resize(wide ? kWidth - 40 : kWidth, wide ? kHeight - 30 : kHeight);
    scene.canvas.Event_Paint(scene.g);
  }
  CountPoints(state, points);
}
BENCHMARK(BM_Resize)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PointerMove(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  Scene scene(points);
  GraphCanvas& canvas = scene.canvas;
  canvas.Event_Paint(scene.g);
  int x = 0;
  int64_t found = 0;
  for (auto _ : state) {
    x = (x + 7) % canvas.width();
    canvas.Event_MouseMove(x, 200);
    canvas.Event_Paint(scene.g);
    if (canvas.hoveredNode()) ++found;
  }
  state.counters["over a point"] =
      benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PointerMove)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The reference: every point's segment and marker drawn with QPainter over
// the same mapping the canvas uses (the plot from column 40 to W - 20 and
// from row 40 to H - 40), without axes, ticks or labels.
void BM_ReferenceEverySegment(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  std::vector<std::shared_ptr<DataSet>> sets;
  for (int s = 0; s < kSets; ++s) sets.push_back(Wave(s, points));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&image);
    p.fillRect(0, 0, kWidth, kHeight, Qt::white);
    for (const auto& set : sets) {
      const double minx = set->minx(), maxx = set->maxx();
      const double miny = -4, maxy = 4;
      const QColor colour(QRgb(set->getColor().rgb));
      int prevX = 0, prevY = 0;
      for (int32_t k = 0; k < set->count(); ++k) {
        const double x = (set->xvalue(k) - minx) * (kWidth - 60) / (maxx - minx);
        const double y = (set->yvalue(k) - miny) * (kHeight - 80) / (maxy - miny);
        const int px = static_cast<int>(std::lround(40 + x));
        const int py = static_cast<int>(std::lround(kHeight - 40 - y));
        p.setPen(QPen(colour, 1));
        if (k > 0) p.drawLine(prevX, prevY, px, py);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(px - 3, py - 3, 6, 6);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(px - 3, py - 3, 5, 5);
        prevX = px;
        prevY = py;
      }
    }
  }
  CountPoints(state, points);
}
BENCHMARK(BM_ReferenceEverySegment)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

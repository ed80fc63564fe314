// Drawing a graph canvas: a full repaint of the chart, a resize (which always
// draws the chart again), and the cheap paint of a pointer move that only
// finds the point under the pointer, copies the picture and draws the
// overlay. Charts of 4 sets of 1,000 and of 100,000 points; the reference
// draws what the canvas draws of the same sets by hand with QPainter (one
// polyline per set and one marker per distinct pixel), so that one run
// gives the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The marker the canvas puts on a point: a 6-pixel disc in the set's colour
// with a black rim, drawn once into an image.
QImage Marker(const QColor& colour) {
  QImage marker(6, 6, QImage::Format_ARGB32_Premultiplied);
  marker.fill(Qt::transparent);
  QPainter p(&marker);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(0, 0, 6, 6);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 1));
  p.drawEllipse(0, 0, 5, 5);
  return marker;
}

// The reference: the sets drawn by hand with QPainter against their common
// ranges, as the canvas plots them (here from column 40 to W - 20 and from
// row 40 to H - 40; the canvas's margins follow its labels): for each set,
// one drawPolyline through all its points, then its marker on each distinct
// pixel a point lands on. No axes, ticks, labels or legend. (The canvas puts
// each marker down as its point is reached, so that a later segment may
// cross it; here the markers lie over the whole line.)
void BM_ReferencePolylineAndMarkers(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  std::vector<std::shared_ptr<DataSet>> sets;
  for (int s = 0; s < kSets; ++s) sets.push_back(Wave(s, points));
  double minx = sets[0]->minx(), maxx = sets[0]->maxx();
  double miny = sets[0]->miny(), maxy = sets[0]->maxy();
  for (const auto& set : sets) {
    minx = std::min(minx, set->minx());
    maxx = std::max(maxx, set->maxx());
    miny = std::min(miny, set->miny());
    maxy = std::max(maxy, set->maxy());
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::vector<QPoint> at;
  std::vector<bool> marked;
  int64_t markers = 0;
  for (auto _ : state) {
    QPainter p(&image);
    p.fillRect(0, 0, kWidth, kHeight, Qt::white);
    for (const auto& set : sets) {
      const QColor colour(QRgb(set->getColor().rgb));
      const QImage marker = Marker(colour);
      at.resize(static_cast<size_t>(set->count()));
      for (int32_t k = 0; k < set->count(); ++k) {
        const double x = (set->xvalue(k) - minx) * (kWidth - 60) / (maxx - minx);
        const double y = (set->yvalue(k) - miny) * (kHeight - 80) / (maxy - miny);
        at[static_cast<size_t>(k)] = QPoint(static_cast<int>(std::lround(40 + x)),
                                            static_cast<int>(std::lround(kHeight - 40 - y)));
      }
      p.setPen(QPen(colour, 1));
      p.drawPolyline(at.data(), static_cast<int>(at.size()));
      marked.assign(static_cast<size_t>(kWidth) * kHeight, false);
      for (const QPoint& point : at) {
        const auto pixel = static_cast<size_t>(point.y()) * kWidth + static_cast<size_t>(point.x());
        if (marked[pixel]) continue;
        marked[pixel] = true;
        p.drawImage(point - QPoint(3, 3), marker);
        ++markers;
      }
    }
  }
  CountPoints(state, points);
  state.counters["markers"] =
      benchmark::Counter(static_cast<double>(markers), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReferencePolylineAndMarkers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

// Drawing a graph canvas: a full repaint of the chart, and the cheap paint of
// a pointer move that only copies the picture and draws the overlay.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "graphing/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"

namespace {

using namespace tamrix;

void FillCanvas(GraphCanvas& canvas, int sets, int points) {
  canvas.resize(586, 468);
  for (int s = 0; s < sets; ++s) {
    auto set = std::make_shared<DataSet>("set " + std::to_string(s), Color(0x3F << (s * 6)));
    for (int i = 0; i < points; ++i) {
      const double x = i * 0.01;
      set->addValue(x, std::sin(x * (s + 1)) * (s + 1));
    }
    canvas.addSet(set);
  }
  canvas.xLabel("x");
  canvas.FormatValue = [](GraphCanvas&, double value, bool) { return Format(value, "-#.0#"); };
}

// A canvas of 4 sets of 1,000 points painting into an image of its size.
struct Scene {
  Scene() : image(586, 468, QImage::Format_RGB32), painter(&image), g(&painter, 586, 468) {
    FillCanvas(canvas, 4, 1000);
  }
  GraphCanvas canvas;
  QImage image;
  QPainter painter;
  Graphics g;
};

void BM_RepaintFourSetsOfThousandPoints(benchmark::State& state) {
  Scene scene;
  GraphCanvas& canvas = scene.canvas;
  Graphics& g = scene.g;
  for (auto _ : state) {
    canvas.forceUpdate();
    canvas.Event_Paint(g);
  }
}
BENCHMARK(BM_RepaintFourSetsOfThousandPoints)->Unit(benchmark::kMillisecond);

void BM_PointerMoveOverDrawnChart(benchmark::State& state) {
  Scene scene;
  GraphCanvas& canvas = scene.canvas;
  Graphics& g = scene.g;
  canvas.Event_Paint(g);
  int x = 0;
  for (auto _ : state) {
    x = (x + 7) % canvas.width();
    canvas.Event_MouseMove(x, 200);
    canvas.Event_Paint(g);
  }
}
BENCHMARK(BM_PointerMoveOverDrawnChart)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}

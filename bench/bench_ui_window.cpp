// The document window under the offscreen platform: an Input edit in a
// 200-row document, from the edit to refreshed lists; and graph sweeps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "document/EquationWindow.h"
#include "model/GraphComputation.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Seams.h"
#include "platform/ui/TextField.h"
#include "shell/FileTypes.h"

namespace {

using tamrix::EquationWindow;

// A window holding `lines` equations x1 = x0 + 1, x2 = x1 + 1, ...
EquationWindow* ChainWindow(int lines) {
  auto* window = new EquationWindow();
  tamrix::ListBox* list = window->theEquations();
  for (int i = 1; i <= lines; ++i) {
    if (list->ListCount() < i) list->AddRow();
    list->SetCell(i - 1, 1, "x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + 1");
  }
  window->theEquations_CellAction(lines - 1, 1);
  return window;
}

int RowOf(EquationWindow* window, const std::string& name) {
  for (int r = 0; r < window->theVariables()->ListCount(); ++r) {
    if (window->theVariables()->Cell(r, 2) == name) return r;
  }
  return -1;
}

void BM_InputEdit200Rows(benchmark::State& state) {
  tamrix::ScopedSeams seams;
  EquationWindow* window = ChainWindow(200);
  const int row = RowOf(window, "x0");
  int value = 0;
  for (auto _ : state) {
    window->theVariables()->SetCell(row, 1, std::to_string(++value));
    window->theVariables_CellAction(row, 1);
  }
  if (window->theVariables()->Cell(RowOf(window, "x200"), 3) != std::to_string(value + 200)) {
    state.SkipWithError("wrong result");
  }
  window->modified = false;
  window->Close();
}
BENCHMARK(BM_InputEdit200Rows)->Unit(benchmark::kMillisecond);

void Sweep(benchmark::State& state, const std::string& source, int rows, const std::string& step) {
  tamrix::EquationSet set;
  set.SetDefaults();
  set.Parse(source);
  tamrix::GraphSettings settings;
  settings.xVbl = "x";
  settings.xStart = "0";
  settings.xFinish = "1";
  settings.xStep = step;
  const char* expressions[] = {"a", "b", "c", "d"};
  for (int i = 0; i < rows; ++i) settings.rows[static_cast<size_t>(i)].expression = expressions[i];
  for (auto _ : state) {
    tamrix::GraphSamples values;
    auto outcome = tamrix::ComputeGraphValues(set, settings, {}, values);
    if (!outcome.ok) state.SkipWithError(outcome.message.c_str());
    benchmark::DoNotOptimize(values.nvalues);
  }
}

void BM_Sweep1000PointsFourRows(benchmark::State& state) {
  Sweep(state, "a = x^2\rb = 2*x + 1\rc = sin(x)\rd = a*b - c\r", 4, "0.001001001");
}
BENCHMARK(BM_Sweep1000PointsFourRows)->Unit(benchmark::kMillisecond);

void BM_Sweep100PointsIntegral(benchmark::State& state) {
  Sweep(state, "a = integral(t^2 + x, t, 0, x)\r", 1, "0.01010101");
}
BENCHMARK(BM_Sweep100PointsIntegral)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  tamrix::FileTypes::Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

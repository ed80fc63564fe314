// Parsing speed: generated documents of typical equations, 3 to 8 names per
// line, the five operators, function calls and a share of repeated names.
// Counters: time per line, and the memory a parsed line holds (bytes_per_line:
// what the heap grows by while a second parse of the document is held beside
// a first, so that the engine's pools must take fresh memory for it).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/EquationSet.h"

namespace {

std::string MakeDocument(int lines) {
  std::mt19937 random(12345);
  const char* ops[] = {" + ", " - ", " * ", " / ", "^"};
  const char* functions[] = {"sin", "cos", "exp", "ln", "sqrt"};
  std::string text;
  for (int line = 0; line < lines; ++line) {
    auto name = [&]() {
      // Two in three names come from a small shared pool, the rest are new.
      if (random() % 3 != 0) return "v" + std::to_string(random() % 50);
      return "n" + std::to_string(random() % (lines * 4 + 1));
    };
    const int names = 3 + static_cast<int>(random() % 6);
    text += name() + " = ";
    for (int i = 1; i < names; ++i) {
      if (i > 1) text += ops[random() % 5];
      if (random() % 4 == 0) {
        text += std::string(functions[random() % 5]) + "(" + name() + ")";
      } else if (random() % 5 == 0) {
        text += "2.5";
        text += ops[random() % 4];
        text += name();
      } else {
        text += name();
      }
    }
    text += "\r";
  }
  return text;
}

// Bytes in use on the heap (glibc's count, mapped blocks included).
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

void BM_ParseDocument(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string text = MakeDocument(lines);
  // Measured on the first run of each size only: the pools keep the memory
  // of every set freed, and would hand it to a later measurement.
  static std::map<int, double> bytesPerLine;
  if (!bytesPerLine.count(lines)) {
    auto first = std::make_unique<tamrix::EquationSet>();
    first->Parse(text);
    const double before = HeapInUse();
    auto second = std::make_unique<tamrix::EquationSet>();
    second->Parse(text);
    bytesPerLine[lines] = (HeapInUse() - before) / lines;
  }
  state.counters["bytes_per_line"] = bytesPerLine[lines];
  for (auto _ : state) {
    tamrix::EquationSet set;
    benchmark::DoNotOptimize(set.Parse(text));
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.counters["us_per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * lines / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ParseDocument)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

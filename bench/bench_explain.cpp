// Explanation speed: WouldDetermineValue over every combination of the other
// variables, SetsToUnset over the given inputs at depth 3. Counters: passes
// per second (structural trial passes and the restoring passes), nodes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/EquationSet.h"

namespace {

using tamrix::EquationSet;

// x2 = x1 + x0, x3 = x2 + x1, ...: n variables, 2 (n - 2) nodes.
std::string Fibonacci(int variables) {
  std::string text;
  for (int i = 2; i < variables; ++i) {
    text += "x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + x" +
            std::to_string(i - 2) + "\r";
  }
  return text;
}

void BM_WouldDetermineValue(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EquationSet set;
  set.SetDefaults();
  set.Parse(Fibonacci(n));
  const std::string target = "x" + std::to_string(n - 1);
  std::vector<std::string> sets;
  const uint64_t passes = set.PropagationPasses();
  const uint64_t visits = set.NodeVisits();
  for (auto _ : state) benchmark::DoNotOptimize(set.WouldDetermineValue(target, sets));
  state.counters["sets"] = static_cast<double>(sets.size());
  state.counters["visits_per_pass"] = static_cast<double>(set.NodeVisits() - visits) /
                                      static_cast<double>(set.PropagationPasses() - passes);
  state.counters["nodes"] = set.noperations();
  state.counters["passes_per_s"] = benchmark::Counter(
      static_cast<double>(set.PropagationPasses() - passes), benchmark::Counter::kIsRate);
}

// k inputs in pairs, each pair tied by one equation: every pair is
// overdetermined, and curing needs one input of each pair removed.
void BM_SetsToUnset(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i + 1 < k; i += 2) {
    text += "a" + std::to_string(i) + " + a" + std::to_string(i + 1) + " = 3\r";
  }
  EquationSet set;
  set.SetDefaults();
  set.Parse(text);
  auto candidates = std::make_shared<tamrix::VariableSet>();
  for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
    set.variables()->variables[i]->value->SetNumberInput(1);
    candidates->Add(set.variables()->variables[i]);
  }
  int32_t found = 0;
  const uint64_t passes = set.PropagationPasses();
  for (auto _ : state) {
    int32_t count = 0;
    std::vector<tamrix::VariableSetPtr> sets;
    set.SetsToUnset(count, sets, 3, candidates, std::make_shared<tamrix::VariableSet>());
    found = count;
  }
  state.counters["sets"] = found;
  state.counters["nodes"] = set.noperations();
  state.counters["passes_per_s"] = benchmark::Counter(
      static_cast<double>(set.PropagationPasses() - passes), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_WouldDetermineValue)
    ->Arg(10)
    ->Arg(12)
    ->Arg(14)
    ->Arg(18)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetsToUnset)->Arg(8)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

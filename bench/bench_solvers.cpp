// Iterative solver speed: the Broyden tridiagonal system solved by Newton
// iteration, a pair of nested ranges solved by bisection, and a Newton solve
// that fails and retries with guessed variables left out. Counters: Newton
// iterations and propagation passes per solve; BM_Inversion gives the cost of
// one matrix inversion, for the share of inversion in a Newton solve.
// BM_CancelLatency reports, as its time, how long a failing solve runs on
// after the user asks it to stop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/EquationSet.h"
#include "platform/core/Hooks.h"

namespace {

using tamrix::EquationSet;

// f_i = (3 - 2 x_i) x_i - x_(i-1) - 2 x_(i+1) + 1 = 0, x_0 = x_(n+1) = 0.
std::string Broyden(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    const std::string x = "x" + std::to_string(i);
    text += "(3 - 2*" + x + ")*" + x;
    if (i > 1) text += " - x" + std::to_string(i - 1);
    if (i < n) text += " - 2*x" + std::to_string(i + 1);
    text += " + 1 = 0\r";
  }
  return text;
}

// The window's solve: resets, propagation, then the solver.
std::string WindowSolve(EquationSet& set, bool bisection) {
  set.ResetErrors();
  set.ResetTriggers();
  set.Solve(true);
  return bisection ? set.BisectionSolve(0) : set.IterativeSolve();
}

void BM_BroydenNewton(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  EquationSet set;
  set.SetDefaults();
  set.Parse(Broyden(n));
  for (int32_t i = 0; i < set.variables->nvariables; ++i)
    set.variables->variables[i]->value->SetGuess(-1);
  const uint64_t passes = set.PropagationPasses();
  for (auto _ : state) {
    if (WindowSolve(set, false) != "Solved") state.SkipWithError("not solved");
  }
  const double perSolve =
      static_cast<double>(set.PropagationPasses() - passes) / state.iterations();
  state.counters["passes"] = perSolve;
  // One window pass, one structural collection, n + 1 passes per iteration
  // (the accepting iteration only its first) and a final pass.
  state.counters["iterations"] = (perSolve - 4) / (n + 1) + 1;
}

class Inverter : public EquationSet {
 public:
  using EquationSet::Matrix;
  using EquationSet::OtherMatrixInverter;
};

// The Broyden Jacobian at the starting point: one inversion of it.
void BM_Inversion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Inverter inverter;
  Inverter::Matrix jacobian(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) {
    jacobian[i][i] = 7;
    if (i > 0) jacobian[i][i - 1] = -1;
    if (i + 1 < n) jacobian[i][i + 1] = -2;
  }
  for (auto _ : state) {
    Inverter::Matrix copy = jacobian;
    benchmark::DoNotOptimize(inverter.OtherMatrixInverter(copy, n));
  }
}

void BM_NestedRanges(benchmark::State& state) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("x + y = 3\rx - y = 1");
  set.variables->Lookup("x")->SetRange(0, 5);
  set.variables->Lookup("y")->SetRange(0, 5);
  const uint64_t passes = set.PropagationPasses();
  for (auto _ : state) {
    set.variables->Lookup("x")->SetUndefined();
    set.variables->Lookup("y")->SetUndefined();
    if (WindowSolve(set, true) != "Solved") state.SkipWithError("not solved");
  }
  state.counters["passes"] =
      static_cast<double>(set.PropagationPasses() - passes) / state.iterations();
}

// Six guessed variables, none solvable: every retry down to three dropped
// variables is tried.
void BM_FailingRetries(benchmark::State& state) {
  EquationSet set;
  set.SetDefaults();
  set.maxToRemove = 3;
  std::string text;
  for (const char* name : {"a", "b", "c", "d", "e", "f"})
    text += std::string(name) + "*" + name + " + 1 = 0\r";
  set.Parse(text);
  const uint64_t passes = set.PropagationPasses();
  for (auto _ : state) {
    for (int32_t i = 0; i < set.variables->nvariables; ++i) {
      set.variables->variables[i]->value->SetUndefined();
      set.variables->variables[i]->value->SetGuess(0.5 + i);
    }
    if (WindowSolve(set, false) == "Solved") state.SkipWithError("solved unexpectedly");
  }
  state.counters["passes"] =
      static_cast<double>(set.PropagationPasses() - passes) / state.iterations();
}

// x1*x1 = -1, ..., xn*xn = -1, every variable guessed at 2: no attempt can
// succeed (the iteration wanders without converging), so the retries run until the cancel stops
// them. The cancel handler starts answering true a fixed time after the solve starts; the time
// reported is from that moment to the solve's return.
void BM_CancelLatency(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  EquationSet set;
  set.SetDefaults();
  set.maxToRemove = 3;
  std::string text;
  for (int i = 1; i <= n; ++i)
    text += "x" + std::to_string(i) + "*x" + std::to_string(i) + " = -1\r";
  set.Parse(text);
  Clock::time_point cancelAt;
  uint64_t polls = 0;
  auto previous = tamrix::SetUserCancelledHandler([&] {
    ++polls;
    return Clock::now() >= cancelAt;
  });
  double worst = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < set.variables->nvariables; ++i) {
      set.variables->variables[i]->value->SetUndefined();
      set.variables->variables[i]->value->SetGuess(2);
    }
    cancelAt = Clock::now() + std::chrono::milliseconds(20);
    WindowSolve(set, false);
    const double latency = std::chrono::duration<double>(Clock::now() - cancelAt).count();
    if (!set.hasBeenCancelled) state.SkipWithError("not cancelled");
    state.SetIterationTime(std::max(latency, 0.0));
    worst = std::max(worst, latency);
  }
  tamrix::SetUserCancelledHandler(previous);
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["polls"] = static_cast<double>(polls) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_BroydenNewton)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Inversion)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedRanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FailingRetries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelLatency)
    ->Arg(12)
    ->Arg(24)
    ->Arg(100)
    ->Arg(300)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Iterative solver speed: the Broyden tridiagonal system solved by Newton
// iteration (the window's solve, and a graph sweep of 1,000 points with one
// solve each), a pair of nested ranges solved by bisection, and a Newton
// solve that fails and retries with guessed variables left out. Counters:
// Newton iterations and propagation passes per solve, Jacobians built and
// the time per Jacobian; vs_hand is the time of the Broyden cases over that
// of a hand-written Newton iteration on the same residuals (check_us is the
// check of the digits shown that the window's solve makes afterwards, once,
// and vs_hand_checked the ratio with it), vs_hybrd1 and
// vs_fsolve over MINPACK's hybrid method on the equations as written (with
// the settings of its own driver hybrd1, and with those SciPy's fsolve
// passes it), all measured in the same run. BM_Step* give the cost of one
// Newton step's linear solve: by the LU factors the solver uses and by
// Eigen's PartialPivLU.
// BM_CancelLatency reports, as its time, how long a failing solve runs on
// after the user asks it to stop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <cminpack.h>
#include <Eigen/Dense>

#include "bench/SecondsPerCall.h"
#include "engine/EquationSet.h"
#include "engine/solvers/LuFactorization.h"
#include "platform/core/Hooks.h"
#include "tests/engine/BroydenSystem.h"

namespace {

using tamrix::EquationSet;
using tamrix::testing::Broyden;

using Clock = std::chrono::steady_clock;

// The hand-written reference: Newton iteration on the residuals the solver
// reads (where propagation meets: for this system f_i / x_i, with f_i the
// left side, up to a sign that changes no step), from the same guesses,
// with the same forward-difference step (derivativeFraction times the
// coordinate, the fraction itself at 0) and the same stopping rule (once
// the sum of squared residuals is below IterationTolerance, on while the
// steps shrink and the sum falls), each step solved by Gaussian elimination
// with partial pivoting on a dense Jacobian of its own (where the engine,
// once the sum is below the tolerance, reuses the factors it has while the
// steps shrink).
class HandNewton {
 public:
  explicit HandNewton(int n)
      : n_(n), x_(n), kept_(n), f_(n), shifted_(n), column_(n), jacobian_(n * n) {}

  // Solves from every x at `guess`; false when it did not converge.
  bool Solve(double guess, double c, int maxIterations = 50, double fraction = 1e-4,
             double tolerance = 1e-6) {
    std::fill(x_.begin(), x_.end(), guess);
    bool polishing = false;
    double keptSum = 0;
    double keptStep = INFINITY;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
      Residuals(x_, c, f_);
      double sum = 0;
      for (double r : f_) sum += r * r;
      if (std::all_of(f_.begin(), f_.end(), [](double r) { return r == 0; })) return true;
      if (polishing && !(sum < keptSum)) {
        x_ = kept_;
        return true;
      }
      ++jacobians_;
      for (int j = 0; j < n_; ++j) {
        double h = fraction * x_[j];
        if (h == 0) h = fraction;
        shifted_ = x_;
        shifted_[j] += h;
        Residuals(shifted_, c, column_);
        for (int k = 0; k < n_; ++k) jacobian_[k * n_ + j] = (column_[k] - f_[k]) / h;
      }
      if (!Eliminate()) return false;
      double step = 0;
      bool moves = false;
      for (int i = 0; i < n_; ++i) {
        step = std::max(step, std::fabs(f_[i]));
        moves = moves || x_[i] - f_[i] != x_[i];
      }
      if (!moves || (polishing && !(step < keptStep))) return true;
      if (sum < tolerance) polishing = true;
      kept_ = x_;
      keptSum = sum;
      keptStep = step;
      for (int i = 0; i < n_; ++i) x_[i] -= f_[i];
    }
    return false;
  }
  double X(int i) const { return x_[i]; }
  long Jacobians() const { return jacobians_; }
  long Evaluations() const { return evaluations_; }

 private:
  void Residuals(const std::vector<double>& x, double c, std::vector<double>& f) {
    ++evaluations_;
    for (int i = 0; i < n_; ++i) {
      double left = (3 - 2 * x[i]) * x[i];
      if (i > 0) left = left - x[i - 1];
      if (i + 1 < n_) left = left - 2 * x[i + 1];
      f[i] = (left + c) / x[i];
    }
  }
  // Solves J d = f in place (d into f_) by elimination with partial pivoting.
  bool Eliminate() {
    double* a = jacobian_.data();
    for (int k = 0; k < n_; ++k) {
      int pivot = k;
      for (int i = k + 1; i < n_; ++i) {
        if (std::fabs(a[i * n_ + k]) > std::fabs(a[pivot * n_ + k])) pivot = i;
      }
      if (a[pivot * n_ + k] == 0) return false;
      if (pivot != k) {
        for (int j = 0; j < n_; ++j) std::swap(a[k * n_ + j], a[pivot * n_ + j]);
        std::swap(f_[k], f_[pivot]);
      }
      for (int i = k + 1; i < n_; ++i) {
        const double m = a[i * n_ + k] / a[k * n_ + k];
        if (m == 0) continue;
        for (int j = k + 1; j < n_; ++j) a[i * n_ + j] -= m * a[k * n_ + j];
        f_[i] -= m * f_[k];
      }
    }
    for (int i = n_ - 1; i >= 0; --i) {
      double sum = f_[i];
      for (int j = i + 1; j < n_; ++j) sum -= a[i * n_ + j] * f_[j];
      f_[i] = sum / a[i * n_ + i];
    }
    return true;
  }

  int n_;
  std::vector<double> x_, kept_, f_, shifted_, column_, jacobian_;
  long jacobians_ = 0;
  long evaluations_ = 0;
};

// MINPACK's hybrid method on the Broyden equations as written, f_i = 0,
// with the settings of its driver hybrd1 (tolerance the square root of the
// machine precision, at most 200 (n + 1) evaluations) or with those SciPy's
// fsolve passes to the same routine (the same tolerance and limit, a
// difference step of the machine precision, a full Jacobian). fsolve's own
// time adds a Python call per evaluation; this one has none.
class Minpack {
 public:
  explicit Minpack(int n) : n_(n), x_(n), f_(n) {}

  bool Solve(double guess, bool fsolveSettings) {
    std::fill(x_.begin(), x_.end(), guess);
    const double tolerance = std::sqrt(std::numeric_limits<double>::epsilon());
    int info = 0;
    if (!fsolveSettings) {
      work_.resize(static_cast<size_t>(n_ * (3 * n_ + 13)) / 2 + 1);
      info = hybrd1(Callback, this, n_, x_.data(), f_.data(), tolerance, work_.data(),
                    static_cast<int>(work_.size()));
    } else {
      const size_t n = static_cast<size_t>(n_);
      fjac_.resize(n * n);
      r_.resize(n * (n + 1) / 2);
      diag_.resize(n);
      qtf_.resize(n);
      work_.resize(4 * n);
      int evaluations = 0;
      info = hybrd(Callback, this, n_, x_.data(), f_.data(), tolerance, 200 * (n_ + 1), n_ - 1,
                   n_ - 1, 0.0, diag_.data(), 1, 100.0, 0, &evaluations, fjac_.data(), n_,
                   r_.data(), static_cast<int>(r_.size()), qtf_.data(), work_.data(),
                   work_.data() + n, work_.data() + 2 * n, work_.data() + 3 * n);
    }
    return info == 1;
  }
  double X(int i) const { return x_[i]; }

 private:
  static int Callback(void* p, int n, const double* x, double* f, int) {
    for (int i = 0; i < n; ++i) {
      double left = (3 - 2 * x[i]) * x[i] + 1;
      if (i > 0) left -= x[i - 1];
      if (i + 1 < n) left -= 2 * x[i + 1];
      f[i] = left;
    }
    ++static_cast<Minpack*>(p)->evaluations_;
    return 0;
  }
  int n_;
  std::vector<double> x_, f_, fjac_, r_, diag_, qtf_, work_;
  long evaluations_ = 0;
};

// Seconds per call of `work`, over batches of at least 20 ms.
template <typename Work>
double SecondsPerCall(Work&& work) {
  return tamrix::bench::SecondsPerCall(work, 0.02);
}

// The window's solve: resets, propagation, then the solver (the search;
// the check of the digits shown that follows it is measured apart).
std::string WindowSolve(EquationSet& set, bool bisection) {
  set.ResetErrors();
  set.ResetTriggers();
  set.Solve(true);
  return bisection ? set.BisectionSolve(0) : set.IterativeSolve();
}

// The Broyden system from every x at range(1) (-1 is the standard start),
// as the window solves it, beside the three references.
void BM_BroydenNewton(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double start = static_cast<double>(state.range(1));
  EquationSet set;
  set.SetDefaults();
  set.Parse(Broyden(n));
  for (int32_t i = 0; i < set.variables()->nvariables; ++i)
    set.variables()->variables[i]->value->SetGuess(start);
  const uint64_t passes = set.PropagationPasses();
  const uint64_t replays = set.ReplayedPasses();
  const uint64_t jacobians = set.JacobiansBuilt();
  const Clock::time_point begin = Clock::now();
  for (auto _ : state) {
    if (WindowSolve(set, false) != "Solved") state.SkipWithError("not solved");
  }
  const double seconds =
      std::chrono::duration<double>(Clock::now() - begin).count() / state.iterations();
  const auto perSolve = [&](uint64_t count) {
    return static_cast<double>(count) / static_cast<double>(state.iterations());
  };
  // The check of the digits shown, once after the search (its roots
  // refined in quadruple precision), as SolveCycle::Run makes it.
  const double checkSeconds = SecondsPerCall([&] { set.CheckDigits(false, true); });
  state.counters["check_us"] = checkSeconds * 1e6;
  state.counters["passes"] = perSolve(set.PropagationPasses() - passes);
  state.counters["replays"] = perSolve(set.ReplayedPasses() - replays);
  const double built = perSolve(set.JacobiansBuilt() - jacobians);
  state.counters["jacobians"] = built;
  state.counters["us_per_jacobian"] = seconds / built * 1e6;
  auto root = [&](int i) {
    return set.variables()->Lookup("x" + std::to_string(i + 1))->numberval;
  };
  // The references, each checked to find the same root.
  HandNewton hand(n);
  if (hand.Solve(start, 1)) {
    for (int i = 0; i < n; ++i) {
      if (std::fabs(root(i) - hand.X(i)) > 1e-10) state.SkipWithError("hand: roots differ");
    }
    const double handSeconds =
        SecondsPerCall([&] { benchmark::DoNotOptimize(hand.Solve(start, 1)); });
    HandNewton once(n);
    once.Solve(start, 1);
    state.counters["hand_jacobians"] = static_cast<double>(once.Jacobians());
    state.counters["hand_us_per_jacobian"] =
        handSeconds / static_cast<double>(once.Jacobians()) * 1e6;
    state.counters["vs_hand"] = seconds / handSeconds;
    state.counters["vs_hand_checked"] = (seconds + checkSeconds) / handSeconds;
  }
  // (From a far start the system's roots are several; the ratio stands
  // whichever each finds, and same_root says whether they agree.)
  for (const bool fsolve : {false, true}) {
    Minpack minpack(n);
    if (!minpack.Solve(start, fsolve)) continue;
    bool same = true;
    for (int i = 0; i < n; ++i) same = same && std::fabs(root(i) - minpack.X(i)) < 1e-6;
    if (!fsolve) state.counters["same_root"] = same ? 1 : 0;
    const double minpackSeconds =
        SecondsPerCall([&] { benchmark::DoNotOptimize(minpack.Solve(start, fsolve)); });
    state.counters[fsolve ? "vs_fsolve" : "vs_hybrd1"] = seconds / minpackSeconds;
  }
}

void BM_BroydenHandNewton(benchmark::State& state) {
  HandNewton hand(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!hand.Solve(-1, 1)) state.SkipWithError("not solved");
  }
}

// A graph of x1 against c from 1 to 2 over 1,000 points, as the window's graph sweep
// computes it: at each point the triggers reset, c given, one IterativeSolve
// over the guessed x's.
void BM_BroydenSweep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int kPoints = 1000;
  EquationSet set;
  set.SetDefaults();
  set.Parse(Broyden(n, "c"));
  for (int i = 1; i <= n; ++i) set.variables()->Lookup("x" + std::to_string(i))->SetGuess(-1);
  const tamrix::ValuePtr c = set.variables()->Lookup("c");
  const tamrix::ValuePtr y = set.variables()->Lookup("x1");
  auto point = [](int j) { return 1.0 + j * (1.0 / kPoints); };
  const uint64_t passes = set.PropagationPasses();
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    double sum = 0;
    for (int j = 0; j < kPoints; ++j) {
      set.ResetTriggers();
      c->SetNumberInput(point(j));
      set.IterativeSolve();
      if (!y->HasNumberValue(true)) state.SkipWithError("a point was not solved");
      sum += y->numberval;
    }
    benchmark::DoNotOptimize(sum);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["passes_per_point"] = static_cast<double>(set.PropagationPasses() - passes) /
                                       static_cast<double>(state.iterations()) / kPoints;
  state.counters["us_per_point"] =
      seconds / static_cast<double>(state.iterations()) / kPoints * 1e6;
  HandNewton hand(n);
  const double handSeconds = SecondsPerCall([&] {
    for (int j = 0; j < kPoints; ++j) benchmark::DoNotOptimize(hand.Solve(-1, point(j)));
  });
  state.counters["vs_hand"] = seconds / static_cast<double>(state.iterations()) / handSeconds;
}

using Matrix = std::vector<std::vector<double>>;

// The Broyden Jacobian at the starting point.
Matrix BroydenJacobian(int n) {
  Matrix jacobian(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) {
    jacobian[i][i] = 7;
    if (i > 0) jacobian[i][i - 1] = -1;
    if (i + 1 < n) jacobian[i][i + 1] = -2;
  }
  return jacobian;
}

// One Newton step's linear solve, J d = f, on the Broyden Jacobian: by the
// LU factors the solver uses (zeros skipped) and by Eigen's PartialPivLU.
std::vector<double> StepRightSide(int n) {
  std::vector<double> f(n);
  for (int i = 0; i < n; ++i) f[i] = 1.0 + 0.01 * i;
  return f;
}

void BM_StepByFactors(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Matrix jacobian = BroydenJacobian(n);
  // By columns, as the solver builds it.
  std::vector<double> columns(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) columns[static_cast<size_t>(j) * n + i] = jacobian[i][j];
  }
  const std::vector<double> f = StepRightSide(n);
  std::vector<double> d(n);
  tamrix::LuFactorization lu;
  for (auto _ : state) {
    if (lu.FactorColumns(columns.data(), n, nullptr) != tamrix::LuFactorization::Outcome::kFactored)
      state.SkipWithError("singular");
    lu.Solve(f.data(), d.data());
    benchmark::DoNotOptimize(d.data());
  }
}

void BM_StepByEigen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Matrix jacobian = BroydenJacobian(n);
  const std::vector<double> f = StepRightSide(n);
  Eigen::MatrixXd a(n, n);
  Eigen::VectorXd b(n);
  for (int i = 0; i < n; ++i) {
    b(i) = f[i];
    for (int j = 0; j < n; ++j) a(i, j) = jacobian[i][j];
  }
  Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
  Eigen::VectorXd d(n);
  for (auto _ : state) {
    lu.compute(a);
    d = lu.solve(b);
    benchmark::DoNotOptimize(d.data());
  }
}

void BM_NestedRanges(benchmark::State& state) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("x + y = 3\rx - y = 1");
  set.variables()->Lookup("x")->SetRange(0, 5);
  set.variables()->Lookup("y")->SetRange(0, 5);
  const uint64_t passes = set.PropagationPasses();
  for (auto _ : state) {
    set.variables()->Lookup("x")->SetUndefined();
    set.variables()->Lookup("y")->SetUndefined();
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
  set.settings().maxToRemove = 3;
  std::string text;
  for (const char* name : {"a", "b", "c", "d", "e", "f"})
    text += std::string(name) + "*" + name + " + 1 = 0\r";
  set.Parse(text);
  const uint64_t passes = set.PropagationPasses();
  for (auto _ : state) {
    for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
      set.variables()->variables[i]->value->SetUndefined();
      set.variables()->variables[i]->value->SetGuess(0.5 + i);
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
  const int n = static_cast<int>(state.range(0));
  EquationSet set;
  set.SetDefaults();
  set.settings().maxToRemove = 3;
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
    for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
      set.variables()->variables[i]->value->SetUndefined();
      set.variables()->variables[i]->value->SetGuess(2);
    }
    cancelAt = Clock::now() + std::chrono::milliseconds(20);
    WindowSolve(set, false);
    const double latency = std::chrono::duration<double>(Clock::now() - cancelAt).count();
    if (!set.hasBeenCancelled()) state.SkipWithError("not cancelled");
    state.SetIterationTime(std::max(latency, 0.0));
    worst = std::max(worst, latency);
  }
  tamrix::SetUserCancelledHandler(previous);
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["polls"] = static_cast<double>(polls) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_BroydenNewton)
    ->Args({10, -1})
    ->Args({50, -1})
    ->Args({100, -1})
    ->Args({200, -1})
    ->Args({400, -1})
    ->Args({50, -10})
    ->Args({50, -100})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroydenHandNewton)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BroydenSweep)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepByFactors)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepByEigen)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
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

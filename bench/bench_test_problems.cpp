// The classic square test systems (tests/engine/TestProblems.h), each from
// its three starting points, solved by Tamrix as the window solves them and
// by MINPACK's hybrd1 on the same residuals in plain C++, each answer judged
// by the same root check (testing::Judge). One run of BM_TestProblems gives
// every figure: the counters tamrix_solved and hybrd1_solved (answers that
// claim success and stand on a root), tamrix_wrong and hybrd1_wrong
// (answers that claim success elsewhere: Tamrix's "Solved", hybrd1's info
// 1), and, over the cases both solve, the median and the largest ratio of
// Tamrix's time to hybrd1's; and a table of the cases, printed once, with
// Tamrix's time over hybrd1's beside each case both solve.
#include <benchmark/benchmark.h>
#include <cminpack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "bench/SecondsPerCall.h"
#include "tests/engine/TestProblems.h"

namespace {

using tamrix::testing::Judge;
using tamrix::testing::Judgement;
using tamrix::testing::StartAt;
using tamrix::testing::TamrixCase;
using tamrix::testing::TestProblem;

using Clock = std::chrono::steady_clock;

// Seconds per call of `work`, over batches of at least 5 ms.
template <typename Work>
double SecondsPerCall(Work&& work) {
  return tamrix::bench::SecondsPerCall(work, 0.005);
}

int HybrdResiduals(void* p, int, const double* x, double* f, int) {
  static_cast<const TestProblem*>(p)->residuals(x, f);
  return 0;
}

// hybrd1 from `start`, with the tolerance the square root of the machine
// precision: Solve gives its info code, and its answer in x.
class Hybrd {
 public:
  Hybrd(const TestProblem& problem, const std::vector<double>& start)
      : x(start),
        f(start.size()),
        problem_(problem),
        start_(start),
        work_(static_cast<size_t>(problem.n * (3 * problem.n + 13) / 2)) {}
  int Solve() {
    x = start_;
    return hybrd1(HybrdResiduals, const_cast<TestProblem*>(&problem_), problem_.n, x.data(),
                  f.data(), std::sqrt(std::numeric_limits<double>::epsilon()), work_.data(),
                  static_cast<int>(work_.size()));
  }

  std::vector<double> x;
  std::vector<double> f;

 private:
  const TestProblem& problem_;
  std::vector<double> start_;
  std::vector<double> work_;
};

struct Row {
  std::string name;
  int n;
  double factor;
  std::string tamrix;
  Judgement tamrixJudgement;
  double tamrixSeconds;
  int info;
  Judgement hybrdJudgement;
  double hybrdSeconds;
  bool TamrixClaims() const { return tamrix == tamrix::kSolved; }
  bool HybrdClaims() const { return info == 1; }
  bool TamrixSolves() const { return TamrixClaims() && tamrixJudgement.root; }
  bool HybrdSolves() const { return HybrdClaims() && hybrdJudgement.root; }
};

double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

std::string Case(const Row& row) {
  char text[80];
  std::snprintf(text, sizeof text, "%s (%d) from %g x0", row.name.c_str(), row.n, row.factor);
  return text;
}

void PrintTable(const std::vector<Row>& rows) {
  std::printf("%-27s %3s %5s  %-38s %11s  %-14s %11s  %s\n", "problem", "n", "x0", "Tamrix",
              "time (ms)", "hybrd1", "time (ms)", "Tamrix / hybrd1");
  std::vector<double> ratios;
  for (const Row& row : rows) {
    std::string tamrix = row.tamrix.empty() ? "(every retry failed)" : row.tamrix;
    if (row.TamrixClaims() && !row.tamrixJudgement.root) tamrix += ", NOT A ROOT";
    std::string hybrd = "info " + std::to_string(row.info);
    if (row.HybrdClaims()) hybrd += row.hybrdJudgement.root ? ", root" : ", NOT A ROOT";
    // The ratio where both solve.
    char ratio[32] = "";
    if (row.TamrixSolves() && row.HybrdSolves()) {
      ratios.push_back(row.tamrixSeconds / row.hybrdSeconds);
      std::snprintf(ratio, sizeof ratio, "%8.2f", ratios.back());
    }
    std::printf("%-27s %3d %5g  %-38.38s %11.4f  %-14s %11.4f  %s\n", row.name.c_str(), row.n,
                row.factor, tamrix.c_str(), row.tamrixSeconds * 1e3, hybrd.c_str(),
                row.hybrdSeconds * 1e3, ratio);
  }
  if (!ratios.empty()) {
    std::printf("Tamrix / hybrd1 over the %zu cases both solve: median %.2f, largest %.2f\n",
                ratios.size(), Median(ratios), *std::max_element(ratios.begin(), ratios.end()));
  }
  // The answers that claim success off a root, with what the check found.
  auto wrong = [](const char* solver, const Row& row, const Judgement& judgement) {
    std::printf("%s claims %s: largest |f_i| / (1 + size_i) %.3g", solver, Case(row).c_str(),
                judgement.residual);
    if (judgement.distance > 0) std::printf(", nearest known root %.3g away", judgement.distance);
    std::printf("\n");
  };
  for (const Row& row : rows) {
    if (row.TamrixClaims() && !row.tamrixJudgement.root) wrong("Tamrix", row, row.tamrixJudgement);
    if (row.HybrdClaims() && !row.hybrdJudgement.root) wrong("hybrd1", row, row.hybrdJudgement);
  }
  const Row* largest = nullptr;
  for (const Row& row : rows) {
    if (!row.TamrixSolves() || !row.HybrdSolves()) continue;
    const double ratio = row.tamrixSeconds / row.hybrdSeconds;
    if (!largest || ratio > largest->tamrixSeconds / largest->hybrdSeconds) largest = &row;
  }
  if (largest) std::printf("The largest time ratio: %s\n", Case(*largest).c_str());
  std::fflush(stdout);
}

void BM_TestProblems(benchmark::State& state) {
  static bool printed = false;
  const std::vector<TestProblem> problems = tamrix::testing::TestProblems();
  std::vector<Row> rows;
  for (auto _ : state) {
    rows.clear();
    for (const TestProblem& problem : problems) {
      for (double factor : tamrix::testing::kStartFactors) {
        const std::vector<double> start = StartAt(problem, factor);
        Row row{problem.name, problem.n, factor, "", {}, 0, 0, {}, 0};

        TamrixCase tamrix(problem, start);
        if (!tamrix.parseErrors.empty()) {
          state.SkipWithError((problem.name + ": " + tamrix.parseErrors).c_str());
          return;
        }
        row.tamrix = tamrix.Solve();
        row.tamrixJudgement = Judge(problem, tamrix.Point());
        row.tamrixSeconds = SecondsPerCall([&] { benchmark::DoNotOptimize(tamrix.Solve()); });

        Hybrd hybrd(problem, start);
        row.info = hybrd.Solve();
        row.hybrdJudgement = Judge(problem, hybrd.x);
        row.hybrdSeconds = SecondsPerCall([&] { benchmark::DoNotOptimize(hybrd.Solve()); });
        rows.push_back(row);
      }
    }
  }
  int tamrixSolved = 0;
  int tamrixWrong = 0;
  int hybrdSolved = 0;
  int hybrdWrong = 0;
  std::vector<double> ratios;
  for (const Row& row : rows) {
    tamrixSolved += row.TamrixSolves();
    tamrixWrong += row.TamrixClaims() && !row.tamrixJudgement.root;
    hybrdSolved += row.HybrdSolves();
    hybrdWrong += row.HybrdClaims() && !row.hybrdJudgement.root;
    if (row.TamrixSolves() && row.HybrdSolves())
      ratios.push_back(row.tamrixSeconds / row.hybrdSeconds);
  }
  state.counters["cases"] = static_cast<double>(rows.size());
  state.counters["tamrix_solved"] = tamrixSolved;
  state.counters["hybrd1_solved"] = hybrdSolved;
  state.counters["tamrix_wrong"] = tamrixWrong;
  state.counters["hybrd1_wrong"] = hybrdWrong;
  state.counters["both_solved"] = static_cast<double>(ratios.size());
  state.counters["ratio_median"] = Median(ratios);
  state.counters["ratio_max"] =
      ratios.empty() ? NAN : *std::max_element(ratios.begin(), ratios.end());
  if (!printed) {
    printed = true;
    PrintTable(rows);
  }
}

}  // namespace

BENCHMARK(BM_TestProblems)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();

// Constraint propagation speed: chains of lines in solving order and in
// reverse order, a mixed document re-solved from scratch, an integral, two
// and three nested integrals, five integrals on five lines each needing the next, and
// five integrals nested in one another; integrals singular at an end and
// over many periods, each beside the same integration of a C++ function
// (its reference: the rule's own cost, without the passes that sample the
// body). Counters: time per real rule application (ns_per_rule:
// Operator::Solve on a node not yet fired) and per registered node
// (ns_per_node), rule applications, visits (what a plain pass loop would
// visit) and passes per solve.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "engine/EquationSet.h"
#include "engine/integration/GaussKronrod.h"

namespace {

using tamrix::EquationSet;

// x1 = x0 + 1, x2 = x1 + 1, ... in order, or last line first.
std::string Chain(int lines, bool reversed) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const int k = reversed ? lines - i : i + 1;
    text += "x" + std::to_string(k) + " = x" + std::to_string(k - 1) + " + 1\r";
  }
  return text;
}

// Lines in solving order, each computing a new name from earlier ones with
// the operators and functions of typical documents.
std::string MixedDocument(int lines) {
  std::mt19937 random(2024);
  const char* forms[] = {"%a + %b * 2.5",
                         "%a * %b - %c",
                         "sqrt(%a * %a + %b * %b)",
                         "sin(%a) + cos(%b)",
                         "(%a - %b) / (1 + %c * %c)",
                         "%a ^ 2 / 3",
                         "exp(-%a / 10) * %b",
                         "ln(1 + %a * %a)"};
  std::string text = "v0 = 1.5\rv1 = 2\rv2 = 0.5\r";
  for (int i = 3; i < lines; ++i) {
    std::string line = forms[random() % 8];
    for (const char* mark : {"%a", "%b", "%c"}) {
      size_t at;
      while ((at = line.find(mark)) != std::string::npos) {
        line.replace(at, 2, "v" + std::to_string(random() % i));
      }
    }
    text += "v" + std::to_string(i) + " = " + line + "\r";
  }
  return text;
}

void Prepare(EquationSet& set, const std::string& source, const char* given = nullptr) {
  set.SetDefaults();
  set.Parse(source);
  if (given) set.variables()->Lookup(given)->SetNumberInput(0);
}

// The set's work counters when a measurement starts.
struct Counts {
  uint64_t visits;
  uint64_t rules;
  uint64_t passes;
  explicit Counts(const EquationSet& set)
      : visits(set.NodeVisits()), rules(set.RuleApplications()), passes(set.PropagationPasses()) {}
};

// Nanoseconds per thing counted over the whole run.
benchmark::Counter NanosecondsPer(double count) {
  return benchmark::Counter(count / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Report(benchmark::State& state, const EquationSet& set, const Counts& before) {
  const double solves = static_cast<double>(state.iterations());
  const double rules = static_cast<double>(set.RuleApplications() - before.rules);
  state.counters["visits"] = static_cast<double>(set.NodeVisits() - before.visits) / solves;
  state.counters["rules"] = rules / solves;
  state.counters["passes"] = static_cast<double>(set.PropagationPasses() - before.passes) / solves;
  state.counters["ns_per_rule"] = NanosecondsPer(rules);
  state.counters["ns_per_node"] = NanosecondsPer(solves * set.noperations());
}

void SolveRepeatedly(benchmark::State& state, EquationSet& set) {
  const Counts before(set);
  for (auto _ : state) {
    set.ResetTriggers();
    benchmark::DoNotOptimize(set.Solve(true));
  }
  Report(state, set, before);
}

void BM_ForwardChain(benchmark::State& state) {
  EquationSet set;
  Prepare(set, Chain(static_cast<int>(state.range(0)), false), "x0");
  SolveRepeatedly(state, set);
  state.SetComplexityN(state.range(0));
}

void BM_ReversedChain(benchmark::State& state) {
  EquationSet set;
  Prepare(set, Chain(static_cast<int>(state.range(0)), true), "x0");
  SolveRepeatedly(state, set);
  state.SetComplexityN(state.range(0));
}

// The window's solve of a 200-line document: both resets and the pass.
void BM_MixedDocument(benchmark::State& state) {
  EquationSet set;
  Prepare(set, MixedDocument(static_cast<int>(state.range(0))));
  const Counts before(set);
  for (auto _ : state) {
    set.ResetErrors();
    set.ResetTriggers();
    benchmark::DoNotOptimize(set.Solve(true));
  }
  Report(state, set, before);
}

// The same with a fresh parse each time.
void BM_MixedDocumentWithParse(benchmark::State& state) {
  const std::string source = MixedDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    EquationSet set;
    set.SetDefaults();
    set.Parse(source);
    set.ResetErrors();
    set.ResetTriggers();
    benchmark::DoNotOptimize(set.Solve(true));
  }
}

void BM_IntegralOfPolynomial(benchmark::State& state) {
  EquationSet set;
  Prepare(set, "y = integral(x^3 + 2*x^2 - x + 1, x, 0, 2)");
  SolveRepeatedly(state, set);
}

void BM_NestedIntegrals(benchmark::State& state) {
  EquationSet set;
  Prepare(set, "y = integral(integral(x*t + t^2, t, 0, 1), x, 0, 2)");
  SolveRepeatedly(state, set);
}

// y1 = integral(y2*x, x, 0, 2), y2 = integral(y3*x, x, 0, 2), ...: each line
// needs the one written after it.
std::string ChainedIntegrals(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) {
    const std::string factor = i < lines ? "y" + std::to_string(i + 1) + "*" : "";
    text += "y" + std::to_string(i) + " = integral(" + factor + "x, x, 0, 2)\r";
  }
  return text;
}

// The window's solve, which must determine `name`.
void SolveDocumentRepeatedly(benchmark::State& state, EquationSet& set, const char* name) {
  const Counts before(set);
  const tamrix::ValuePtr value = set.variables()->Lookup(name);
  for (auto _ : state) {
    set.ResetErrors();
    set.ResetTriggers();
    benchmark::DoNotOptimize(set.Solve(true));
    if (!value->HasNumberValue(true)) state.SkipWithError("not determined");
  }
  Report(state, set, before);
}

void BM_ChainedIntegralLines(benchmark::State& state) {
  EquationSet set;
  Prepare(set, ChainedIntegrals(static_cast<int>(state.range(0))));
  SolveDocumentRepeatedly(state, set, "y1");
}

// Three integrals, each inside the body of the next.
void BM_ThreeNestedIntegrals(benchmark::State& state) {
  EquationSet set;
  Prepare(set, "y = integral(integral(integral(x*t*s + s^2, s, 0, 1) + t, t, 0, 1), x, 0, 2)");
  SolveRepeatedly(state, set);
}

// Five integrals, each inside the body of the next.
void BM_DeeplyNestedIntegral(benchmark::State& state) {
  EquationSet set;
  Prepare(set,
          "y = integral(integral(integral(integral(integral(a*b*c*d*e, e, 0, 1), d, 0, 1), c, 0, "
          "1), b, 0, 1), a, 0, 1)");
  SolveDocumentRepeatedly(state, set, "y");
}

// y = integral(body, x, from, to) with the default settings; the reference
// integrates `f` with the same rule, accuracy and pieces.
void IntegralOf(benchmark::State& state, const std::string& body, double from, double to,
                double (*f)(double)) {
  const std::string line =
      "y = integral(" + body + ", x, " + std::to_string(from) + ", " + std::to_string(to) + ")";
  if (state.range(0) == 1) {
    EquationSet set;
    Prepare(set, line);
    SolveDocumentRepeatedly(state, set, "y");
    return;
  }
  namespace GK = tamrix::GaussKronrod;
  int64_t samples = 0;
  auto measure = [&](double a, double b, GK::Panel& panel) {
    const std::array<double, GK::kPoints> x = GK::Nodes(a, b);
    std::array<double, GK::kPoints> values{};
    for (int32_t i = 0; i < GK::kPoints; ++i) values[i] = f(x[i]);
    samples += GK::kPoints;
    panel = GK::Combine(a, b, values);
    return GK::Measurement::kMeasured;
  };
  const GK::PanelSource source(measure);
  for (auto _ : state) {
    const GK::Integration integration = GK::Integrate(from, to, 1e-10, 24, 960, source);
    if (integration.outcome != GK::Integration::Outcome::kAccurate) {
      state.SkipWithError("not accurate");
    }
    benchmark::DoNotOptimize(integration.integral);
  }
  state.counters["samples"] =
      static_cast<double>(samples) / static_cast<double>(state.iterations());
}

// Argument 1: through the engine; 0: the reference.
void BM_IntegralSingularEnd(benchmark::State& state) {
  IntegralOf(state, "1/sqrt(x)", 0, 1, [](double x) { return 1 / std::sqrt(x); });
}

void BM_IntegralOver300Periods(benchmark::State& state) {
  IntegralOf(state, "sin(x)", 0, 2000, [](double x) { return std::sin(x); });
}

}  // namespace

BENCHMARK(BM_ForwardChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_ReversedChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MixedDocument)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixedDocumentWithParse)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntegralOfPolynomial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NestedIntegrals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreeNestedIntegrals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainedIntegralLines)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeeplyNestedIntegral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegralSingularEnd)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntegralOver300Periods)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

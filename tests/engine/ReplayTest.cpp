// The Newton solver replays recorded propagation passes instead of running
// them where the replay gives what the pass would. These tests solve the
// same documents twice, once with replays and once with every reading taken
// from a propagation pass, and compare every residual reading bit for bit,
// the results, the messages, the cancel polls and progress reports, and
// everything the solve leaves in the set.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BroydenSystem.h"
#include "EngineTestSupport.h"
#include "SolverVariants.h"
#include "tests/Shards.h"

namespace tamrix {
namespace {

using testing::Broyden;

// Replaying, the engine's Newton solver; not, a test-only copy that takes
// every reading from a fresh pass.
class SwitchableSet : public testing::VariantSet {
 public:
  explicit SwitchableSet(bool replay) : VariantSet({.replay = replay}) {}
};

// What one solve gave, to compare between the two ways of solving.
struct Run {
  testing::Outcome outcome;
  std::vector<uint64_t> readings;  // by their bits
  std::vector<std::string> state;
  int polls = 0;
  std::vector<std::pair<long long, long long>> progress;
  uint64_t replays = 0;
};

struct Settings {
  int32_t maxIterations = 50;
  int32_t maxToRemove = 3;
};

Run SolveWith(bool replay, const std::string& source, const std::string& inputs,
              const Settings& settings) {
  Run run;
  SwitchableSet set(replay);
  set.SetDefaults();
  set.settings().maxIterations = settings.maxIterations;
  set.settings().maxToRemove = settings.maxToRemove;
  testing::CancelScope cancel([&run] {
    ++run.polls;
    return false;
  });
  testing::ProgressScope progress;
  run.outcome = testing::SolveDocument(set, source, inputs);
  for (const double reading : set.readings)
    run.readings.push_back(std::bit_cast<uint64_t>(reading));
  run.state = testing::StateOf(set);
  run.progress = progress.reports;
  run.replays = set.ReplayedPasses();
  return run;
}

// Solves both ways and compares; answers whether replays were made.
bool ExpectSameSolve(const std::string& source, const std::string& inputs,
                     const Settings& settings = {}) {
  const Run full = SolveWith(false, source, inputs, settings);
  const Run replayed = SolveWith(true, source, inputs, settings);
  const std::string context = source + " | " + inputs;
  EXPECT_EQ(full.replays, 0u) << context;
  EXPECT_EQ(replayed.outcome.propagation, full.outcome.propagation) << context;
  EXPECT_EQ(replayed.outcome.solver, full.outcome.solver) << context;
  EXPECT_EQ(replayed.outcome.messages, full.outcome.messages) << context;
  EXPECT_EQ(replayed.readings, full.readings) << context;
  EXPECT_EQ(replayed.state, full.state) << context;
  EXPECT_EQ(replayed.polls, full.polls) << context;
  EXPECT_EQ(replayed.progress, full.progress) << context;
  return replayed.replays > 0;
}

std::string Guesses(int n, const std::vector<double>& guesses) {
  std::string inputs;
  for (int i = 1; i <= n; ++i) {
    inputs += "x" + std::to_string(i) + "?" + Str(guesses[(i - 1) % guesses.size()]) + "; ";
  }
  return inputs;
}

TEST(NewtonReplay, BroydenSystemsGiveTheSameReadings) {
  for (const int n : {1, 2, 10, 50}) {
    EXPECT_TRUE(ExpectSameSolve(Broyden(n), Guesses(n, {-1}))) << n;
  }
}

// The same from guesses spread around, some far from the root, in
// kSpreadShards tests (see Shards.h).
constexpr int kSpreadShards = 4;

class NewtonReplayOfSpreadBroyden : public ::testing::TestWithParam<int> {};

TEST_P(NewtonReplayOfSpreadBroyden, GivesTheSameReadings) {
  std::mt19937 random(18);
  std::uniform_real_distribution<double> spread(-3, 3);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + trial % 9;
    std::vector<double> guesses;
    for (int i = 0; i < n; ++i) guesses.push_back(trial % 5 == 0 ? 0.0 : spread(random));
    if (testing::InShard(static_cast<size_t>(trial), GetParam(), kSpreadShards)) {
      ExpectSameSolve(Broyden(n), Guesses(n, guesses), {25, 1});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, NewtonReplayOfSpreadBroyden, ::testing::Range(0, kSpreadShards));

// A few thousand small systems with guessed unknowns, some given inputs and
// lines that propagation finishes; many fail in every way a Newton solve can
// (errors on the way, no convergence, singular Jacobians, residuals that
// cannot be evaluated), which the retries then walk. They are checked in
// kRandomShards tests (see Shards.h).
constexpr int kRandomShards = 3;

class NewtonReplayOfRandomSystems : public ::testing::TestWithParam<int> {};

TEST_P(NewtonReplayOfRandomSystems, GiveTheSameReadings) {
  std::mt19937 random(2718);
  int checked = 0;
  int replayed = 0;
  constexpr int kSystems = 2500;
  for (int system = 0; system < kSystems; ++system) {
    const testing::RandomSystem generated = testing::MakeRandomSystem(random);
    if (!testing::InShard(static_cast<size_t>(system), GetParam(), kRandomShards)) continue;
    const Settings settings{generated.maxIterations, generated.maxToRemove};
    ++checked;
    if (ExpectSameSolve(generated.source, generated.inputs, settings)) ++replayed;
    if (::testing::Test::HasFailure()) break;
  }
  // Most of them are replayed at least in part.
  EXPECT_GT(replayed, checked / 4);
}

INSTANTIATE_TEST_SUITE_P(Shards, NewtonReplayOfRandomSystems, ::testing::Range(0, kRandomShards));

TEST(NewtonReplay, InversesWithSeveralAnswersGiveTheSameReadings) {
  // An even power, sin and cos computed back from their results choose the
  // answer nearest the expression's number at the trial point, which moves
  // from pass to pass (here across the point where the choice changes).
  const struct {
    const char* source;
    const char* inputs;
  } cases[] = {
      {"(x1 - x2)^2 = 4\rx1 + x2 = 10", "x1?5; x2?5.0000001"},
      {"(x1 - x2)^2 = 4\rx1 + x2 = 10", "x1?5.0000001; x2?5"},
      {"(x1 - x2)^b = 4\rx1 + x2 = 10\rb = 2", "x1?5; x2?5.0000001"},
      {"sin(x1 + x2) = 0.5\rx1 - x2 = 1", "x1?2; x2?0.6"},
      {"cos(x1 * x2) = 0.5\rx1 + x2 = 3", "x1?1; x2?0.000001"},
      {"(x1 - x2)^2 = x3\rx1 + x2 = 10\rx3*x3 = 16", "x1?5; x2?5.0000001; x3?3"},
      {"sqrt(x1 - 5)^2 = x2\rx2 = 4*x1 - 26", "x1?4.999; x2?1"},
  };
  for (const auto& c : cases) ExpectSameSolve(c.source, c.inputs);
}

TEST(NewtonReplay, GraphSweepGivesTheSameReadings) {
  // As the window's sweep: one IterativeSolve per point after a reset, no
  // propagation pass before it.
  std::vector<std::string> states[2];
  std::vector<uint64_t> readings[2];
  for (const bool replay : {false, true}) {
    SwitchableSet set(replay);
    set.SetDefaults();
    set.Parse(Broyden(6, "c") + "y = x1 + x6");
    for (int i = 1; i <= 6; ++i) set.variables()->Lookup("x" + std::to_string(i))->SetGuess(-1);
    const ValuePtr c = set.variables()->Lookup("c");
    for (int point = 0; point < 60; ++point) {
      set.ResetTriggers();
      c->SetNumberInput(0.2 + point * 0.05);
      const std::string result = set.IterativeSolve();
      states[replay].push_back(result);
      for (const std::string& line : testing::StateOf(set)) states[replay].push_back(line);
    }
    for (const double reading : set.readings)
      readings[replay].push_back(std::bit_cast<uint64_t>(reading));
  }
  EXPECT_EQ(states[1], states[0]);
  EXPECT_EQ(readings[1], readings[0]);
}

TEST(NewtonReplay, CancelStopsAReplayedSolveAtTheSamePoll) {
  // The cancel query is asked before every evaluation whichever way it is
  // made: a cancel at any poll ends both solves alike.
  for (const int pollsBefore : {1, 3, 12, 40}) {
    std::vector<std::string> states[2];
    for (const bool replay : {false, true}) {
      SwitchableSet set(replay);
      set.SetDefaults();
      int polls = 0;
      testing::CancelScope cancel([&] { return ++polls > pollsBefore; });
      const auto outcome = testing::SolveDocument(set, Broyden(8), Guesses(8, {-1}));
      states[replay] = testing::StateOf(set);
      states[replay].push_back(outcome.solver);
      states[replay].push_back(std::to_string(polls));
    }
    EXPECT_EQ(states[1], states[0]) << pollsBefore;
  }
}

}  // namespace
}  // namespace tamrix

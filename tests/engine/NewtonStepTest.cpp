// The Newton step is solved from the Jacobian's LU factors. These tests
// check the factorization against systems whose solutions are known, and
// compare Newton solves made with it against the same solves made with the
// Jacobian's explicit inverse (the older way): the answers agree to far
// more than the ten digits shown, and no answer's residuals got worse.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "BroydenSystem.h"
#include "EngineTestSupport.h"
#include "SolverVariants.h"
#include "engine/solvers/LuFactorization.h"
#include "tests/Shards.h"

namespace tamrix {
namespace {

using Matrix = std::vector<std::vector<double>>;

// b = A x in long double, so that the known x is the solution to well
// below a double's rounding.
std::vector<double> Times(const Matrix& a, const std::vector<double>& x) {
  std::vector<double> b(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    long double sum = 0;
    for (size_t j = 0; j < x.size(); ++j) sum += static_cast<long double>(a[i][j]) * x[j];
    b[i] = static_cast<double>(sum);
  }
  return b;
}

double RelativeResidual(const Matrix& a, const std::vector<double>& x,
                        const std::vector<double>& b) {
  double largest = 0;
  double size = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    long double sum = -static_cast<long double>(b[i]);
    for (size_t j = 0; j < x.size(); ++j) sum += static_cast<long double>(a[i][j]) * x[j];
    largest = std::max(largest, std::fabs(static_cast<double>(sum)));
    size = std::max(size, std::fabs(b[i]));
  }
  return largest / size;
}

Matrix Hilbert(int n) {
  Matrix a(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a[i][j] = 1.0 / (i + j + 1);
  }
  return a;
}

// The plain elimination the factorization skips work of: each row (and its
// right-hand side) scaled by the power of two that brings its largest entry
// into [0.5, 1), partial pivoting (the first of equal candidates), every
// row below the pivot updated over every column to its right, then back
// substitution. The factorization leaves out only work on zeros, so its
// solutions are these bit for bit.
std::vector<double> PlainElimination(Matrix a, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int i = 0; i < n; ++i) {
    double largest = 0.0;
    for (int j = 0; j < n; ++j) largest = std::max(largest, std::fabs(a[i][j]));
    int exponent = 0;
    std::frexp(largest, &exponent);
    const double factor = std::ldexp(1.0, -exponent);
    for (int j = 0; j < n; ++j) a[i][j] *= factor;
    b[i] *= factor;
  }
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
    }
    std::swap(a[k], a[pivot]);
    std::swap(b[k], b[pivot]);
    for (int i = k + 1; i < n; ++i) {
      if (a[i][k] == 0) continue;
      const double m = a[i][k] / a[k][k];
      for (int j = k + 1; j < n; ++j) a[i][j] -= m * a[k][j];
      b[i] -= m * b[k];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
  return b;
}

TEST(LuFactorization, SolvesSystemsWithKnownSolutions) {
  std::mt19937 random(61);
  std::uniform_real_distribution<double> entry(-1, 1);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + trial % 40;
    // Dense, banded (a few neighbours, as a Jacobian of local equations),
    // and a permuted band that needs row exchanges.
    const int kind = trial % 3;
    Matrix a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (kind == 0 || std::abs(i - j) <= 2) a[i][j] = entry(random);
      }
      a[i][i] += kind == 0 ? 0.0 : 4.0 * (i % 2 ? 1 : -1);
    }
    if (kind == 2) std::shuffle(a.begin(), a.end(), random);
    std::vector<double> known(n);
    for (double& c : known) c = entry(random) * 10;
    const std::vector<double> b = Times(a, known);
    LuFactorization lu;
    ASSERT_EQ(lu.Factor(a, n, nullptr), LuFactorization::Outcome::kFactored) << trial;
    std::vector<double> x(n);
    lu.Solve(b.data(), x.data());
    EXPECT_LT(RelativeResidual(a, x, b), 1e-13) << trial;
    const std::vector<double> plain = PlainElimination(a, b);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(std::bit_cast<uint64_t>(x[i]), std::bit_cast<uint64_t>(plain[i])) << trial;
    }
    // The band keeps the condition small: the solution itself is close.
    if (kind != 0) {
      for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], known[i], 1e-11 * 10) << trial;
    }
  }
}

TEST(LuFactorization, AReusedFactorizationGivesWhatAFreshOneGives) {
  // One object factors matrices of changing order and sparsity one after
  // another (as a Newton solve does), clearing only what the last one wrote:
  // every solution is a fresh object's bit for bit, singular verdicts too.
  std::mt19937 random(71);
  std::uniform_real_distribution<double> entry(-1, 1);
  LuFactorization reused;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + (trial / 3) % 12;
    Matrix a(n, std::vector<double>(n, 0.0));
    const int band = trial % 4 == 0 ? n : 1 + trial % 3;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (std::abs(i - j) <= band) a[i][j] = entry(random);
      }
    }
    if (trial % 7 == 3 && n > 1) a[n - 1] = a[0];  // singular now and then
    std::vector<double> b(n);
    for (double& c : b) c = entry(random);
    LuFactorization fresh;
    const auto verdict = fresh.Factor(a, n, nullptr);
    ASSERT_EQ(reused.Factor(a, n, nullptr), verdict) << trial;
    if (verdict != LuFactorization::Outcome::kFactored) continue;
    std::vector<double> x(n), y(n);
    fresh.Solve(b.data(), x.data());
    reused.Solve(b.data(), y.data());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(std::bit_cast<uint64_t>(y[i]), std::bit_cast<uint64_t>(x[i])) << trial;
    }
  }
}

TEST(LuFactorization, AnIllConditionedSystemLeavesASmallResidual) {
  // The 12 x 12 Hilbert matrix (condition about 1.7e16): the solution
  // itself is lost, but the factors solve the system that was given, far
  // better than a product with an explicit inverse does.
  const int n = 12;
  const Matrix a = Hilbert(n);
  const std::vector<double> b = Times(a, std::vector<double>(n, 1.0));
  LuFactorization lu;
  ASSERT_EQ(lu.Factor(a, n, nullptr), LuFactorization::Outcome::kFactored);
  std::vector<double> x(n);
  lu.Solve(b.data(), x.data());
  const double byFactors = RelativeResidual(a, x, b);
  EXPECT_LT(byFactors, 1e-8);
  Matrix inverse = a;
  ASSERT_EQ(testing::InvertByRows(inverse, n), 0);
  const std::vector<double> byInverse = Times(inverse, b);
  std::cout << "Hilbert 12: relative residual " << byFactors << " by the factors, "
            << RelativeResidual(a, byInverse, b) << " by the inverse\n";
  EXPECT_LT(byFactors, RelativeResidual(a, byInverse, b));
}

TEST(LuFactorization, RefusesASingularMatrixEvenWhenRoundingLeavesAPivot) {
  const struct {
    const char* what;
    Matrix a;
  } cases[] = {
      {"zero matrix", {{0, 0}, {0, 0}}},
      {"a zero column", {{1, 0}, {2, 0}}},
      {"equal rows", {{1, 2, 3}, {1, 2, 3}, {4, 5, 7}}},
      // Rows in arithmetic progression: exactly singular, but rounding of
      // the tenths leaves a last pivot of about 1e-17 instead of 0.
      {"rows in progression", {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}}},
      {"not finite", {{1, 2}, {NAN, 1}}},
      {"infinite", {{INFINITY, 2}, {3, 1}}},
  };
  for (const auto& c : cases) {
    LuFactorization lu;
    const int n = static_cast<int>(c.a.size());
    EXPECT_EQ(lu.Factor(c.a, n, nullptr), LuFactorization::Outcome::kSingular) << c.what;
  }
  // Scale is not singularity: a matrix of tiny entries, one whose columns
  // differ by twenty orders of magnitude, and one whose rows do (an
  // equation multiplied through by 1e15) factor.
  const Matrix tiny = {{1e-200, 2e-200}, {3e-200, 1e-200}};
  const Matrix scaled = {{1e10, 2e-10}, {3e10, 1e-10}};
  const Matrix rows = {{1e15, 1e15}, {1, 2}};
  for (const Matrix& a : {tiny, scaled, rows}) {
    LuFactorization lu;
    EXPECT_EQ(lu.Factor(a, 2, nullptr), LuFactorization::Outcome::kFactored);
  }
}

TEST(LuFactorization, ScalingRowsOrColumnsChangesNeitherVerdictNorSolution) {
  // D1 A D2 y = D1 b has the solution y = D2^-1 x: the rows, or the
  // columns, of random systems scaled by powers of ten from 1e-150 to
  // 1e150 (or both, by up to 1e6) give the same solution to rounding, and
  // singular ones (scaled by powers of two, exactly, for a product rounded
  // otherwise in two equal rows would make them merely close) stay
  // singular.
  std::mt19937 random(67);
  std::uniform_real_distribution<double> entry(-1, 1);
  const struct {
    int rows;
    int columns;
  } scalings[] = {{150, 0}, {0, 150}, {6, 6}};
  for (const auto& scaling : scalings) {
    for (int trial = 0; trial < 200; ++trial) {
      const int n = 2 + trial % 9;
      Matrix a(n, std::vector<double>(n));
      for (auto& row : a) {
        for (double& e : row) e = entry(random);
      }
      const bool singular = trial % 4 == 3;
      if (singular) a[n - 1] = a[0];  // two equal rows
      std::vector<double> known(n);
      for (double& c : known) c = entry(random);
      const std::vector<double> b = Times(a, known);
      // Powers of two for a singular matrix cover about the same range.
      const double base = singular ? 2.0 : 10.0;
      const int times = singular ? 3 : 1;
      std::uniform_int_distribution<int> rowPower(-scaling.rows * times, scaling.rows * times);
      std::uniform_int_distribution<int> columnPower(-scaling.columns * times,
                                                     scaling.columns * times);
      std::vector<double> rowFactor(n), columnFactor(n);
      for (int i = 0; i < n; ++i) rowFactor[i] = std::pow(base, rowPower(random));
      for (int j = 0; j < n; ++j) columnFactor[j] = std::pow(base, columnPower(random));
      Matrix scaled = a;
      std::vector<double> scaledB = b;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) scaled[i][j] = a[i][j] * rowFactor[i] * columnFactor[j];
        scaledB[i] = b[i] * rowFactor[i];
      }
      const std::string context = "rows " + std::to_string(scaling.rows) + ", columns " +
                                  std::to_string(scaling.columns) + ", trial " +
                                  std::to_string(trial);
      LuFactorization plain;
      LuFactorization other;
      const auto verdict = plain.Factor(a, n, nullptr);
      ASSERT_EQ(other.Factor(scaled, n, nullptr), verdict) << context;
      ASSERT_EQ(verdict, singular ? LuFactorization::Outcome::kSingular
                                  : LuFactorization::Outcome::kFactored)
          << context;
      if (singular) continue;
      std::vector<double> x(n), y(n);
      plain.Solve(b.data(), x.data());
      other.Solve(scaledB.data(), y.data());
      for (int j = 0; j < n; ++j) {
        EXPECT_NEAR(y[j] * columnFactor[j], x[j], 1e-9 * std::fabs(x[j]) + 1e-12) << context;
      }
    }
  }
}

TEST(LuFactorization, StopsWhenCancelled) {
  const Matrix a = Hilbert(6);
  int asked = 0;
  LuFactorization lu;
  EXPECT_EQ(lu.Factor(a, 6, [&] { return ++asked == 3; }), LuFactorization::Outcome::kCancelled);
  EXPECT_EQ(asked, 3);
}

// By the factors, the engine's Newton solver; not, a test-only copy that
// steps by the Jacobian's explicit inverse. Without `damped`, the walk ends
// without the damped attempt.
class SwitchableSet : public testing::VariantSet {
 public:
  explicit SwitchableSet(bool factors, bool damped = false, bool firstRunsOut = false)
      : VariantSet(
            {.inverseSteps = !factors, .dampedAttempt = damped, .firstRunsOut = firstRunsOut}) {}
};

struct Answer {
  testing::Outcome outcome;
  std::vector<std::string> names;
  std::vector<double> values;  // every variable's number, NaN for none
};

Answer SolveWith(bool factors, const std::string& source, const std::string& inputs,
                 int32_t maxIterations, int32_t maxToRemove) {
  SwitchableSet set(factors);
  set.SetDefaults();
  set.settings().maxIterations = maxIterations;
  set.settings().maxToRemove = maxToRemove;
  Answer answer;
  answer.outcome = testing::SolveDocument(set, source, inputs);
  for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
    const Value& value = *set.variables()->variables[i]->value;
    answer.names.push_back(set.variables()->variables[i]->name);
    answer.values.push_back(value.HasNumberValue(true) ? value.numberval : NAN);
  }
  return answer;
}

// At the answer's values, for each equation "left = right" of `source`
// (the lines before the last, which defines y), |left - right| and the
// larger of |left| and |right|, each side evaluated forward by a
// propagation of its own; empty where a side has no number there.
struct Residual {
  double difference;
  double size;
};
std::vector<Residual> Residuals(const std::string& source, const Answer& answer) {
  std::string text;
  int count = 0;
  for (size_t start = 0; start < source.size();) {
    size_t end = source.find('\r', start);
    if (end == std::string::npos) end = source.size();
    const std::string line = source.substr(start, end - start);
    start = end + 1;
    const size_t equals = line.find(" = ");
    if (equals == std::string::npos || line.rfind("y = ", 0) == 0) continue;
    ++count;
    text += "l" + std::to_string(count) + " = " + line.substr(0, equals) + "\r";
    text += "m" + std::to_string(count) + " = " + line.substr(equals + 3) + "\r";
  }
  EquationSet set;
  set.SetDefaults();
  set.Parse(text);
  set.ResetErrors();
  set.ResetTriggers();
  for (size_t i = 0; i < answer.names.size(); ++i) {
    const ValuePtr value = set.variables()->Lookup(answer.names[i]);
    if (value && std::isfinite(answer.values[i])) value->SetNumberInput(answer.values[i]);
  }
  set.Solve(true);
  std::vector<Residual> residuals;
  for (int k = 1; k <= count; ++k) {
    const ValuePtr left = set.variables()->Lookup("l" + std::to_string(k));
    const ValuePtr right = set.variables()->Lookup("m" + std::to_string(k));
    if (!left->HasNumberValue(true) || !right->HasNumberValue(true)) return {};
    residuals.push_back({std::fabs(left->numberval - right->numberval),
                         std::max(std::fabs(left->numberval), std::fabs(right->numberval))});
  }
  return residuals;
}

// Two answers agree when every value does to 1e-12 of its own size, or of
// the answer's largest value for a value that is zero to rounding.
bool Agree(const Answer& a, const Answer& b) {
  if (a.values.size() != b.values.size()) return false;
  double largest = 0;
  for (const double v : a.values) {
    if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  }
  for (size_t i = 0; i < a.values.size(); ++i) {
    const double u = a.values[i];
    const double v = b.values[i];
    if (std::isnan(u) || std::isnan(v)) {
      if (std::isnan(u) != std::isnan(v)) return false;
      continue;
    }
    const double size = std::max({std::fabs(u), std::fabs(v), 1e-4 * largest});
    if (!(u == v || std::fabs(u - v) <= 1e-12 * size)) return false;
  }
  return true;
}

// The second answer's residuals are worse when one of them is larger than
// the first's by more than rounding of its equation's sides, or of the
// answer's largest value where a side is a sum that cancels to about 0.
bool Worse(const std::vector<Residual>& before, const std::vector<Residual>& after, double largest,
           std::string& why) {
  if (before.size() != after.size()) {
    why = "residuals missing";
    return true;
  }
  for (size_t k = 0; k < after.size(); ++k) {
    const double rounding =
        16 * std::numeric_limits<double>::epsilon() * std::max(after[k].size, largest);
    if (after[k].difference > before[k].difference + rounding) {
      why = "equation " + std::to_string(k + 1) + ": " + Str(before[k].difference) + " -> " +
            Str(after[k].difference);
      return true;
    }
  }
  return false;
}

struct Case {
  std::string source;
  std::string inputs;
  int32_t maxIterations;
  int32_t maxToRemove;
};

// What the two ways of solving gave over `cases`.
struct Comparison {
  int solved = 0;
  std::vector<std::string> changedStatus;
  std::vector<std::string> differ;
  std::vector<std::string> worse;
};

Comparison Compare(const std::vector<Case>& cases) {
  Comparison comparison;
  for (const Case& c : cases) {
    const Answer byInverse = SolveWith(false, c.source, c.inputs, c.maxIterations, c.maxToRemove);
    const Answer byFactors = SolveWith(true, c.source, c.inputs, c.maxIterations, c.maxToRemove);
    const std::string context = c.source + " | " + c.inputs;
    if (byInverse.outcome.solver != byFactors.outcome.solver) {
      comparison.changedStatus.push_back("\"" + byInverse.outcome.solver + "\" -> \"" +
                                         byFactors.outcome.solver + "\": " + context);
      continue;
    }
    if (byInverse.outcome.solver != "Solved") continue;
    ++comparison.solved;
    if (!Agree(byInverse, byFactors)) {
      std::string values;
      for (size_t i = 0; i < byInverse.values.size(); ++i) {
        values += " " + byInverse.names[i] + " " + Str(byInverse.values[i]) + " -> " +
                  Str(byFactors.values[i]) + ";";
      }
      comparison.differ.push_back(context + " |" + values);
    }
    double largest = 0;
    for (const double v : byFactors.values) {
      if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    }
    std::string why;
    if (Worse(Residuals(c.source, byInverse), Residuals(c.source, byFactors), largest, why)) {
      comparison.worse.push_back(why + ": " + context);
    }
  }
  return comparison;
}

void Print(const char* corpus, size_t count, const Comparison& comparison) {
  std::cout << corpus << ": " << count << " cases, " << comparison.solved << " solved both ways, "
            << comparison.changedStatus.size() << " changed status, " << comparison.differ.size()
            << " differ, " << comparison.worse.size() << " worse\n";
  for (const std::string& line : comparison.changedStatus) std::cout << "  status " << line << "\n";
  for (const std::string& line : comparison.differ) std::cout << "  values " << line << "\n";
  for (const std::string& line : comparison.worse) std::cout << "  worse " << line << "\n";
}

// The replay tests' random systems.
void AddRandomSystems(std::vector<Case>& cases) {
  std::mt19937 random(2718);
  for (int system = 0; system < 2500; ++system) {
    const testing::RandomSystem generated = testing::MakeRandomSystem(random);
    cases.push_back(
        {generated.source, generated.inputs, generated.maxIterations, generated.maxToRemove});
  }
}

// Broyden systems of 2 to 8 unknowns from starts spread over [-3, 3], far
// from the roots; the retry depth of case t is maxToRemove(t).
template <typename Depth>
void AddSpreadBroydenSystems(std::vector<Case>& cases, std::mt19937& random, Depth maxToRemove) {
  std::uniform_real_distribution<double> spread(-3, 3);
  for (int trial = 0; trial < 150; ++trial) {
    const int n = 2 + trial % 7;
    std::string inputs;
    for (int i = 1; i <= n; ++i)
      inputs += "x" + std::to_string(i) + "?" + Str(spread(random)) + "; ";
    cases.push_back({testing::Broyden(n) + "y = x1", inputs, 50, maxToRemove(trial)});
  }
}

// The replay tests' random systems, and Broyden systems from the standard
// start, in kFactorShards tests (see Shards.h).
constexpr int kFactorShards = 4;

class FactorsAndInverse : public ::testing::TestWithParam<int> {};

TEST_P(FactorsAndInverse, GiveTheSameAnswers) {
  // Every status agrees, no answer is worse. (The factors scale their rows,
  // so their rounding is not the inverse's: from a start where Newton's
  // path is chaotic, a few sets reach another root, or a root at 0 one way
  // and its neighbour the other; each is a root.)
  std::vector<Case> cases;
  AddRandomSystems(cases);
  for (int n = 2; n <= 40; ++n) {
    std::string inputs;
    for (int i = 1; i <= n; ++i) inputs += "x" + std::to_string(i) + "?-1; ";
    cases.push_back({testing::Broyden(n) + "y = x1", inputs, 50, 1});
  }
  cases = testing::Shard(cases, GetParam(), kFactorShards);
  const Comparison comparison = Compare(cases);
  Print("random systems and Broyden from -1", cases.size(), comparison);
  EXPECT_GT(comparison.solved, 400 / kFactorShards);
  EXPECT_TRUE(comparison.changedStatus.empty());
  EXPECT_LT(comparison.differ.size(), static_cast<size_t>(comparison.solved) / 100.0);
  EXPECT_TRUE(comparison.worse.empty());
}

INSTANTIATE_TEST_SUITE_P(Shards, FactorsAndInverse, ::testing::Range(0, kFactorShards));

TEST(NewtonStep, FarStartsAreListed) {
  // From starts spread far from the roots Newton's path is chaotic: a
  // difference in the last bit of one step can lead it to another root or
  // none. The changes are listed; every answer still is a root.
  std::vector<Case> cases;
  std::mt19937 random(18);
  AddSpreadBroydenSystems(cases, random, [](int) { return 0; });
  const Comparison comparison = Compare(cases);
  Print("Broyden from spread starts", cases.size(), comparison);
  EXPECT_TRUE(comparison.worse.empty());
}

std::vector<Case> RandomAndBroydenCases() {
  std::vector<Case> cases;
  AddRandomSystems(cases);
  // (The spread starts continue the random systems' sequence of numbers.)
  std::mt19937 random(2718);
  for (int system = 0; system < 2500; ++system) testing::MakeRandomSystem(random);
  AddSpreadBroydenSystems(cases, random, [](int trial) { return trial % 2; });
  return cases;
}

// Every variable's number of a solved set (NaN for none).
Answer AnswerOf(const EquationSet& set, const testing::Outcome& outcome) {
  Answer answer;
  answer.outcome = outcome;
  for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
    const Value& value = *set.variables()->variables[i]->value;
    answer.names.push_back(set.variables()->variables[i]->name);
    answer.values.push_back(value.HasNumberValue(true) ? value.numberval : NAN);
  }
  return answer;
}

// Whether each equation's sides, evaluated forward at the answer, agree to
// rounding.
bool AtARoot(const std::string& source, const Answer& answer) {
  double largest = 0;
  for (const double v : answer.values) {
    if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  }
  const std::vector<Residual> residuals = Residuals(source, answer);
  if (residuals.empty()) return false;
  for (const Residual& r : residuals) {
    if (!(r.difference <= 64 * std::numeric_limits<double>::epsilon() * std::max(r.size, largest)))
      return false;
  }
  return true;
}

// The random and Broyden cases in this many tests (see Shards.h); in each
// of them the old order solves sets the first attempt does not.
constexpr int kDampedShards = 6;

// A case solved by the variant given, with at most `maxToRemove` guesses
// left out; `state` gets the set's state afterwards.
Answer SolveCase(const Case& c, const testing::SolverVariant& variant, int32_t maxToRemove,
                 std::vector<std::string>& state, bool residuals = true) {
  testing::VariantSet set(variant);
  set.SetDefaults();
  set.settings().maxIterations = c.maxIterations;
  set.settings().maxToRemove = maxToRemove;
  const testing::Outcome outcome = testing::SolveDocument(set, c.source, c.inputs);
  state = testing::StateOf(set, residuals);
  return AnswerOf(set, outcome);
}

// Prints how an answer that changed changed.
void ListChanged(const char* what, const std::string& context, const Answer& before,
                 const Answer& after) {
  std::string values;
  for (size_t i = 0; i < before.values.size(); ++i) {
    values +=
        " " + before.names[i] + " " + Str(before.values[i]) + " -> " + Str(after.values[i]) + ";";
  }
  std::cout << "  " << what << ": " << context << " |" << values << "\n";
}

class DampedAttemptOnCases : public ::testing::TestWithParam<int> {};

TEST_P(DampedAttemptOnCases, BeforeTheWalkLosesNoSetAndSolvesOnlyAtRoots) {
  // The damped attempt now comes right after the first one, before any
  // guess is left out; before, it came after the whole walk. A set the
  // first attempt solves ends bit for bit as it did. Every set solved the
  // old way is solved, and every answer that changed, or is new, is a root:
  // each equation's sides, evaluated forward at it, agree to rounding.
  // (The first attempt runs all its iterations here, as it did then.)
  int firstAttempt = 0;
  int before = 0;
  int changed = 0;
  int gained = 0;
  for (const Case& c : testing::Shard(RandomAndBroydenCases(), GetParam(), kDampedShards)) {
    std::vector<std::string> first, old, now;
    const Answer alone = SolveCase(c, {.dampedAttempt = false}, 0, first);
    const Answer oldOrder = SolveCase(c, {.dampedAfterTheWalk = true}, c.maxToRemove, old);
    const Answer newOrder = SolveCase(c, {.firstRunsOut = true}, c.maxToRemove, now);
    const std::string context = c.source + " | " + c.inputs;
    if (alone.outcome.solver == "Solved") {
      ++firstAttempt;
      EXPECT_EQ(now, first) << context;
      EXPECT_EQ(old, first) << context;
      continue;
    }
    if (oldOrder.outcome.solver == "Solved") {
      ++before;
      EXPECT_EQ(newOrder.outcome.solver, "Solved") << context;
    }
    if (newOrder.outcome.solver != "Solved") continue;
    if (oldOrder.outcome.solver != "Solved") {
      ++gained;
    } else if (Agree(oldOrder, newOrder)) {
      continue;
    } else {
      ++changed;
      ListChanged("another root", context, oldOrder, newOrder);
    }
    EXPECT_TRUE(AtARoot(c.source, newOrder)) << context;
  }
  std::cout << firstAttempt << " solved by the first attempt alike, " << before
            << " more solved by the old order, " << changed << " of them at another root, "
            << gained << " solved now only\n";
  EXPECT_GT(before, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, DampedAttemptOnCases, ::testing::Range(0, kDampedShards));

class GivingUpOnCases : public ::testing::TestWithParam<int> {};

TEST_P(GivingUpOnCases, LosesNoSetAndSolvesOnlyAtRoots) {
  // The first attempt now gives up once its residuals stop falling, and the
  // damped attempt takes over from the guesses; before, it ran all its
  // iterations. Every set solved before is solved, every answer that
  // changed, or is new, is a root (each equation's sides, evaluated forward
  // at it, agree to rounding), and the sets where it changed are listed. A
  // set that fails either way shows what it showed (its numbers left
  // undetermined aside, which nothing shows).
  int same = 0;
  int changed = 0;
  int gained = 0;
  for (const Case& c : testing::Shard(RandomAndBroydenCases(), GetParam(), kDampedShards)) {
    std::vector<std::string> old, now;
    const Answer before = SolveCase(c, {.firstRunsOut = true}, c.maxToRemove, old, false);
    const Answer after = SolveCase(c, {}, c.maxToRemove, now, false);
    const std::string context = c.source + " | " + c.inputs;
    if (now == old) {
      ++same;
      continue;
    }
    if (before.outcome.solver == "Solved") {
      EXPECT_EQ(after.outcome.solver, "Solved") << context;
    }
    if (after.outcome.solver != "Solved") {
      ADD_FAILURE() << "shows otherwise: " << context;
      continue;
    }
    if (before.outcome.solver != "Solved") {
      ++gained;
    } else {
      ++changed;
      ListChanged(Agree(before, after) ? "the same root" : "another root", context, before, after);
    }
    EXPECT_TRUE(AtARoot(c.source, after)) << context;
  }
  std::cout << same << " sets end as they did, " << changed << " solved both ways end otherwise, "
            << gained << " solved now only\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, GivingUpOnCases, ::testing::Range(0, kDampedShards));

TEST(GivingUp, TheFirstAttemptRunsOnWhereTheDampedOneFails) {
  // Variably dimensioned (x_i - 1 + i s (1 + 2 s^2) = 0, s = sum j (x_j - 1),
  // root x = 1): plain Newton wanders from the start x_j = 1 - j/10, and
  // the damped attempt solves it after the first gives up. A set only the
  // full first attempt can end as it does (the damped one fails on it) ends
  // as it did, its progress reported in the same steps.
  struct Run {
    std::string result;
    uint64_t jacobians;
    std::vector<std::pair<long long, long long>> progress;
    std::vector<std::string> state;
  };
  auto run = [](const std::string& source, const std::string& inputs, bool firstRunsOut) {
    testing::ProgressScope reports;
    testing::VariantSet set({.firstRunsOut = firstRunsOut});
    set.SetDefaults();
    set.settings().maxToRemove = 1;
    Run r;
    r.result = testing::SolveDocument(set, source, inputs).solver;
    r.jacobians = set.JacobiansBuilt();
    r.progress = reports.reports;
    r.state = testing::StateOf(set, false);
    return r;
  };
  std::string source;
  std::string inputs;
  std::string sum = "(";
  for (int j = 1; j <= 10; ++j)
    sum += (j > 1 ? " + " : "") + std::to_string(j) + "*(x" + std::to_string(j) + " - 1)";
  sum += ")";
  for (int i = 1; i <= 10; ++i) {
    const std::string x = "x" + std::to_string(i);
    source += x + " - 1 + " + std::to_string(i) + "*" + sum + "*(1 + 2*" + sum + "^2) = 0\r";
    inputs += x + "?" + Str(1 - i / 10.0) + "; ";
  }
  const Run wandering = run(source, inputs, true);
  const Run givingUp = run(source, inputs, false);
  ASSERT_EQ(wandering.result, "Solved");
  ASSERT_EQ(givingUp.result, "Solved");
  EXPECT_GE(wandering.jacobians, 50u);
  EXPECT_LT(givingUp.jacobians, 30u);

  // The damped attempt cannot solve this one (the divisor vanishes at the
  // root): plain Newton from 2 runs out, as it did.
  const std::string pole = "((10*2)/(-(x1)))/(0.001 + (x1)) = (a)\ry = a\r";
  const Run before = run(pole, "a=4.5; x1?2; ", true);
  const Run now = run(pole, "a=4.5; x1?2; ", false);
  EXPECT_NE(now.result, "Solved");
  EXPECT_EQ(now.result, before.result);
  EXPECT_EQ(now.state, before.state);
  EXPECT_EQ(now.progress, before.progress);
  // (It did give up, and ran again after the damped attempt.)
  EXPECT_GT(now.jacobians, before.jacobians);
}

TEST(DampedAttempt, ReportsItsProgressAndStopsWhenCancelled) {
  // Broyden's system of two from a start plain Newton cannot solve it
  // from: only the damped attempt solves it. (The first attempt runs all
  // its iterations, so that the damped one's polls come after the plain
  // attempt's alone.)
  const std::string source = testing::Broyden(2);
  const std::string inputs = "x1?-2.543935391; x2?-0.4042470676";
  auto polled = [&](bool damped, int cancelAt, std::string& result,
                    std::vector<std::pair<long long, long long>>* progress = nullptr) {
    int polls = 0;
    testing::CancelScope cancel(
        [&] { return ++polls == cancelAt || (cancelAt && polls > cancelAt); });
    testing::ProgressScope reports;
    SwitchableSet set(true, damped, true);
    set.SetDefaults();
    set.settings().maxToRemove = 0;
    result = testing::SolveDocument(set, source, inputs).solver;
    if (progress) *progress = reports.reports;
    if (cancelAt) {
      for (const char* name : {"x1", "x2"}) {
        EXPECT_FALSE(set.variables()->Lookup(name)->HasNumberValue(true))
            << name << " " << cancelAt;
      }
    }
    return polls;
  };
  std::string result;
  const int plain = polled(false, 0, result);
  EXPECT_NE(result, "Solved");
  std::vector<std::pair<long long, long long>> progress;
  const int all = polled(true, 0, result, &progress);
  ASSERT_EQ(result, "Solved");
  // The first attempt and the damped one, reported as each ends.
  const std::vector<std::pair<long long, long long>> expected = {{0, 2}, {1, 2}, {2, 2}};
  EXPECT_EQ(progress, expected);
  ASSERT_GT(all, plain + 3);
  for (const int at : {plain + 1, plain + 2, (plain + all) / 2, all - 1}) {
    const int polls = polled(true, at, result);
    EXPECT_EQ(result, "User Cancelled") << at;
    EXPECT_EQ(polls, at) << "polled on after the cancel";
  }
}

// Skipping, the engine's retry walk; not, a test-only copy that tries each
// set of guesses left out again.
class RetrySwitchSet : public testing::VariantSet {
 public:
  explicit RetrySwitchSet(bool skip) : VariantSet({.skipFailedRetries = skip}) {}
};

// Solves the case with the repeats skipped and with each tried again, and
// expects every result, every value and node (but the scratch residual
// readings of the attempts no longer made), and every progress report
// alike; answers whether skipping saved polls of the cancel query.
bool ExpectSameWalk(const Case& c) {
  std::vector<std::string> states[2];
  std::vector<std::pair<long long, long long>> progress[2];
  int polls[2] = {0, 0};
  for (const bool skip : {false, true}) {
    testing::ProgressScope reports;
    testing::CancelScope cancel([&] {
      ++polls[skip];
      return false;
    });
    RetrySwitchSet set(skip);
    set.SetDefaults();
    set.settings().maxIterations = c.maxIterations;
    set.settings().maxToRemove = c.maxToRemove;
    const testing::Outcome outcome = testing::SolveDocument(set, c.source, c.inputs);
    states[skip] = testing::StateOf(set, false);
    states[skip].push_back(outcome.solver + "|" + outcome.messages);
    progress[skip] = reports.reports;
  }
  const std::string context = c.source + " | " + c.inputs;
  EXPECT_EQ(states[1], states[0]) << context;
  EXPECT_EQ(progress[1], progress[0]) << context;
  return polls[1] < polls[0];
}

// The walk leaves out the same set of guesses once for every order of its
// members; trying a failed set again gives the same failure. With the
// repeats skipped everything is as with each tried again (ExpectSameWalk):
// on the random and Broyden cases, each with a retry depth of 0 to 3, in
// kRetryShards tests (see Shards.h) ...
constexpr int kRetryShards = 6;

class RetryWalkOnCases : public ::testing::TestWithParam<int> {};

TEST_P(RetryWalkOnCases, SkippingSetsThatFailedChangesNothing) {
  std::vector<Case> cases = RandomAndBroydenCases();
  std::mt19937 random(7);
  for (Case& c : cases) c.maxToRemove = static_cast<int32_t>(random() % 4);
  for (const Case& c : testing::Shard(cases, GetParam(), kRetryShards)) ExpectSameWalk(c);
}

INSTANTIATE_TEST_SUITE_P(Shards, RetryWalkOnCases, ::testing::Range(0, kRetryShards));

// ... and on sets that fail whichever guesses are left out, and a guess too
// many that only a retry can drop, where skipping saves attempts.
TEST(RetryWalk, SkippingSetsThatFailedChangesNothing) {
  std::vector<Case> cases;
  for (int n = 2; n <= 5; ++n) {
    std::string source;
    std::string inputs;
    for (int i = 1; i <= n; ++i) {
      source += "x" + std::to_string(i) + "*x" + std::to_string(i) + " = -1\r";
      inputs += "x" + std::to_string(i) + "?2; ";
    }
    cases.push_back({source, inputs, 50, 3});
  }
  cases.push_back({"x*x + x = 6\ry = 2*x\rz = q + 1", "x?1; z?1; y?3", 50, 3});
  int skipped = 0;
  for (const Case& c : cases) skipped += ExpectSameWalk(c);
  EXPECT_GT(skipped, 0);
}

}  // namespace
}  // namespace tamrix

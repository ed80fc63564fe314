// The propagation driver leaves out visits that could fire nothing: nodes
// that fired nothing before with none of their values written since, and
// passes over lines whose nodes have all fired. These tests run the plain
// driver loop (every group pass, every node) beside it on a twin set and
// compare everything the passes leave behind, the order of the writes
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "EngineTestSupport.h"

namespace tamrix {
namespace {

// The driver's scheduling steps, for the plain loop.
class PlainSet : public EquationSet {
 public:
  using EquationSet::NextEvaluation;
  using EquationSet::VisitNode;
  using EquationSet::Waiting;
};

// The driver loop with nothing left out: every group pass, every node; the
// integral and derivative calls wait until the passes settle and are then
// evaluated one at a time, as the driver does it.
std::string PlainSolve(PlainSet& set, bool numeric) {
  std::string result = "Solved";
  std::vector<PlainSet::Waiting> waiting;
  auto contradiction = [&](int32_t line) {
    set.overDetermined = true;
    set.eqerrors[line - 1] = "Overdetermined";
    result = "Equations are overdetermined";
  };
  while (true) {
    bool anyProgress = true;
    while (anyProgress) {
      anyProgress = false;
      int32_t start = 0;
      while (start < set.noperations) {
        const int32_t line = set.oplineno[start];
        int32_t end = start + 1;
        while (end < set.noperations && set.oplineno[end] == line) ++end;
        bool progress = true;
        while (progress) {
          progress = false;
          for (int32_t i = start; i < end; ++i) {
            Operator& node = *set.operations[i];
            if (node.triggered) continue;
            node.tolerance = set.constraintTolerance;
            const bool waits = set.VisitNode(node, numeric, true);
            const bool listed =
                std::any_of(waiting.begin(), waiting.end(),
                            [i](const PlainSet::Waiting& entry) { return entry.index == i; });
            if (waits && !listed) waiting.push_back({i, 0});
            if (node.overdetermined) {
              contradiction(line);
              break;
            }
            if (node.triggered) {
              progress = true;
              anyProgress = true;
            }
          }
        }
        start = end;
      }
    }
    const int32_t chosen = set.NextEvaluation(waiting, numeric);
    if (chosen < 0) break;
    Operator& node = *set.operations[chosen];
    const bool inputsKnown = node.BodyInputsKnown(numeric);
    node.tolerance = set.constraintTolerance;
    set.VisitNode(node, numeric, false);
    if (node.overdetermined) contradiction(set.oplineno[chosen]);
    if (!node.triggered) {
      for (auto& entry : waiting) {
        if (entry.index == chosen) entry.answered = inputsKnown ? 2 : 1;
      }
    }
  }
  return result;
}

// What a set holds after a pass: every value its nodes and variables refer
// to, in a fixed order, with the rank of its last write among them.
struct Snapshot {
  std::vector<std::string> texts;
  std::vector<size_t> writeRank;
  std::vector<int> flags;
  std::vector<std::string> lines;
  bool overDetermined = false;
};

Snapshot Take(const EquationSet& set) {
  Snapshot snapshot;
  std::vector<const Value*> values;
  for (int32_t i = 0; i < set.noperations; ++i) {
    const Operator& node = *set.operations[i];
    for (size_t j = 0; j < node.values.size(); ++j) values.push_back(node.values[j].get());
    values.push_back(node.errorValue.get());
    snapshot.flags.push_back(node.triggered * 2 + node.overdetermined);
  }
  for (int32_t i = 0; i < set.variables->nvariables; ++i) {
    values.push_back(set.variables->variables[i]->value.get());
  }
  std::vector<uint64_t> stamps;
  for (const Value* value : values) {
    if (!value) {
      snapshot.texts.push_back("-");
      stamps.push_back(0);
      continue;
    }
    uint64_t bits = 0;
    std::memcpy(&bits, &value->numberval, sizeof bits);
    snapshot.texts.push_back(value->type + "|" + value->tag + "|" + value->error + "|" +
                             value->stringval + "|" + std::to_string(bits));
    stamps.push_back(value->WriteStamp());
  }
  // Values shared by several slots appear several times with one stamp;
  // equal stamps get equal ranks.
  std::vector<uint64_t> order = stamps;
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  for (uint64_t stamp : stamps) {
    snapshot.writeRank.push_back(
        static_cast<size_t>(std::lower_bound(order.begin(), order.end(), stamp) - order.begin()));
  }
  snapshot.lines = set.eqerrors;
  snapshot.overDetermined = set.overDetermined;
  return snapshot;
}

struct Document {
  const char* source;
  const char* inputs;
};

// Chains in and against line order, lines that wait on later lines, lines
// overdetermined in the middle of a pass, calls, failures, integrals
// (which run nested passes on the same set) and a derivative.
const Document kDocuments[] = {
    {"x1 = x0 + 1\rx2 = x1 + 1\rx3 = x2 + 1\rx4 = x3 + 1", "x0=1"},
    {"x4 = x3 + 1\rx3 = x2 + 1\rx2 = x1 + 1\rx1 = x0 + 1", "x0=1"},
    {"y = a + b*c - d/e\ra = 2*f\rf = g^2\rg = 3\rb = 1\rc = e - 1\re = 4\rd = 8", ""},
    {"a + b = 3\rb = 2\ra - c = 1\rc = 5\rd = a*c", ""},
    {"y = sin(x) + cos(x)*exp(x) - ln(x) + sqrt(x) + atan(x, 2)\rx = 0.5\rz = log(y)", ""},
    {"p = q/r\rr = 0\rq = 1\rs = t*u\rt = 0\ru = s + 1", ""},
    {"y = unknown(x)\rx = 1\rw = y + 1", ""},
    {"y = integral(x*x + a, x, 0, 1)\ra = 2\rb = y*2", ""},
    {"z = integral(integral(x*t, t, 0, 1) + k, x, 0, 2)\rk = 1\rw = z - 1", ""},
    {"x2 = x1 + 1\rz = integral(integral(x*t*u, t, 0, 1), x, 0, 2)\rx1 = x0 + 1", "x0=1"},
    {"x2 = x1 + 1\rz = integral(x*u, x, 0, 2)\rx1 = x0 + 1", "x0=1"},
    {"d = derivative(x^3, x, p)\rp = 2\re = d/4", ""},
    {"x2 = x1 + x0\rx3 = x2 + x1\rx4 = x3 + x2\rx5 = x4 + x3", "x0=1; x1=1; x5=8"},
    {"x2 = x1 + x0\rx3 = x2 + x1\rx4 = x3 + x2\rx5 = x4 + x3", "x3=3; x5=8"},
    {"(3 - 2*x1)*x1 - 2*x2 + 1 = 0\r(3 - 2*x2)*x2 - x1 - 2*x3 + 1 = 0\r(3 - 2*x3)*x3 - x2 + 1 = 0",
     "x1=-0.5; x2=-0.6; x3=-0.4"},
};

class PropagationOrder : public ::testing::TestWithParam<bool> {};

TEST_P(PropagationOrder, DriverMatchesThePlainLoop) {
  const bool numeric = GetParam();
  for (const Document& document : kDocuments) {
    EquationSet driven;
    PlainSet plain;
    for (EquationSet* set :
         {static_cast<EquationSet*>(&driven), static_cast<EquationSet*>(&plain)}) {
      set->SetDefaults();
      set->Parse(document.source);
      set->ResetErrors();
      set->ResetTriggers();
      testing::ApplyInputs(*set, document.inputs);
    }
    const std::string context = std::string(document.source) + " | " + document.inputs;
    const std::string drivenResult = driven.Solve(numeric);
    const std::string plainResult = PlainSolve(plain, numeric);
    EXPECT_EQ(drivenResult, plainResult) << context;
    const Snapshot a = Take(driven);
    const Snapshot b = Take(plain);
    EXPECT_EQ(a.texts, b.texts) << context;
    EXPECT_EQ(a.writeRank, b.writeRank) << context;
    EXPECT_EQ(a.flags, b.flags) << context;
    EXPECT_EQ(a.lines, b.lines) << context;
    EXPECT_EQ(a.overDetermined, b.overDetermined) << context;

    // A second pass on the same state, as the solvers make after trial
    // inputs, fires nothing that the first one left unfired.
    EXPECT_EQ(driven.Solve(numeric), PlainSolve(plain, numeric)) << context;
    EXPECT_EQ(Take(driven).texts, Take(plain).texts) << context;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PropagationOrder, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "Numeric" : "Structural";
                         });

}  // namespace
}  // namespace tamrix

// The propagation driver leaves out visits that could fire nothing: nodes
// that fired nothing before with none of their values written since, and
// passes over lines whose nodes have all fired. These tests run the plain
// driver loop (every group pass, every node) beside it on a twin set and
// compare everything the passes leave behind, the order of the writes
// included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"

namespace tamrix {
namespace {

// The driver's scheduling steps, for the plain loop.
class PlainSet : public EquationSet {
 public:
  using Waiting = Propagation::Waiting;
  using EquationSet::Solving;
  // Solve on `node`; with `hold`, an integral or derivative call ready to be
  // evaluated is not evaluated but answers true (it waits for the passes to
  // settle).
  bool VisitNode(Operator& node, bool numeric, bool hold) {
    PassContext& pass = Solving().Pass();
    const bool held = pass.holdEvaluations;
    pass.holdEvaluations = hold;
    node.Solve(numeric, Solving());
    pass.holdEvaluations = held;
    return node.TakeDeferred();
  }
  // Which waiting call to evaluate once the passes have settled.
  int32_t NextEvaluation(const std::vector<Waiting>& waiting, bool numeric) {
    return Propagation::NextEvaluation(Solving(), waiting, numeric);
  }
};

// The driver loop with nothing left out: every group pass, every node; the
// integral and derivative calls wait until the passes settle and are then
// evaluated one at a time, as the driver does it.
std::string PlainSolve(PlainSet& set, bool numeric) {
  std::string result = "Solved";
  std::vector<PlainSet::Waiting> waiting;
  auto contradiction = [&](int32_t line) {
    set.Solving().overDetermined = true;
    set.Solving().nodes.eqerrors[line - 1] = "Overdetermined";
    result = "Equations are overdetermined";
  };
  while (true) {
    bool anyProgress = true;
    while (anyProgress) {
      anyProgress = false;
      int32_t start = 0;
      while (start < set.noperations()) {
        const int32_t line = set.oplineno()[start];
        int32_t end = start + 1;
        while (end < set.noperations() && set.oplineno()[end] == line) ++end;
        bool progress = true;
        while (progress) {
          progress = false;
          for (int32_t i = start; i < end; ++i) {
            Operator& node = *set.operations()[i];
            if (node.triggered) continue;
            node.tolerance = set.settings().constraintTolerance;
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
    Operator& node = *set.operations()[chosen];
    const bool inputsKnown = node.BodyInputsKnown(numeric);
    node.tolerance = set.settings().constraintTolerance;
    set.VisitNode(node, numeric, false);
    if (node.overdetermined) contradiction(set.oplineno()[chosen]);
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
  for (int32_t i = 0; i < set.noperations(); ++i) {
    const Operator& node = *set.operations()[i];
    for (size_t j = 0; j < node.values.size(); ++j) values.push_back(node.values[j].get());
    values.push_back(node.errorValue.get());
    snapshot.flags.push_back(node.triggered * 2 + node.overdetermined);
  }
  for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
    values.push_back(set.variables()->variables[i]->value.get());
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
  snapshot.lines = set.eqerrors();
  snapshot.overDetermined = set.overDetermined();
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

// Runs one document through the driver and through the plain pass loop
// and compares what each leaves.
void ExpectDriverMatchesThePlainLoop(const Document& document, bool numeric) {
  EquationSet driven;
  PlainSet plain;
  for (EquationSet* set : {static_cast<EquationSet*>(&driven), static_cast<EquationSet*>(&plain)}) {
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

TEST_P(PropagationOrder, DriverMatchesThePlainLoop) {
  for (const Document& document : kDocuments) ExpectDriverMatchesThePlainLoop(document, GetParam());
}

// x_n = x_(n-1) + 1 for n = 1 .. lines, last line first: every line needs
// the line written after it, so each pass computes one line.
std::string ReversedChain(int lines) {
  std::string text;
  for (int k = lines; k >= 1; --k) {
    text += "x" + std::to_string(k) + " = x" + std::to_string(k - 1) + " + 1\r";
  }
  return text;
}

// Lines written against their solving order, with integrals and
// derivatives among them (each evaluated once its body's inputs are known,
// its value then going on up the chain), lines that are contradicted on the
// way, calls the rules cannot evaluate (which write on every visit), and
// lines that share names with many others.
const std::vector<Document>& ReversedDocuments() {
  static const std::vector<Document> documents = [] {
    static const std::string chain = ReversedChain(40);
    static const std::string withIntegrals =
        "y4 = y3 + 1\ry3 = integral(y2*x, x, 0, 1)\ry2 = y1*2\r"
        "y1 = integral(integral(x*t + y0, t, 0, 1), x, 0, 2)\ry0 = 1";
    static const std::string chainedIntegrals =
        "z1 = integral(z2*x, x, 0, 2)\rz2 = integral(z3*x, x, 0, 2)\rz3 = integral(x, x, 0, 2)";
    static const std::string withDerivative =
        "e = d/4 + c\rd = derivative(x^3 + c, x, p)\rp = q - 1\rq = 3\rc = 0.5";
    static const std::string contradicted =
        "x5 = x4 + 1\rx4 = x3 + 1\rx3 = 5\rx3 = x2 + 1\rx2 = x1 + 1\rx1 = x0 + 1";
    static const std::string restless =
        "w = y + v\ry = unknown(x)\rv = integral(x, 3, 0, 1)\rx = z + 1\rz = 2";
    static const std::string shared =
        "s = a + b + c\rc = b*a\rb = a + 1\ra = x0*2\rt = a - b - c\ru = t*s";
    static const std::string fibonacci =
        "x9 = x8 + x7\rx8 = x7 + x6\rx7 = x6 + x5\rx6 = x5 + x4\rx5 = x4 + x3\r"
        "x4 = x3 + x2\rx3 = x2 + x1\rx2 = x1 + x0";
    return std::vector<Document>{
        {chain.c_str(), "x0=1"},
        {chain.c_str(), "x20=3"},
        {withIntegrals.c_str(), ""},
        {chainedIntegrals.c_str(), ""},
        {withDerivative.c_str(), ""},
        {contradicted.c_str(), "x0=1"},
        {restless.c_str(), ""},
        {shared.c_str(), "x0=1.5"},
        {fibonacci.c_str(), "x0=1; x1=1"},
        {fibonacci.c_str(), "x9=34; x8=21"},
    };
  }();
  return documents;
}

// Random documents: lines over a few names with every operator, given
// inputs here and there, so that lines wait on one another in every order,
// contradict one another, and compute a name in several places.
std::vector<std::pair<std::string, std::string>> RandomDocuments() {
  std::mt19937 random(107);
  auto pick = [&random](int count) { return static_cast<int>(random() % count); };
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  std::function<std::string(int)> expression = [&](int depth) -> std::string {
    if (depth == 0 || pick(3) == 0) return pick(5) ? names[pick(6)] : std::to_string(pick(4));
    static const char* kOperators[] = {" + ", " - ", "*", "/", "^"};
    if (pick(6) == 0) return "sqrt(" + expression(depth - 1) + ")";
    return "(" + expression(depth - 1) + kOperators[pick(5)] + expression(depth - 1) + ")";
  };
  std::vector<std::pair<std::string, std::string>> documents;
  for (int d = 0; d < 600; ++d) {
    std::string source;
    const int lines = 2 + pick(6);
    for (int line = 0; line < lines; ++line) {
      source += expression(3) + " = " + expression(2) + "\r";
    }
    std::string inputs;
    for (const char* name : names) {
      if (pick(3) == 0) inputs += std::string(name) + "=" + std::to_string(1 + pick(5)) + "; ";
    }
    documents.emplace_back(source, inputs);
  }
  return documents;
}

// The same comparison as DriverMatchesThePlainLoop, on those documents.
TEST_P(PropagationOrder, DriverMatchesThePlainLoopAgainstLineOrder) {
  std::vector<Document> documents = ReversedDocuments();
  const auto random = RandomDocuments();
  for (const auto& [source, inputs] : random) documents.push_back({source.c_str(), inputs.c_str()});
  for (const Document& document : documents) ExpectDriverMatchesThePlainLoop(document, GetParam());
}

// A long propagation asks whether the user wants it stopped: a cancel ends
// it soon after, with the flag up and the rest of the chain not computed.
TEST(PropagationCancel, LongPassStopsOnCancel) {
  for (const bool reversed : {false, true}) {
    EquationSet set;
    set.SetDefaults();
    std::string text;
    const int lines = 20000;
    for (int i = 0; i < lines; ++i) {
      const int k = reversed ? lines - i : i + 1;
      text += "x" + std::to_string(k) + " = x" + std::to_string(k - 1) + " + 1\r";
    }
    set.Parse(text);
    set.ResetErrors();
    set.ResetTriggers();
    set.variables()->Lookup("x0")->SetNumberInput(0);
    int polls = 0;
    uint64_t rulesAtFirstPoll = 0;
    testing::CancelScope cancel([&] {
      if (polls++ == 0) rulesAtFirstPoll = set.RuleApplications();
      return polls >= 2;
    });
    set.Solve(true);
    EXPECT_TRUE(set.hasBeenCancelled()) << reversed;
    EXPECT_EQ(polls, 2) << reversed;
    // Polls come every few thousand rule applications, well within a tenth
    // of a second however slow each one is.
    EXPECT_GT(rulesAtFirstPoll, 0u) << reversed;
    EXPECT_LE(rulesAtFirstPoll, 5000u) << reversed;
    EXPECT_LE(set.RuleApplications(), 10000u) << reversed;
    EXPECT_FALSE(set.variables()->Lookup("x" + std::to_string(lines))->HasNumberValue(true))
        << reversed;
  }
  // Without a cancel the same chain is computed to its end.
  EquationSet set;
  set.SetDefaults();
  set.Parse("x1 = x0 + 1\rx2 = x1 + 1");
  set.variables()->Lookup("x0")->SetNumberInput(0);
  testing::CancelScope never([] { return false; });
  set.Solve(true);
  EXPECT_FALSE(set.hasBeenCancelled());
  EXPECT_TRUE(set.variables()->Lookup("x2")->HasNumberValue(true));
}

INSTANTIATE_TEST_SUITE_P(Modes, PropagationOrder, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "Numeric" : "Structural";
                         });

}  // namespace
}  // namespace tamrix

// Generated documents, parsed, solved and copied: what each gives (the
// parse of every line, the solve's results and messages, every variable's
// value and role, every node's flags and message, the lines' errors, and
// the same for a copy solved again) written as text, a few lines per
// document, and compared with the text recorded in
// tests/data/generated_documents.txt. Numbers are written with at most ten
// significant digits, the digits the window shows, and compared as text:
// exactly, but for the few listed in kLastDigitMayDiffer; a difference names
// the document and shows both texts.
//
// To record the text again after an intended change of results, run the
// tests with TAMRIX_RECORD_GOLDEN=1 (the first of them writes the whole
// text) and look at the change with git diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/EquationSet.h"
#include "engine/parsing/Parser.h"
#include "tests/Shards.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

// One document: lines of the five operators, unary signs, grouping,
// function calls (integrals and derivatives among them), numbers with and
// without exponents, quoted texts, comments, blank lines and lines that do
// not parse; and inputs that give numbers, guesses and ranges.
struct Generated {
  std::string source;
  std::string inputs;
};

Generated Generate(std::mt19937& random) {
  auto pick = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const char* names[] = {"a", "b", "c", "x", "y", "z", "speed", "t_1", "w", "q"};
  const char* ops[] = {" + ", " - ", " * ", " / ", "^"};
  const char* functions[] = {"sin", "cos", "exp", "ln", "log", "sqrt", "atan", "f"};
  const char* numbers[] = {"2", "0.5", "3.25", "1e-3", "2.5E+2", "0", "10", "7"};
  auto name = [&]() { return std::string(names[pick(10)]); };
  std::function<std::string(int)> term = [&](int depth) -> std::string {
    switch (depth > 2 ? pick(3) : pick(9)) {
      case 0:
      case 1: return name();
      case 2: return numbers[pick(8)];
      case 3: return std::string(functions[pick(8)]) + "(" + term(depth + 1) + ")";
      case 4: return "(" + term(depth + 1) + ops[pick(5)] + term(depth + 1) + ")";
      case 5: return "-" + term(depth + 1);
      case 6: return "integral(" + term(depth + 1) + ", u, 0, " + numbers[pick(8)] + ")";
      case 7: return "derivative(" + name() + "*u^2, u, " + numbers[pick(8)] + ")";
      default: return "\"t" + std::to_string(pick(3)) + "\"";
    }
  };
  Generated document;
  const uint32_t lines = 1 + pick(8);
  for (uint32_t line = 0; line < lines; ++line) {
    switch (pick(14)) {
      case 0: document.source += "' a comment"; break;
      case 1: break;
      case 2: document.source += name() + " = " + term(0) + " +"; break;
      case 3: document.source += name() + " " + term(0); break;
      case 4: document.source += name() + " = f(" + term(1) + ", " + term(1) + ")"; break;
      default: {
        document.source += name() + " = " + term(0);
        const uint32_t more = pick(4);
        for (uint32_t i = 0; i < more; ++i) document.source += ops[pick(5)] + term(1);
      }
    }
    document.source += "\r";
  }
  const uint32_t inputs = pick(5);
  for (uint32_t i = 0; i < inputs; ++i) {
    switch (pick(4)) {
      case 0: document.inputs += name() + "?" + numbers[pick(8)] + "; "; break;
      case 1: document.inputs += name() + "?-1:" + numbers[pick(8)] + "; "; break;
      default: document.inputs += name() + "=" + numbers[pick(8)] + "; "; break;
    }
  }
  return document;
}

// A text on one line: carriage returns and line feeds written as \\r, \\n.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\\') {
      line += "\\\\";
    } else {
      line += c;
    }
  }
  return line;
}

// A value and its role: "3.5 in" (given), "7 out" (computed), "2 const",
// "!Log of zero out" (an error), "\"t1\"" (a text), "?" (nothing).
std::string ValueText(const Value* value) {
  if (!value) return "-";
  std::string text;
  if (value->type == kTypeNumber) {
    text = Str(value->numberval);
  } else if (value->type == kTypeError) {
    text = "!" + value->error.str();
  } else if (value->type == kTypeString) {
    text = "\"" + value->stringval.str() + "\"";
  } else {
    text = "?" + (value->type == kTypeUndefined ? std::string() : value->type.str());
  }
  if (value->tag == kTagInput) {
    text += " in";
  } else if (value->tag == kTagOutput) {
    text += " out";
  } else if (value->tag == kTagConstant) {
    text += " const";
  } else if (value->tag != kTagUndefined && !value->tag.str().empty()) {
    text += " " + value->tag.str();
  }
  return OneLine(text);
}

// What a solved set holds, a line each for its variables, its nodes and its
// lines.
std::string SetText(const EquationSet& set) {
  std::string text = "  variables:";
  for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
    const Variable& variable = *set.variables()->variables[i];
    text += " " + variable.name + "=" + ValueText(variable.value.get()) + ";";
  }
  text += "\n  nodes:";
  for (int32_t i = 0; i < set.noperations(); ++i) {
    const Operator& node = *set.operations()[i];
    text += std::string(" ") + (node.triggered ? "T" : "-") + (node.overdetermined ? "O" : "-");
    if (!node.errorMessage.empty()) text += "(" + OneLine(node.errorMessage) + ")";
  }
  text += "\n  lines:";
  for (const std::string& error : set.eqerrors()) text += " [" + OneLine(error) + "]";
  text += std::string(" over=") + (set.overDetermined() ? "1" : "0") +
          " cancelled=" + (set.hasBeenCancelled() ? "1" : "0") + "\n";
  return text;
}

// Everything one document gives, as text.
std::string DocumentText(int n, const Generated& document, Parser& parser) {
  std::string text = "document " + std::to_string(n) + "\n";
  text += "  source: " + OneLine(document.source) + "\n";
  text += "  inputs: " + document.inputs + "\n";
  // The parser on its own, line by line.
  std::string errorText;
  for (int line = 1; line <= CountFields(document.source, "\r"); ++line) {
    const OperandPtr tree =
        parser.ParsePossibleAssignment(NthField(document.source, "\r", line), errorText);
    text += "  parse " + std::to_string(line) + ": " + (tree ? OneLine(tree->ToString()) : "-") +
            " | " + OneLine(errorText) + "\n";
  }

  EquationSet set;
  const testing::Outcome outcome = testing::SolveDocument(set, document.source, document.inputs);
  text += "  solve: " + OneLine(outcome.propagation) + " | " + OneLine(outcome.solver) + " | " +
          OneLine(outcome.messages) + "\n";
  const std::string solved = SetText(set);
  text += solved;

  // A copy of the set as it stood before its solve (parsed, its inputs on
  // its values) solves as the set did, with what it copied, whatever
  // happens to the set meanwhile (here every variable of the set takes
  // another number, guess and range).
  EquationSet unsolved;
  unsolved.SetDefaults();
  unsolved.Parse(document.source);
  testing::ApplyInputs(unsolved, document.inputs);
  const std::shared_ptr<EquationSet> unsolvedCopy = unsolved.copy();
  for (int32_t i = 0; i < unsolved.variables()->nvariables; ++i) {
    Value& value = *unsolved.variables()->variables[i]->value;
    value.SetNumberInput(7.25);
    value.SetGuess(-7.25);
    value.SetRange(-9.5, 9.5);
  }
  const SolveCycle::Result copyOutcome = SolveCycle::Run(*unsolvedCopy, {});
  EXPECT_EQ(copyOutcome.propagation + " | " + copyOutcome.solver + " | " + copyOutcome.messages,
            outcome.propagation + " | " + outcome.solver + " | " + outcome.messages)
      << "document " << n;
  EXPECT_EQ(SetText(*unsolvedCopy), solved) << "document " << n;

  // A copy of the solved set solves again, and leaves the original as it
  // was.
  const std::shared_ptr<EquationSet> copy = set.copy();
  set.ResetTriggers();
  const std::vector<std::string> before = testing::StateOf(set);
  const std::string copied = OneLine(copy->Solve(true));
  const std::string again = SetText(*copy);
  text += "  copy: " + copied + (again == solved ? ", as the original\n" : "\n" + again);
  EXPECT_EQ(testing::StateOf(set), before) << "the copy of document " << n << " changed it";
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Recorded values whose tenth significant digit may come out one unit apart
// from one build to another, because the value computed lies within a few
// units of rounding of the midpoint between two ten-digit numbers: by
// document and value as recorded, each with its reason. There are none: no
// value recorded (zeros aside, which are exact) lies within four units of
// rounding of such a midpoint, and the optimized and the sanitizer builds
// give every text byte for byte.
struct LastDigit {
  int document;
  std::string_view value;
};
const std::vector<LastDigit> kLastDigitMayDiffer = {};

bool LastDigitMayDiffer(int document, std::string_view value) {
  for (const LastDigit& listed : kLastDigitMayDiffer) {
    if (listed.document == document && listed.value == value) return true;
  }
  return false;
}

// Whether two lines of document `document` say the same: byte for byte,
// except that a number listed in kLastDigitMayDiffer may be one unit of its
// tenth significant digit away from the recorded one.
bool SameLine(int document, const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  size_t e = 0;
  size_t a = 0;
  while (e < expected.size() && a < actual.size()) {
    const char* eStart = expected.c_str() + e;
    const char* aStart = actual.c_str() + a;
    const bool eNumber = std::isdigit(static_cast<unsigned char>(*eStart)) || *eStart == '-';
    const bool aNumber = std::isdigit(static_cast<unsigned char>(*aStart)) || *aStart == '-';
    if (eNumber && aNumber) {
      char* eEnd = nullptr;
      char* aEnd = nullptr;
      const double x = std::strtod(eStart, &eEnd);
      const double y = std::strtod(aStart, &aEnd);
      const std::string_view recorded(eStart, static_cast<size_t>(eEnd - eStart));
      if (eEnd != eStart && aEnd != aStart &&
          recorded != std::string_view(aStart, static_cast<size_t>(aEnd - aStart))) {
        if (!LastDigitMayDiffer(document, recorded) || x == 0) return false;
        const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 9);
        if (!(std::fabs(x - y) <= 1.001 * unit)) return false;
        e += recorded.size();
        a += static_cast<size_t>(aEnd - aStart);
        continue;
      }
    }
    if (expected[e] != actual[a]) return false;
    ++e;
    ++a;
  }
  return e == expected.size() && a == actual.size();
}

constexpr int kDocuments = 3000;
// The documents are compared in this many tests (see Shards.h) ...
constexpr int kShards = 20;
// ... but for these, whose solves take longer than a whole part of the
// others (document 911 bisects over two ranges through integrals), each
// compared in a test of its own after them.
constexpr int kAlone[] = {911};
constexpr int kTests = kShards + static_cast<int>(std::size(kAlone));

// The documents test `test` compares.
bool Compares(int test, int n) {
  if (test >= kShards) return n == kAlone[test - kShards];
  return testing::InShard(static_cast<size_t>(n), test, kShards) &&
         std::find(std::begin(kAlone), std::end(kAlone), n) == std::end(kAlone);
}

// Every document, drawn in turn from one generator.
const std::vector<Generated>& Documents() {
  static const std::vector<Generated> documents = [] {
    std::mt19937 random(20261214);
    std::vector<Generated> all;
    for (int n = 0; n < kDocuments; ++n) all.push_back(Generate(random));
    return all;
  }();
  return documents;
}

const fs::path& Golden() {
  static const fs::path golden = fs::path(TAMRIX_TEST_DATA) / "generated_documents.txt";
  return golden;
}

class GeneratedDocuments : public ::testing::TestWithParam<int> {};

TEST_P(GeneratedDocuments, GiveTheRecordedResults) {
  const int shard = GetParam();
  Parser parser;
  parser.Initialize();
  if (const char* record = std::getenv("TAMRIX_RECORD_GOLDEN"); record && *record == '1') {
    // The whole text, written by the first test alone.
    if (shard != 0) GTEST_SKIP() << "the first of the tests records every document";
    std::string whole;
    for (int n = 0; n < kDocuments; ++n) whole += DocumentText(n, Documents()[n], parser);
    std::ofstream(Golden(), std::ios::binary) << whole;
    GTEST_SKIP() << "recorded " << Golden();
  }
  std::ifstream in(Golden(), std::ios::binary);
  ASSERT_TRUE(in) << "no " << Golden();
  std::stringstream read;
  read << in.rdbuf();
  const std::string recorded = read.str();

  // The recorded text, split at each document's first line.
  std::vector<std::string> expected;
  for (size_t at = 0; at < recorded.size();) {
    size_t next = recorded.find("\ndocument ", at);
    next = next == std::string::npos ? recorded.size() : next + 1;
    expected.push_back(recorded.substr(at, next - at));
    at = next;
  }
  ASSERT_EQ(expected.size(), Documents().size());
  int differing = 0;
  for (int n = 0; n < kDocuments; ++n) {
    if (!Compares(shard, n)) continue;
    const std::string document = DocumentText(n, Documents()[n], parser);
    const std::vector<std::string> want = Lines(expected[n]);
    const std::vector<std::string> got = Lines(document);
    bool same = want.size() == got.size();
    for (size_t i = 0; same && i < want.size(); ++i) same = SameLine(n, want[i], got[i]);
    // The first few differences in full; the count of all of them.
    if (!same && ++differing <= 5) {
      ADD_FAILURE() << "document " << n << " differs\nrecorded:\n"
                    << expected[n] << "now:\n"
                    << document;
    }
  }
  EXPECT_EQ(differing, 0) << "documents that differ from " << Golden();
}

INSTANTIATE_TEST_SUITE_P(Shards, GeneratedDocuments, ::testing::Range(0, kTests));

}  // namespace
}  // namespace tamrix

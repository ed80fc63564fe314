// Generated documents, parsed, solved, copied and stored: everything they
// give (every value and flag of the set, the messages, the solver results,
// the text forms of the trees, the record bytes) folded into one digest that
// was recorded from the engine before its parsed lines were laid out anew.
// A change of layout or allocation must leave the digest as it is; a change
// of any result, however small, changes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "EngineTestSupport.h"
#include "engine/EquationSet.h"
#include "engine/Parser.h"
#include "platform/core/BinaryStream.h"

namespace tamrix {
namespace {

// FNV-1a over texts, each ended so that "ab" + "c" and "a" + "bc" differ.
struct Digest {
  uint64_t hash = 1469598103934665603ull;
  void Add(const std::string& text) {
    for (char c : text) Byte(static_cast<unsigned char>(c));
    Byte(0xff);
  }
  void Byte(unsigned char c) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
};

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

void AddState(Digest& digest, const EquationSet& set) {
  for (const std::string& text : testing::StateOf(set)) digest.Add(text);
  for (int32_t i = 0; i < set.noperations; ++i) {
    digest.Add(set.operations[i]->ToString());
    digest.Add(std::to_string(set.oplineno[i]));
  }
  for (int32_t i = 0; i < set.nequations; ++i) digest.Add(std::to_string(set.eqlineno[i]));
}

TEST(GeneratedDocuments, GiveTheRecordedResults) {
  std::mt19937 random(20261214);
  Digest digest;
  Parser parser;
  parser.Initialize();
  for (int n = 0; n < 3000; ++n) {
    const Generated document = Generate(random);
    digest.Add(document.source);

    // The parser on its own, line by line.
    std::string errorText;
    for (int line = 1; line <= CountFields(document.source, "\r"); ++line) {
      const OperandPtr tree =
          parser.ParsePossibleAssignment(NthField(document.source, "\r", line), errorText);
      digest.Add(tree ? tree->ToString() : "-");
      digest.Add(errorText);
    }

    EquationSet set;
    const testing::Outcome outcome = testing::SolveDocument(set, document.source, document.inputs);
    digest.Add(outcome.propagation);
    digest.Add(outcome.solver);
    digest.Add(outcome.messages);
    AddState(digest, set);

    // A copy solves alike and leaves the original as it was.
    const std::shared_ptr<EquationSet> copy = set.copy();
    set.ResetTriggers();
    digest.Add(copy->Solve(true));
    AddState(digest, *copy);
    AddState(digest, set);

    auto buffer = std::make_shared<std::stringstream>();
    BinaryStream stream{buffer};
    set.writeTo(stream, 8);
    digest.Add(buffer->str());
  }
  EXPECT_EQ(digest.hash, 0xa6ee88e6b24b5a49ull);
}

}  // namespace
}  // namespace tamrix

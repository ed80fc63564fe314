// The document's edits, solves and explanations, without any window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/Document.h"
#include "model/SolveCycle.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {
namespace {

// A document driven as the window drives it, recording the status texts
// and the solves it wraps.
class DocumentModel : public ::testing::Test {
 protected:
  void SetUp() override {
    document.ShowStatus = [this](const std::string& status) { statuses.push_back(status); };
    document.WhileBusy = [this](const std::function<void()>& solve) {
      ++busy;
      solve();
    };
    document.AddExtraEquation();
    document.AddExtraVariable();
  }
  // Types `text` into the entry row of the equations list and finishes the
  // edit.
  void TypeEquation(const std::string& text) {
    document.equationRows.back()[kColEquation] = text;
    document.ParseEquations();
    document.AddExtraEquation();
  }
  size_t RowOf(const std::string& name) {
    for (size_t r = 0; r < document.variableRows.size(); ++r) {
      if (document.variableRows[r][kColName] == name) return r;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  void TypeInput(const std::string& name, const std::string& text) {
    const size_t row = RowOf(name);
    document.variableRows[row][kColInput] = text;
    document.InputEdited(row);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& row : document.variableRows) names.push_back(row[kColName]);
    return names;
  }

  Document document;
  std::vector<std::string> statuses;
  int busy = 0;
};

TEST_F(DocumentModel, AFreshDocumentHasDefaultsAndOneEntryRowPerList) {
  EXPECT_EQ(document.equations->settings().maxIterations, 50);
  EXPECT_EQ(document.equations->nequations(), 0);
  ASSERT_EQ(document.equationRows.size(), 1u);
  EXPECT_TRUE(document.equationRows[0].entry);
  ASSERT_EQ(document.variableRows.size(), 1u);
  EXPECT_TRUE(document.variableRows[0].entry);
  EXPECT_EQ(document.graph.rows[3].color, "0,0,255");
}

TEST_F(DocumentModel, EditsSolveAndKeepTheEntryRowsKeyedOnTheirColumns) {
  TypeEquation("a = b + 1");
  TypeEquation("b = 2");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
  // The first variable took the entry row; no new one, as b has no Input.
  EXPECT_TRUE(document.variableRows[0].entry);
  EXPECT_FALSE(document.variableRows[1].entry);
  EXPECT_EQ(document.variableRows[RowOf("a")][kColOutput], "3");
  ASSERT_EQ(document.equationRows.size(), 3u);
  EXPECT_TRUE(document.equationRows[2].entry);
  EXPECT_EQ(statuses.back(), "Solved");
  EXPECT_EQ(busy, 2);

  TypeEquation("c = d");
  TypeInput("d", "4");
  EXPECT_EQ(document.variableRows[RowOf("c")][kColOutput], "4");
  EXPECT_EQ(document.variableRows[RowOf("d")][kColOutput], "");  // given, not computed
  EXPECT_TRUE(document.variableRows.back().entry);               // d has an Input now
  EXPECT_EQ(document.variableRows.back()[kColName], "");
}

TEST_F(DocumentModel, ParseErrorsShowTheirTextsAndNothingIsSolved) {
  TypeEquation("b = * 2");
  TypeEquation("c =");
  EXPECT_EQ(document.equationRows[0][kColLineStatus], "* is not a unary operator");
  EXPECT_EQ(document.equationRows[1][kColLineStatus], "Missing operand");
  EXPECT_EQ(statuses.back(), "2 errors detected");
  EXPECT_EQ(busy, 0);
}

TEST_F(DocumentModel, UndeterminedAndOverdeterminedSetsSayWhereToClick) {
  TypeEquation("a = b + c");
  TypeInput("b", "1");
  EXPECT_EQ(document.variableRows[RowOf("a")][kColStatus], kUndetermined);
  EXPECT_TRUE(document.someUndefined);
  EXPECT_EQ(statuses.back(), kUndeterminedStatus);
  TypeInput("c", "2");
  TypeInput("a", "5");
  EXPECT_EQ(statuses.back(), kOverdeterminedStatus);
  EXPECT_EQ(document.equationRows[0][kColLineStatus], "Overdetermined");
}

TEST_F(DocumentModel, ACancelHasTheLastWord) {
  TypeEquation("b = c");
  auto previous = SetUserCancelledHandler([] { return true; });
  TypeEquation("x*x = 2");
  TypeInput("x", "?1");
  SetUserCancelledHandler(previous);
  EXPECT_EQ(document.variableRows[RowOf("b")][kColStatus], kUndetermined);
  EXPECT_EQ(statuses.back(), kCancelled);
}

TEST_F(DocumentModel, TheStatusSaysASolveRunsUntilItsOutcomeIsKnown) {
  // Propagation alone answers "Solved" before Newton starts: that interim
  // answer is never shown, only the final one once the solve has ended.
  struct StatusCase {
    const char* equation;
    const char* guess;
    const char* outcome;
  };
  const StatusCase cases[] = {
      {"x*x = -1", "?1", "Unable to solve: Newton's method did not converge - click on the ???s"},
      {"x*x = 4", "?1", "Solved"},
  };
  for (const auto& c : cases) {
    document.equationRows.clear();
    document.AddExtraEquation();
    TypeEquation(c.equation);
    statuses.clear();
    TypeInput("x", c.guess);
    EXPECT_EQ(statuses, (std::vector<std::string>{kSolvingStatus, c.outcome})) << c.equation;
  }
}

TEST_F(DocumentModel, SolvedResultsAreRightToEveryDigitShown) {
  // What the window shows after a solve, against values computed without
  // the engine: each result shown as solved is right to its ten digits; a
  // result that cannot be is not shown as solved.
  const double cardano = std::cbrt(0.25 + std::sqrt(0.0625 - 1.0 / 27)) +
                         std::cbrt(0.25 - std::sqrt(0.0625 - 1.0 / 27));
  // 0.707 x^2 - 1.572 x + 0.8737564887442122 = 0: its root nearest 1.14.
  const long double qa = 0.707L;
  const long double qb = -1.572L;
  const long double qc = 0.8737564887442122L;
  const double nearRoot = static_cast<double>((-qb + std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa));
  struct ShownCase {
    std::vector<std::string> equations;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::pair<std::string, std::string>> outputs;  // "???" for undetermined
    std::string status;
  };
  const ShownCase cases[] = {
      {{"0.707*x1*x1 + (-1.572)*x1 = (-0.8737564887442122)"},
       {{"x1", "?1.1428226105921535"}},
       {{"x1", Str(nearRoot)}},
       "Solved"},
      {{"x*x = 0.00000001"}, {{"x", "?0:1"}}, {{"x", "0.0001"}}, "Solved"},
      {{"x*x*x = 10"}, {{"x", "?0:5"}}, {{"x", Str(std::cbrt(10.0))}}, "Solved"},
      {{"x*x*x = 10"}, {{"x", "?1:5"}}, {{"x", Str(std::cbrt(10.0))}}, "Solved"},
      {{"x^3 - x = 0.5"}, {{"x", "?1:2"}}, {{"x", Str(cardano)}}, "Solved"},
      {{"y = integral(sin(x), x, 0, 3.141592653589793)"}, {}, {{"y", "2"}}, "Solved"},
      {{"y = integral(exp(0 - x), x, 0, 10)"}, {}, {{"y", Str(1 - std::exp(-10.0))}}, "Solved"},
      {{"y = integral(sin(50*x), x, 0, 1)"}, {}, {{"y", Str((1 - std::cos(50.0)) / 50)}}, "Solved"},
      {{"x*x + x = 6", "z = y + 1"},
       {{"x", "?1"}, {"z", "?1"}},
       {{"x", "2"}, {"y", kUndetermined}, {"z", kUndetermined}},
       kUndeterminedStatus},
      // A double root at 0, which Newton approaches by halves: it ends on 0
      // itself, where the equation holds exactly.
      {{"x*x = 0"}, {{"x", "?1"}}, {{"x", "0"}}, "Solved"},
      // A double root elsewhere is approached, never settled.
      {{"x*x - 2*x + 1 = 0"},
       {{"x", "?2"}},
       {{"x", kUndetermined}},
       "Unable to solve: Newton's method did not settle - click on the ???s"},
  };
  for (const auto& c : cases) {
    document.equationRows.clear();
    document.variableRows.clear();
    document.AddExtraEquation();
    document.AddExtraVariable();
    for (const std::string& line : c.equations) TypeEquation(line);
    for (const auto& [name, text] : c.inputs) TypeInput(name, text);
    const std::string context = c.equations[0];
    for (const auto& [name, shown] : c.outputs) {
      const VariableRow& row = document.variableRows[RowOf(name)];
      if (shown == kUndetermined) {
        EXPECT_EQ(row[kColStatus], kUndetermined) << context << ": " << name;
        EXPECT_EQ(row[kColOutput], "") << context << ": " << name;
      } else {
        EXPECT_EQ(row[kColOutput], shown) << context << ": " << name;
      }
    }
    EXPECT_EQ(statuses.back(), c.status) << context;
  }
}

TEST_F(DocumentModel, InsertingAVariableListsItOnce) {
  EXPECT_TRUE(document.InsertVariable("k"));
  EXPECT_FALSE(document.InsertVariable("k"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"k"}));
  EXPECT_EQ(document.variableRows[0][kColStatus], kUndetermined);
}

TEST_F(DocumentModel, ExplanationsListTheSetsOrSuggestAGuess) {
  TypeEquation("a = b + c");
  TypeEquation("d = 2*c");
  Document::Explanation sets = document.ExplainUndetermined("a");
  EXPECT_EQ(sets.text,
            "If you want the value of a you will have to set one of the sets of variables below");
  // b, c, d holds b, c (and b, d): it adds nothing.
  EXPECT_EQ(sets.sets, (std::vector<std::string>{"b, c", "b, d"}));

  TypeEquation("x*x = 2");
  const Document::Explanation guess = document.ExplainUndetermined("x");
  EXPECT_TRUE(guess.sets.empty());
  EXPECT_EQ(guess.text,
            "Try guessing a value for x by entering a question mark followed by a number in the "
            "input column e.g. ?2.3");

  // Nothing parsed holds the name: no set, and no failure.
  EXPECT_TRUE(document.ExplainUndetermined("nowhere").sets.empty());
}

TEST_F(DocumentModel, AnExplanationCutShortSaysSoOnALineOfItsOwn) {
  TypeEquation("a = b + c");
  TypeEquation("x*x = 2");
  int asked = 0;
  // Escape after the first combination: b alone does not determine a, so
  // the list is empty, and the search, not the set, is why.
  auto previous = SetUserCancelledHandler([&] { return ++asked > 1; });
  const Document::Explanation stopped = document.ExplainUndetermined("a");
  asked = 0;
  const Document::Explanation stoppedX = document.ExplainUndetermined("x");
  SetUserCancelledHandler(previous);
  EXPECT_TRUE(stopped.incomplete);
  EXPECT_TRUE(stopped.sets.empty());
  EXPECT_EQ(stopped.text,
            "The search for sets of variables that would determine a was stopped before it found "
            "one.");
  EXPECT_EQ(stoppedX.text.find("Try guessing"), std::string::npos);

  // Escape after three combinations: one set found, and a note under the
  // explanation.
  asked = 0;
  previous = SetUserCancelledHandler([&] { return ++asked > 3; });
  const Document::Explanation partial = document.ExplainUndetermined("a");
  SetUserCancelledHandler(previous);
  EXPECT_EQ(partial.sets, (std::vector<std::string>{"b, c"}));
  const size_t lineBreak = partial.text.find('\n');
  ASSERT_NE(lineBreak, std::string::npos);
  EXPECT_EQ(partial.text.substr(0, lineBreak),
            "If you want the value of a you will have to set one of the sets of variables below");
  EXPECT_EQ(partial.text.substr(lineBreak + 1, 24), "(The search was stopped ");
}

TEST_F(DocumentModel, AnExplanationAtItsLimitSaysSoNotThatItWasStopped) {
  // s is determined only by all 22 others given: the 2^22 - 1st combination,
  // past the limit of 2^20. Nobody pressed Escape.
  std::string sum = "s = a1";
  for (int i = 2; i <= 22; ++i) sum += " + a" + std::to_string(i);
  TypeEquation(sum);
  const Document::Explanation limited = document.ExplainUndetermined("s");
  EXPECT_TRUE(limited.incomplete);
  EXPECT_TRUE(limited.sets.empty());
  EXPECT_EQ(limited.text,
            "The search for sets of variables that would determine s reached its limit of "
            "1048576 combinations before it found one.");
}

TEST_F(DocumentModel, EquationsThatConflictAmongThemselvesAreNamedByLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string named;
  };
  const Case cases[] = {
      {{"a + b = 10", "a = 3", "b = 4"}, "Look at line 1, marked overdetermined."},
      {{"a + b = 10", "a = 3", "b = 4", "c*d = 5", "c = 1", "d = 1"},
       "Look at lines 1 and 4, marked overdetermined."},
  };
  for (const auto& c : cases) {
    document.equationRows.clear();
    document.AddExtraEquation();
    for (const auto& line : c.lines) TypeEquation(line);
    ASSERT_TRUE(document.equations->IsOverdetermined());
    const Document::Explanation explanation = document.ExplainOverdetermined();
    EXPECT_TRUE(explanation.equationsConflict);
    EXPECT_TRUE(explanation.sets.empty());
    EXPECT_EQ(explanation.text,
              "The equations themselves conflict, whatever the inputs, so unsetting inputs "
              "cannot fix this. " +
                  c.named);
  }
}

TEST_F(DocumentModel, AnOverdeterminedSetListsInputsToRemove) {
  TypeEquation("y = 2*x");
  TypeInput("x", "3");
  TypeInput("y", "5");
  ASSERT_TRUE(document.equations->IsOverdetermined());
  const Document::Explanation explanation = document.ExplainOverdetermined();
  EXPECT_EQ(explanation.sets, (std::vector<std::string>{"y", "x"}));
  EXPECT_FALSE(explanation.equationsConflict);
  EXPECT_EQ(explanation.text.rfind("The equations are overdetermined", 0), 0u);
}

}  // namespace
}  // namespace tamrix

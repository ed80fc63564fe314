#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "DocumentFixture.h"
#include "engine/EquationSet.h"
#include "graphing/GraphValues.h"
#include "platform/core/Text.h"
#include "platform/ui/PushButton.h"
#include "shell/AskForStringWindow.h"
#include "shell/VariableSetWindow.h"
#include "tests/support/FindControl.h"

namespace tamrix {
namespace {

using SolveCycle = DocumentTest;

TEST_F(SolveCycle, AFreshWindowIsEmptyWithDefaults) {
  EXPECT_EQ(window->Title(), "Equation Window");
  EXPECT_EQ(window->WhichPanel()->Value(), 0);
  EXPECT_EQ(Equations()->horizontalHeaderItem(0)->text().toStdString(), "Status");
  EXPECT_EQ(Equations()->horizontalHeaderItem(1)->text().toStdString(), "Equation");
  EXPECT_EQ(Equations()->ListCount(), 1);
  EXPECT_EQ(Variables()->ListCount(), 1);
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(window->IsEmpty());
  EXPECT_EQ(window->equations->settings().maxIterations, 50);
  EXPECT_EQ(window->equations->settings().integrationSteps, 24);
  const Color expected[4] = {Color(0), Color(0xFF0000), Color(0x00FF00), Color(0x0000FF)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(window->graphs->colors[i], expected[i]);
}

TEST_F(SolveCycle, EquationsSolveAsTheyAreTyped) {
  TypeEquations({"a = b + 1", "b = 2"});
  EXPECT_EQ(Output("a"), "3");
  EXPECT_EQ(Output("b"), "2");
  EXPECT_EQ(Status(), "Solved");
  // No empty trailing row: the last variable row has no Input yet.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Equations()->ListCount(), 3);  // a trailing empty row follows
  EXPECT_TRUE(window->modified);
}

TEST_F(SolveCycle, AGivenValueThatContradictsIsOverdetermined) {
  TypeEquations({"y = 2*x"});
  TypeInput("x", "3");
  EXPECT_EQ(Output("y"), "6");
  EXPECT_EQ(Output("x"), "");  // a typed number keeps its Output empty
  TypeInput("y", "5");
  EXPECT_EQ(Status(), "Equation set is overdetermined - click here to find out more");
  EXPECT_EQ(Equations()->Cell(0, 0), "Overdetermined");
  // Overdetermination outranks values left undetermined.
  TypeEquations({"z = w"});
  EXPECT_EQ(Mark("z"), "???");
  EXPECT_EQ(Status(), "Equation set is overdetermined - click here to find out more");
}

TEST_F(SolveCycle, EscapeDuringTheSolveOfAnEditLeavesCancelled) {
  TypeEquations({"b = c"});
  // An integral that ever more pieces do not make accurate (its integrand
  // oscillates ever faster towards 0), allowed so many pieces that only the
  // cancel ends it in time.
  window->equations->settings().integrationSteps = 1000000;
  PressEscapeSoon();
  TypeEquations({"a = integral(sin(1/t), t, 0, 1)"});
  // The re-parse's own refresh does not put the "???" text over the cancel.
  EXPECT_EQ(Mark("b"), "???");
  EXPECT_EQ(Status(), "Cancelled");
}

TEST_F(SolveCycle, AnExplanationCutShortSaysTheSearchStoppedAndLeavesTheStatus) {
  // Only all 24 others together determine a: the search never gets there.
  std::string sum = "a = b0";
  for (int i = 1; i < 24; ++i) sum += " + b" + std::to_string(i);
  TypeEquations({sum});
  ASSERT_EQ(Status(), kUndeterminedStatus);
  PressEscapeSoon();
  window->theVariables_CellClick(RowOf("a"), 0, 1, 1);
  ASSERT_EQ(messages.size(), 1u);
  // Not the guessing hint: the search proved nothing.
  EXPECT_EQ(messages[0],
            "The search for sets of variables that would determine a was stopped before it found "
            "one.");
  // No value changed, so neither does the status line.
  EXPECT_EQ(Status(), kUndeterminedStatus);
}

TEST_F(SolveCycle, AGuessIsSolvedByNewton) {
  TypeEquations({"x*x = 2"});
  TypeInput("x", "?1");
  EXPECT_NEAR(Val(Output("x")), 1.41421356, 1e-5);
  EXPECT_EQ(Mark("x"), "");
  EXPECT_EQ(Status(), "Solved");
}

TEST_F(SolveCycle, ChangingARangeIntoAGuessSolvesFromTheGuess) {
  TypeEquations({"x*x*x = 8"});
  TypeInput("x", "?-5:0");  // no root in range
  EXPECT_NE(Output("x"), "2");
  TypeInput("x", "?1");
  EXPECT_NEAR(Val(Output("x")), 2, 1e-5);
  EXPECT_EQ(Status(), "Solved");
}

TEST_F(SolveCycle, ParseErrorsShowTheirTextAndTheCount) {
  TypeEquations({"' no variables here", "b = * 2", "c ="});
  EXPECT_EQ(Equations()->Cell(1, 0), "* is not a unary operator");
  EXPECT_EQ(Equations()->Cell(2, 0), "Missing operand");
  EXPECT_EQ(Status(), "2 errors detected");
  // With a variable left unsolved, the first failed line takes the count's
  // place, as what stopped it.
  TypeEquation(0, "a = 1");
  EXPECT_EQ(Mark("a"), "???");
  EXPECT_EQ(Status(), "* is not a unary operator on line 2 - click on the ???s");
}

// A line that fails to parse leaves the set unsolved: the status line and
// every "???" name that line and its error, and no set of values is asked
// for, since none would help until the line is mended.
TEST_F(SolveCycle, AFailedParseIsNamedByTheStatusAndEveryMark) {
  TypeEquations({"a = 2", "b = a + 1", "z = 2*(b + 1"});
  EXPECT_EQ(Equations()->Cell(2, 0), "Missing right parenthesis");
  for (const char* name : {"a", "b"}) EXPECT_EQ(Mark(name), "???") << name;
  EXPECT_EQ(Status(), "Missing right parenthesis on line 3 - click on the ???s");
  bool listed = false;
  seams_->runModal = [&](Window&) { listed = true; };
  for (const char* name : {"a", "b"}) {
    messages.clear();
    window->theVariables_CellClick(RowOf(name), 0, 1, 1);
    EXPECT_FALSE(listed) << name;
    EXPECT_EQ(messages, std::vector<std::string>{std::string(name) +
                                                 " was not computed: line 3 says \"Missing right "
                                                 "parenthesis\", and nothing is solved until "
                                                 "every line reads as an equation."});
  }
  // Mended, the set is solved.
  TypeEquation(2, "z = 2*(b + 1)");
  EXPECT_EQ(Output("z"), "8");
  EXPECT_EQ(Status(), "Solved");
}

TEST_F(SolveCycle, UndeterminedValuesAreMarked) {
  TypeEquations({"a = b + c"});
  TypeInput("b", "1");
  EXPECT_EQ(Mark("a"), "???");
  EXPECT_EQ(Mark("c"), "???");
  EXPECT_EQ(Mark("b"), "");
  EXPECT_EQ(Status(), "Some value or values could not be computed - click on the ???s");
}

TEST_F(SolveCycle, SolveOnANewWindowSaysSolved) {
  window->SolverSolve_Action();
  EXPECT_EQ(Status(), "Solved");
  EXPECT_EQ(Variables()->ListCount(), 1);
}

TEST_F(SolveCycle, CommentRowsAndInternalNames) {
  TypeEquations({"y = 2*x", "$z = y"});
  EXPECT_EQ(RowOf("$z"), -1);
  const int row = RowOf("x");
  Variables()->SetCell(row, 2, "'x");
  Variables()->SetCell(row, 1, "4");
  window->theVariables_CellAction(row, 1);
  EXPECT_EQ(Mark("y"), "???");  // the comment row's input is not read
}

TEST_F(SolveCycle, ClickingAMarkListsTheSetsThatWouldDetermineIt) {
  TypeEquations({"a = b + c", "d = 2*c"});
  std::vector<std::string> rows;
  std::string explanation;
  seams_->runModal = [&](Window& dialog) {
    auto& sets = static_cast<VariableSetWindow&>(dialog);
    explanation = FindControl<Label>(sets, "theExplanation")->Text();
    for (int r = 0; r < sets.theVariables()->ListCount(); ++r) {
      rows.push_back(sets.theVariables()->Cell(r, 0));
    }
  };
  window->theVariables_CellClick(RowOf("a"), 0, 1, 1);
  EXPECT_EQ(explanation,
            "If you want the value of a you will have to set one of the sets of variables below");
  // Binary-counter order over b, c, d (a skipped); b, c, d holds b, c.
  EXPECT_EQ(rows, (std::vector<std::string>{"b, c", "b, d"}));
}

TEST_F(SolveCycle, AClickedMarkListsOnlyTheSmallestSets) {
  window->Show();
  TypeEquations({"x = a + 1", "t = 2*r"});
  window->ViewVariables_Action();
  QApplication::processEvents();
  std::vector<std::string> rows;
  seams_->runModal = [&](Window& dialog) {
    auto& sets = static_cast<VariableSetWindow&>(dialog);
    for (int r = 0; r < sets.theVariables()->ListCount(); ++r) {
      rows.push_back(sets.theVariables()->Cell(r, 0));
    }
  };
  ASSERT_EQ(Mark("t"), "???");
  ListBox* list = Variables();
  const QRect cell = list->visualRect(list->model()->index(RowOf("t"), 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
  // r alone gives t: x, r and a, r and x, a, r add nothing.
  EXPECT_EQ(rows, (std::vector<std::string>{"r"}));
}

TEST_F(SolveCycle, ClickingTheStatusOfEquationsThatConflictNamesTheirLines) {
  window->Show();
  TypeEquations({"a + b = 10", "a = 3", "b = 4"});
  ASSERT_EQ(Status(), kOverdeterminedStatus);
  EXPECT_EQ(Equations()->Cell(0, 0), "Overdetermined");
  bool listShown = false;
  seams_->runModal = [&](Window&) { listShown = true; };
  QTest::mouseClick(window->theStatus(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(listShown);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "The equations themselves conflict, whatever the inputs, so unsetting "
                          "inputs cannot fix this. Look at line 1, marked overdetermined."}));
  EXPECT_EQ(Status(), kOverdeterminedStatus);

  // With an input in the conflict, the inputs to remove are listed as ever.
  TypeEquations({"c = 2*d"});
  TypeInput("d", "1");
  TypeInput("c", "5");
  window->theEquations()->SetCell(0, 1, "a + b = 7");
  window->theEquations_CellAction(0, 1);
  ASSERT_EQ(Status(), kOverdeterminedStatus);
  messages.clear();
  QTest::mouseClick(window->theStatus(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(listShown);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SolveCycle, AMarkWithoutAnySetSuggestsAGuess) {
  TypeEquations({"x*x = 2"});
  window->theVariables_CellClick(RowOf("x"), 0, 1, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Try guessing a value for x by entering a question mark followed by a number in the "
            "input column e.g. ?2.3");
}

TEST_F(SolveCycle, ClickingTheOverdeterminedStatusListsInputsToRemove) {
  TypeEquations({"y = 2*x"});
  TypeInput("x", "3");
  TypeInput("y", "5");
  std::vector<std::string> rows;
  seams_->runModal = [&](Window& dialog) {
    auto& sets = static_cast<VariableSetWindow&>(dialog);
    for (int r = 0; r < sets.theVariables()->ListCount(); ++r) {
      rows.push_back(sets.theVariables()->Cell(r, 0));
    }
  };
  window->theStatus_MouseDown(1, 1);
  EXPECT_EQ(rows, (std::vector<std::string>{"y", "x"}));
}

TEST_F(SolveCycle, InsertVariableAndDelete) {
  window->WhichPanel()->SetValue(1);
  seams_->runModal = [](Window& dialog) {
    auto& ask = static_cast<AskForStringWindow&>(dialog);
    FindControl<TextField>(ask, "theEntry")->SetText("k");
    FindControl<PushButton>(ask, "OKButton")->click();
  };
  window->VariablesInsertVariable_Action();
  EXPECT_EQ(Mark("k"), "???");
  EXPECT_TRUE(window->modified);
  window->VariablesInsertVariable_Action();  // a name already listed: nothing
  EXPECT_EQ(Names(), (std::vector<std::string>{"k"}));

  // Nothing was ever parsed: the mark and the status line explain safely.
  window->theVariables_CellClick(0, 0, 1, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Try guessing a value for k ", 0), 0u) << messages[0];
  EXPECT_FALSE(window->theStatus_MouseDown(1, 1));

  window->modified = false;
  Variables()->clearSelection();
  window->EditDeleteVariable_Action();  // nothing selected: nothing happens
  EXPECT_EQ(Variables()->ListCount(), 1);
  EXPECT_FALSE(window->modified);
  Variables()->selectRow(0);
  window->EditDeleteVariable_Action();
  EXPECT_EQ(Variables()->ListCount(), 0);
  EXPECT_TRUE(window->modified);

  window->WhichPanel()->SetValue(0);
  TypeEquations({"a = 1", "b = a"});
  window->modified = false;
  Equations()->selectRow(0);
  window->EditDeleteVariable_Action();
  EXPECT_TRUE(window->modified);
  EXPECT_EQ(Equations()->Cell(0, 1), "b = a");
  EXPECT_EQ(Mark("b"), "???");
  EXPECT_EQ(Equations()->Cell(Equations()->ListCount() - 1, 1), "");
}

TEST_F(SolveCycle, RealCellEditingFinishesTheEdit) {
  window->Show();
  ListBox* list = Equations();
  const QRect cell = list->visualRect(list->model()->index(0, 1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "y = 6/3");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(list->Cell(0, 1), "y = 6/3");
  EXPECT_EQ(Output("y"), "2");
  EXPECT_EQ(list->ListCount(), 2);
}

}  // namespace
}  // namespace tamrix

namespace tamrix {
namespace {

TEST_F(SolveCycle, DraggingAnEquationRowReparsesSoStatusesStayWithTheirLines) {
  TypeEquations({"a = 1", "b = * 2", "c = a"});
  ASSERT_EQ(Equations()->Cell(1, 0), "* is not a unary operator");
  window->Show();
  ListBox* list = Equations();
  const QPoint from = list->visualRect(list->model()->index(1, 0)).center();
  const QPoint to = list->visualRect(list->model()->index(2, 0)).center();
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &move);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
  EXPECT_EQ(list->Cell(1, 1), "c = a");
  EXPECT_EQ(list->Cell(2, 1), "b = * 2");
  EXPECT_EQ(list->Cell(1, 0), "");
  EXPECT_EQ(list->Cell(2, 0), "* is not a unary operator");
  EXPECT_EQ(window->equations->eqerrors()[2], "* is not a unary operator");
}

}  // namespace
}  // namespace tamrix

namespace tamrix {
namespace {

TEST_F(SolveCycle, AnEditCommittedMidSolveWaitsForTheSolve) {
  window->Show();
  TypeEquations({"a = integral(sin(1/t), t, 0, 1)", "b = 2"});
  ListBox* list = Equations();
  list->EditCell(1, 1);
  QApplication::processEvents();
  QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("b = 5");
  // A long solve; while it runs the focus leaves the editor (the user
  // switched to another program, say), which commits the edit; then the
  // user cancels.
  window->equations->settings().integrationSteps = 1000000;
  QTimer::singleShot(0, window, [this] {
    window->theXVbl()->setFocus();
    PressEscapeSoon();
  });
  window->SolverSolve_Action();
  EXPECT_EQ(Status(), "Cancelled");
  EXPECT_EQ(list->Cell(1, 1), "b = 5");
  EXPECT_EQ(Output("b"), "2");  // the solve that was running
  window->equations->settings().integrationSteps = 24;
  QApplication::processEvents();
  EXPECT_EQ(Output("b"), "5");  // then the edit's own parse and solve
  EXPECT_TRUE(window->modified);
}

}  // namespace
}  // namespace tamrix

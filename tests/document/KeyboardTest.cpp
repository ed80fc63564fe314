// Typing into the document window as a spreadsheet user does: the keyboard
// alone, stray clicks and pasted lines.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "DocumentFixture.h"
#include "shell/TamrixBar.h"

namespace tamrix {
namespace {

class Keyboard : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    window->Show();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
  }
  // Sends each key to whatever has the keyboard focus, as typing does.
  void Type(const std::string& text) {
    for (char c : text) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      QTest::keyClicks(target, QString(QChar(c)));
    }
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();  // Qt commits a Return after the key is handled
  }
  void Click(ListBox* list, int row, int column) {
    const QRect cell = list->visualRect(list->model()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QApplication::processEvents();
  }
  // A click on the blank area below the last row.
  void ClickBelowTheRows(ListBox* list) {
    const int last = list->ListCount() - 1;
    const QPoint at(list->viewport()->width() / 2,
                    list->rowViewportPosition(last) + list->rowHeight(last) + 20);
    ASSERT_LT(at.y(), list->viewport()->height());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
  }
  std::vector<std::string> Column(ListBox* list, int column) {
    std::vector<std::string> cells;
    for (int r = 0; r < list->ListCount(); ++r) cells.push_back(list->Cell(r, column));
    return cells;
  }
  std::string EditorText() {
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return editor ? editor->text().toStdString() : "<no editor>";
  }
};

using Cells = std::vector<std::string>;

// Typing where no editable cell is current: in a new window, after Tab,
// after a click on the blank area, with no row selected. Every typed
// character reaches the editor that the first one opened, on the selected
// row or else on the entry row, and Return commits it there.
struct TypingCase {
  const char* name;
  std::vector<std::string> equations;  // typed in before
  std::function<void()> lead;          // what the user does before typing
  std::string typed;
  int list;  // 0: equations, 1: variables
  int column;
  Cells expected;  // the column's cells after Return
};

TEST_F(Keyboard, TypingWithoutAnEditableCurrentCellLosesNothing) {
  const TypingCase cases[] = {
      {"a new window", {}, [] {}, "a = 1", 0, 1, {"a = 1", ""}},
      {"Tab in a new window",
       {},
       [this] { Press(Qt::Key_Tab); },
       "F1 = m*a",
       0,
       1,
       {"F1 = m*a", ""}},
      {"Tab from the tabs",
       {},
       [this] {
         window->WhichPanel()->tabBar()->setFocus();
         Press(Qt::Key_Tab);
       },
       "F1 = m*a",
       0,
       1,
       {"F1 = m*a", ""}},
      {"a click below the rows after a row was selected",
       {"x = 1", "z = k*2"},
       [this] {
         Click(Equations(), 1, 1);
         ASSERT_TRUE(Equations()->IsEditing());
         Press(Qt::Key_Escape);
         ASSERT_EQ(Equations()->ListIndex(), 1);
         ClickBelowTheRows(Equations());
       },
       "abc = 1",
       0,
       1,
       {"x = 1", "z = k*2", "abc = 1", ""}},
      {"the variables with no row selected",
       {"a = b + 1"},
       [this] {
         TypeInput("b", "?2");
         window->ViewVariables_Action();
         Variables()->setFocus();
         Variables()->SetListIndex(-1);
         // A search for the typed "?" would land on b's guess.
         Variables()->setCurrentCell(0, 1, QItemSelectionModel::NoUpdate);
       },
       "?1",
       1,
       1,
       {"", "?2", "?1", ""}},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TypeEquations(c.equations);
    c.lead();
    Type(c.typed);
    EXPECT_EQ(EditorText(), c.typed);
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);
    ListBox* list = c.list == 0 ? Equations() : Variables();
    EXPECT_EQ(Column(list, c.column), c.expected);
  }
}

TEST_F(Keyboard, WithNoEmptyRowAtTheEndTypingEditsNoUnselectedRow) {
  // Every variable computed or undetermined: the last row is b's, and its
  // Input is empty.
  TypeEquations({"a = b + 1"});
  window->ViewVariables_Action();
  Variables()->setFocus();
  Variables()->SetListIndex(-1);
  Variables()->setCurrentCell(1, 1, QItemSelectionModel::NoUpdate);
  Type("?1");
  Press(Qt::Key_Return);
  EXPECT_FALSE(Variables()->IsEditing());
  EXPECT_EQ(Column(Variables(), 1), (Cells{"", ""}));
  // Once a row is selected, typing edits it.
  Variables()->SetListIndex(1);
  Type("?1");
  Press(Qt::Key_Return);
  Press(Qt::Key_Escape);
  EXPECT_EQ(Column(Variables(), 1), (Cells{"", "?1", ""}));
}

// The Edit menu's Cut, Copy, Paste and Clear serve the open cell editor, and
// only while one is open.
TEST_F(Keyboard, EditMenuTextCommandsActOnTheOpenEditor) {
  TamrixBar* bar = TamrixBar::Default();
  const char* commands[] = {"EditCut", "EditCopy", "EditPaste", "EditClear"};
  TypeEquations({"y = 2*x"});
  Equations()->setFocus();
  bar->UpdateEnabling();
  for (const char* name : commands) {
    EXPECT_FALSE(bar->FindItem(name)->Enabled()) << name;
    EXPECT_FALSE(bar->Invoke(name)) << name;
  }

  Click(Equations(), 0, 1);
  ASSERT_TRUE(Equations()->IsEditing());
  bar->UpdateEnabling();
  for (const char* name : commands) EXPECT_TRUE(bar->FindItem(name)->Enabled()) << name;

  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  QGuiApplication::clipboard()->clear();
  editor->setSelection(4, 3);  // "2*x"
  EXPECT_TRUE(bar->Invoke("EditCopy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2*x");
  EXPECT_EQ(EditorText(), "y = 2*x");
  EXPECT_TRUE(bar->Invoke("EditClear"));
  EXPECT_EQ(EditorText(), "y = ");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2*x");
  EXPECT_TRUE(bar->Invoke("EditPaste"));
  EXPECT_TRUE(bar->Invoke("EditPaste"));
  EXPECT_EQ(EditorText(), "y = 2*x2*x");
  editor->setSelection(0, 4);  // "y = "
  EXPECT_TRUE(bar->Invoke("EditCut"));
  EXPECT_EQ(EditorText(), "2*x2*x");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "y = ");
  // The editor stays open and commits as typed.
  Press(Qt::Key_Return);
  EXPECT_EQ(Equations()->Cell(0, 1), "2*x2*x");
}

TEST_F(Keyboard, TabOnTheGraphingTabFollowsTheFieldsAsTheyAreRead) {
  // Line by line from the top, each line from the left; back the same way.
  const std::vector<std::string> order = {"theXVbl",
                                          "theXStart",
                                          "theXFinish",
                                          "theXStep",
                                          "theYExpression 0",
                                          "theYConstraintVbl 0",
                                          "theYConstraintExpr 0",
                                          "theYExpression 1",
                                          "theYConstraintVbl 1",
                                          "theYConstraintExpr 1",
                                          "theYExpression 2",
                                          "theYConstraintVbl 2",
                                          "theYConstraintExpr 2",
                                          "theYExpression 3",
                                          "theYConstraintVbl 3",
                                          "theYConstraintExpr 3",
                                          "theExportButton",
                                          "thePreviewButton",
                                          "theGraphButton"};
  auto focused = [] {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return std::string("<none>");
    std::string name = focus->objectName().toStdString();
    const QVariant index = focus->property("index");
    if (index.isValid()) name += " " + std::to_string(index.toInt());
    return name;
  };
  window->ViewGraph_Action();
  window->theXVbl()->setFocus();
  std::vector<std::string> forward = {focused()};
  for (size_t i = 1; i < order.size(); ++i) {
    Press(Qt::Key_Tab);
    forward.push_back(focused());
  }
  EXPECT_EQ(forward, order);
  std::vector<std::string> backward = {focused()};
  for (size_t i = 1; i < order.size(); ++i) {
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    backward.push_back(focused());
  }
  EXPECT_EQ(backward, std::vector<std::string>(order.rbegin(), order.rend()));
}

TEST_F(Keyboard, EquationsAreTypedOneAfterAnotherWithoutTheMouse) {
  Equations()->setFocus();
  Equations()->SetListIndex(0);
  for (const char* line : {"a = b + 1", "b = c * 2", "c = 4"}) {
    Type(line);
    Press(Qt::Key_Return);
  }
  // Each Return opened the next row, the new entry row included.
  EXPECT_EQ(Equations()->Cell(2, 1), "c = 4");
  EXPECT_TRUE(Equations()->IsEditing());
  EXPECT_EQ(Equations()->currentRow(), 3);
  Press(Qt::Key_Escape);
  EXPECT_EQ(Output("a"), "9");
  EXPECT_EQ(Status(), "Solved");

  // Inputs and comments the same way: Tab goes from an Input to its
  // Comment, Return down to the next row's Comment.
  window->ViewVariables_Action();
  Variables()->setFocus();
  Variables()->SetListIndex(RowOf("c"));
  Type("5");
  Press(Qt::Key_Tab);
  EXPECT_EQ(Output("a"), "11");
  EXPECT_EQ(Variables()->currentColumn(), 4);
  Type("given");
  Press(Qt::Key_Return);
  EXPECT_EQ(Variables()->Cell(RowOf("c"), 4), "given");
}

TEST_F(Keyboard, VisitingACellWithoutChangingItIsNotAnEdit) {
  TypeEquations({"y = 2*x"});
  TypeInput("x", "3");
  window->modified = false;
  window->theStatus()->SetText("as it was");
  // A click into the equation, a click elsewhere; then an Input opened and
  // left with Return.
  Click(Equations(), 0, 1);
  ASSERT_TRUE(Equations()->IsEditing());
  Click(Equations(), 1, 0);
  window->ViewVariables_Action();
  Click(Variables(), RowOf("x"), 1);
  Press(Qt::Key_Return);
  EXPECT_FALSE(window->modified);
  EXPECT_EQ(Status(), "as it was");  // nothing was parsed or solved
  EXPECT_EQ(Equations()->Cell(0, 1), "y = 2*x");
}

TEST_F(Keyboard, PastedLinesBecomeEquationRowsSolvedOnce) {
  TypeEquations({"a = b + c"});
  QGuiApplication::clipboard()->setText("b = 1\nc = b + 1\n");
  Click(Equations(), 1, 1);  // the entry row
  ASSERT_TRUE(Equations()->IsEditing());
  QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
  Press(Qt::Key_Return);
  Press(Qt::Key_Escape);
  ASSERT_EQ(Equations()->ListCount(), 4);
  EXPECT_EQ(Equations()->Cell(1, 1), "b = 1");
  EXPECT_EQ(Equations()->Cell(2, 1), "c = b + 1");
  EXPECT_EQ(Equations()->Cell(3, 1), "");  // a new entry row
  EXPECT_EQ(Output("a"), "3");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(window->modified);

  // A line break pasted into an Input is dropped.
  QGuiApplication::clipboard()->setText("4\n");
  window->ViewVariables_Action();
  Click(Variables(), RowOf("b"), 1);
  QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
  QTest::keySequence(QApplication::focusWidget(), QKeySequence::Paste);
  Press(Qt::Key_Return);
  EXPECT_EQ(Variables()->Cell(RowOf("b"), 1), "4");
}

}  // namespace
}  // namespace tamrix

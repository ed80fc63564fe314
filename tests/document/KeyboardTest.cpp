// Typing into the document window as a spreadsheet user does: the keyboard
// alone, stray clicks and pasted lines.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include "DocumentFixture.h"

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
};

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

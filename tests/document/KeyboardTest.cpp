// Typing into the document window as a spreadsheet user does: the keyboard
// alone, stray clicks and pasted lines.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "DocumentFixture.h"
#include "shell/TamrixBar.h"
#include "tests/support/InvokeMenuItem.h"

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
         Variables()->clearSelection();
         // A search for the typed "?" would land on b's guess.
         Variables()->setCurrentCell(0, 1, QItemSelectionModel::NoUpdate);
       },
       "?1",
       1,
       1,
       {"?1", "?2", ""}},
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

TEST_F(Keyboard, WithNoRowSelectedTypingGoesToTheCurrentVariablesInput) {
  // Every variable computed or undetermined: the last row is b's, and its
  // Input is empty. Typing goes to the current variable's Input, never to
  // the current cell's column when that is another.
  TypeEquations({"a = b + 1"});
  window->ViewVariables_Action();
  Variables()->setFocus();
  Variables()->clearSelection();
  Variables()->setCurrentCell(1, 4, QItemSelectionModel::NoUpdate);
  Type("?1");
  Press(Qt::Key_Return);
  Press(Qt::Key_Escape);
  EXPECT_FALSE(Variables()->IsEditing());
  EXPECT_EQ(Column(Variables(), 1), (Cells{"", "?1", ""}));
  EXPECT_EQ(Column(Variables(), 4), (Cells{"", "", ""}));
}

// Every row of a list as one text, its cells joined by "|".
std::vector<std::string> Rows(ListBox* list) {
  std::vector<std::string> rows;
  for (int r = 0; r < list->ListCount(); ++r) {
    std::string row;
    for (int c = 0; c < list->columnCount(); ++c) row += (c ? "|" : "") + list->Cell(r, c);
    rows.push_back(row);
  }
  return rows;
}

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The keys for the next and previous tab switch tabs from anywhere in the
// window, and never select a row, move the current cell or open an editor.
struct TabKeyCase {
  const char* name;
  std::function<void()> lead;  // what the user does before the keys
  std::vector<Key> keys;
  int tab;            // shown after the keys
  std::string typed;  // then typed, followed by Return and Escape
  Cells equations;    // every row of the equations list afterwards
  Cells variables;    // every row of the variables list afterwards
};

TEST_F(Keyboard, TabSwitchingKeysOnlySwitchTabs) {
  const Key next{Qt::Key_Tab, Qt::ControlModifier};
  const Key previous{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier};
  const Key pageDown{Qt::Key_PageDown, Qt::ControlModifier};
  const Key pageUp{Qt::Key_PageUp, Qt::ControlModifier};
  const Cells equations = {"|z = y + 1", "|y = 2*x", "|"};
  const Cells variables = {"||z|7|", "||y|6|", "|3|x||", "||||"};
  const TabKeyCase cases[] = {
      {"Escape on the empty row, then the next tab",
       [this] {
         Click(Equations(), 2, 1);
         Press(Qt::Key_Escape);
       },
       {next},
       1,
       "",
       equations,
       variables},
      {"Escape on the empty row, there and back: typing goes to the empty row",
       [this] {
         Click(Equations(), 2, 1);
         Press(Qt::Key_Escape);
       },
       {next, previous},
       0,
       "w = 1",
       {"|z = y + 1", "|y = 2*x", "|w = 1", "|"},
       {"||z|7|", "||y|6|", "|3|x||", "||w|1|"}},
      {"Ctrl+PageDown and Ctrl+PageUp with no row selected",
       [] {},
       {pageDown, pageDown, pageUp, pageUp},
       0,
       "w = 1",
       {"|z = y + 1", "|y = 2*x", "|w = 1", "|"},
       {"||z|7|", "||y|6|", "|3|x||", "||w|1|"}},
      {"from the first tab back to the last", [] {}, {previous}, 2, "", equations, variables},
      {"an open editor is committed as a click elsewhere commits it",
       [this] {
         Click(Equations(), 0, 1);
         Press(Qt::Key_End);
         Type("+1");
       },
       {next},
       1,
       "",
       {"|z = y + 1+1", "|y = 2*x", "|"},
       {"||z|8|", "||y|6|", "|3|x||", "||||"}},
      {"from a field of the graphing tab on to the first tab",
       [this] {
         window->ViewGraph_Action();
         window->theXVbl()->setFocus();
       },
       {next},
       0,
       "w = 1",
       {"|z = y + 1", "|y = 2*x", "|w = 1", "|"},
       {"||z|7|", "||y|6|", "|3|x||", "||w|1|"}},
      {"the selected row stays selected",
       [this] { Click(Equations(), 1, 0); },
       {next, next, next},
       0,
       "w = 1",
       {"|z = y + 1", "|w = 1", "|"},
       {"???||z||", "???||y||", "|3|x||", "||w|1|"}},
  };
  for (const TabKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The variables are ordered z, y, x: x, the last, has an Input, so the
    // table ends with an empty row.
    TypeEquations({"z = y + 1", "y = 2*x"});
    TypeInput("x", "3");
    Equations()->setFocus();
    c.lead();
    const int selected = Equations()->ListIndex();
    for (const Key& key : c.keys) {
      Press(key.key, key.modifiers);
      EXPECT_FALSE(Equations()->IsEditing());
      EXPECT_FALSE(Variables()->IsEditing());
    }
    EXPECT_EQ(window->WhichPanel()->Value(), c.tab);
    EXPECT_EQ(Equations()->ListIndex(), selected);
    if (!c.typed.empty()) {
      Type(c.typed);
      Press(Qt::Key_Return);
      Press(Qt::Key_Escape);
    }
    EXPECT_EQ(Rows(Equations()), c.equations);
    EXPECT_EQ(Rows(Variables()), c.variables);
  }
}

// The variables table ends with an empty row. A row without a name never
// takes an Input: it takes a name, which lists that variable as Edit >
// Insert Variable does. Typed keys always reach a variable's Input or that
// name, never a nameless row's Input.
struct VariableKeyCase {
  const char* name;
  std::function<void()> keys;
  Cells variables;  // every row afterwards
};

TEST_F(Keyboard, ARowWithoutANameTakesNoInput) {
  // Rows z, y, x and the empty row; x, the last variable, has an Input.
  const int y = 1, x = 2, empty = 3;
  const VariableKeyCase cases[] = {
      {"Return after the last variable's Input opens no editor below; typing "
       "then edits that Input again",
       [&] {
         Variables()->selectRow(x);
         Type("4");
         Press(Qt::Key_Return);
         EXPECT_FALSE(Variables()->IsEditing());
         Type("7");
         Press(Qt::Key_Return);
       },
       {"||z|15|", "||y|14|", "|7|x||", "||||"}},
      {"typing on the empty row gives it a name",
       [&] {
         Variables()->selectRow(empty);
         Type("q");
         Press(Qt::Key_Return);
       },
       {"||z|7|", "||y|6|", "|3|x||", "???||q||"}},
      {"a click on the empty row's Input opens its name",
       [&] {
         Click(Variables(), empty, 1);
         Type("w");
         Press(Qt::Key_Tab);  // on to w's Input
         Type("5");
         Press(Qt::Key_Return);
       },
       {"||z|7|", "||y|6|", "|3|x||", "|5|w||", "||||"}},
      {"a double click on the empty row's Input opens no Input editor",
       [&] {
         const QModelIndex cell = Variables()->model()->index(empty, 1);
         QTest::mouseDClick(Variables()->viewport(), Qt::LeftButton, Qt::NoModifier,
                            Variables()->visualRect(cell).center());
         QApplication::processEvents();
         Type("7");
         Press(Qt::Key_Return);
       },
       {"||z|7|", "||y|6|", "|3|x||", "???||7||"}},
      {"Tab from the last variable's Comment goes to the empty row's name",
       [&] {
         Click(Variables(), x, 4);
         Type("given");
         Press(Qt::Key_Tab);
         Type("w");
         Press(Qt::Key_Return);
       },
       {"||z|7|", "||y|6|", "|3|x||given", "???||w||"}},
      {"a name listed already is not listed again",
       [&] {
         Click(Variables(), empty, 2);
         Type("y");
         Press(Qt::Key_Return);
       },
       {"||z|7|", "||y|6|", "|3|x||", "||||"}},
      {"Escape leaves the empty row as it was",
       [&] {
         Click(Variables(), empty, 1);
         Type("w");
         Press(Qt::Key_Escape);
       },
       {"||z|7|", "||y|6|", "|3|x||", "||||"}},
      {"a letter in an Input is not a number",
       [&] {
         Click(Variables(), y, 1);
         Type("q");
         Press(Qt::Key_Return);
       },
       {"||z|7|", "|q|y|Not a number|", "|3|x||", "||||"}},
      {"no row selected: the current variable's Input",
       [&] {
         Variables()->clearSelection();
         Variables()->setCurrentCell(y, 4, QItemSelectionModel::NoUpdate);
         Type("5");
         Press(Qt::Key_Return);
       },
       {"||z|6|", "|5|y||", "|3|x||", "||||"}},
      {"no row selected and the empty row current: the first variable's Input",
       [&] {
         Variables()->clearSelection();
         Variables()->setCurrentCell(empty, 1, QItemSelectionModel::NoUpdate);
         Type("5");
         Press(Qt::Key_Return);
       },
       {"|5|z||", "||y|4|", "|3|x||", "||||"}},
      {"no row selected and none current: the first variable's Input",
       [&] {
         Variables()->clearSelection();
         Variables()->setCurrentCell(-1, -1);
         Type("5");
         Press(Qt::Key_Return);
       },
       {"|5|z||", "||y|4|", "|3|x||", "||||"}},
  };
  for (const VariableKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TypeEquations({"z = y + 1", "y = 2*x"});
    TypeInput("x", "3");
    window->ViewVariables_Action();
    Variables()->setFocus();
    ASSERT_EQ(Rows(Variables()), (Cells{"||z|7|", "||y|6|", "|3|x||", "||||"}));
    c.keys();
    Press(Qt::Key_Escape);
    EXPECT_FALSE(Variables()->IsEditing());
    EXPECT_EQ(Rows(Variables()), c.variables);
  }
}

// Edit > Undo (Ctrl+Z) takes back typing in the open cell editor or field,
// as Cut, Copy, Paste and Clear act on it; with nothing to take back it is
// disabled, and it never reaches into a committed cell.
struct UndoCase {
  const char* name;
  std::function<void()> keys;
  bool undoEnabled;    // after the keys
  bool byMenu;         // Edit > Undo, else Ctrl+Z
  std::string editor;  // the editor's text after the undo
  Cells equations;     // every row after Return and Escape
};

TEST_F(Keyboard, UndoServesTheOpenEditor) {
  TamrixBar* bar = TamrixBar::Default();
  const UndoCase cases[] = {
      {"typing in an opened cell, Ctrl+Z",
       [&] {
         Click(Equations(), 0, 1);
         Press(Qt::Key_End);
         Type("+1");
       },
       true,
       false,
       "y = 2*x",
       {"|y = 2*x", "|"}},
      {"typing in an opened cell, Edit > Undo",
       [&] {
         Click(Equations(), 0, 1);
         Press(Qt::Key_End);
         Type("+1");
       },
       true,
       true,
       "y = 2*x",
       {"|y = 2*x", "|"}},
      {"typing over a selected row, Edit > Undo brings its text back",
       [&] {
         Equations()->selectRow(0);
         Type("w = 4");
       },
       true,
       true,
       "y = 2*x",
       {"|y = 2*x", "|"}},
      {"a cell just opened has nothing to take back",
       [&] { Click(Equations(), 0, 1); },
       false,
       false,
       "y = 2*x",
       {"|y = 2*x", "|"}},
      {"no editor open",
       [&] { Click(Equations(), 0, 0); },
       false,
       false,
       "<no editor>",
       {"|y = 2*x", "|"}},
      {"after Return the committed text stays",
       [&] {
         Click(Equations(), 0, 1);
         Press(Qt::Key_End);
         Type("+1");
         Press(Qt::Key_Return);  // commits; the empty row opens
       },
       false,
       false,
       "",
       {"|y = 2*x+1", "|"}},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TypeEquations({"y = 2*x"});
    Equations()->setFocus();
    c.keys();
    bar->UpdateEnabling();
    EXPECT_EQ(bar->FindItem("EditUndo")->action()->isEnabled(), c.undoEnabled);
    if (c.byMenu) {
      EXPECT_EQ(InvokeMenuItem(*bar, "EditUndo"), c.undoEnabled);
    } else {
      Press(Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(EditorText(), c.editor);
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);
    EXPECT_EQ(Rows(Equations()), c.equations);
  }

  // A field of the graphing tab is served the same way.
  window->ViewGraph_Action();
  window->theXVbl()->setFocus();
  Type("abc");
  EXPECT_TRUE(InvokeMenuItem(*bar, "EditUndo"));
  EXPECT_EQ(window->theXVbl()->Text(), "");
}

// A menu opened from the keyboard (Alt and its letter) over an open cell
// editor leaves the editor open, as one opened with the mouse does: the
// Edit menu's commands act on it, and closing the menu gives the typing back
// to it.
TEST_F(Keyboard, AMenuOpenedByKeyLeavesTheCellEditorOpen) {
  const struct {
    const char* name;
    std::function<void(QMenu& menu)> inMenu;  // what the user does in the open menu
    std::string typedAfter;
    Cells equations;  // after Return and Escape
  } cases[] = {
      {"Edit > Undo",
       [](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_U); },
       "",
       {"|a = 2", "|c = a*2", "|"}},
      {"Edit > Clear of a selection",
       [this](QMenu& menu) {
         Equations()->Editor()->setSelection(4, 3);  // "a*2"
         for (QAction* action : menu.actions()) {
           if (action->objectName() == "EditClear") menu.setActiveAction(action);
         }
         QTest::keyClick(&menu, Qt::Key_Return);
       },
       "",
       {"|a = 2", "|c = +1", "|"}},
      {"the menu closed, the editor typed on",
       [this](QMenu& menu) {
         QTest::keyClick(&menu, Qt::Key_Escape);
         Press(Qt::Key_Escape);  // the menu bar gives the focus back
       },
       "5",
       {"|a = 2", "|c = a*2+15", "|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TypeEquations({"a = 2", "c = a*2"});
    Click(Equations(), 1, 1);
    Press(Qt::Key_End);
    Type("+1");
    Press(Qt::Key_E, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName().toStdString(), "EditMenu");
    EXPECT_TRUE(Equations()->IsEditing());
    EXPECT_EQ(Equations()->Cell(1, 1), "c = a*2");  // nothing committed
    c.inMenu(*menu);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_TRUE(Equations()->IsEditing());
    Type(c.typedAfter);
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);
    EXPECT_EQ(Rows(Equations()), c.equations);
  }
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
    EXPECT_FALSE(bar->FindItem(name)->action()->isEnabled()) << name;
    EXPECT_FALSE(InvokeMenuItem(*bar, name)) << name;
  }

  Click(Equations(), 0, 1);
  ASSERT_TRUE(Equations()->IsEditing());
  bar->UpdateEnabling();
  for (const char* name : commands) EXPECT_TRUE(bar->FindItem(name)->action()->isEnabled()) << name;

  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  QGuiApplication::clipboard()->clear();
  editor->setSelection(4, 3);  // "2*x"
  EXPECT_TRUE(InvokeMenuItem(*bar, "EditCopy"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2*x");
  EXPECT_EQ(EditorText(), "y = 2*x");
  EXPECT_TRUE(InvokeMenuItem(*bar, "EditClear"));
  EXPECT_EQ(EditorText(), "y = ");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2*x");
  EXPECT_TRUE(InvokeMenuItem(*bar, "EditPaste"));
  EXPECT_TRUE(InvokeMenuItem(*bar, "EditPaste"));
  EXPECT_EQ(EditorText(), "y = 2*x2*x");
  editor->setSelection(0, 4);  // "y = "
  EXPECT_TRUE(InvokeMenuItem(*bar, "EditCut"));
  EXPECT_EQ(EditorText(), "2*x2*x");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "y = ");
  // The editor stays open and commits as typed.
  Press(Qt::Key_Return);
  EXPECT_EQ(Equations()->Cell(0, 1), "2*x2*x");
}

TEST_F(Keyboard, TabOnTheGraphingTabFollowsTheFieldsAsTheyAreRead) {
  // Line by line from the top, each line from the left, each colour swatch
  // after its Y expression; back the same way.
  const std::vector<std::string> order = {
      "theXVbl",          "theXStart",        "theXFinish",          "theXStep",
      "theYExpression 0", "theYColor 0",      "theYConstraintVbl 0", "theYConstraintExpr 0",
      "theYExpression 1", "theYColor 1",      "theYConstraintVbl 1", "theYConstraintExpr 1",
      "theYExpression 2", "theYColor 2",      "theYConstraintVbl 2", "theYConstraintExpr 2",
      "theYExpression 3", "theYColor 3",      "theYConstraintVbl 3", "theYConstraintExpr 3",
      "theExportButton",  "thePreviewButton", "theGraphButton"};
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

TEST_F(Keyboard, SpaceOnAColourSwatchOpensTheColourChoice) {
  std::vector<std::string> prompts;
  seams_->selectColor = [&](Color& colour, const std::string& prompt) {
    prompts.push_back(prompt);
    colour = Color(0x123456);
    return true;
  };
  window->ViewGraph_Action();
  window->theYExpression(1)->setFocus();
  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), window->theYColor(1));
  window->modified = false;
  Press(Qt::Key_Space);
  EXPECT_EQ(prompts, (std::vector<std::string>{"Enter a new color for Y variable 2"}));
  EXPECT_EQ(window->graphs->colors[1].rgb, 0x123456u);
  EXPECT_TRUE(window->modified);
  // Other keys choose nothing.
  Press(Qt::Key_A);
  Press(Qt::Key_Return);
  EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(Keyboard, EquationsAreTypedOneAfterAnotherWithoutTheMouse) {
  Equations()->setFocus();
  Equations()->selectRow(0);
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
  Variables()->selectRow(RowOf("c"));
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

#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/ListBox.h"

namespace tamrix {
namespace {

class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = std::make_unique<ListBox>(nullptr, 2);
    list->resize(400, 200);
    list->SetHeadings({"Status", "Equation"});
    for (const char* equation : {"a = 1", "b = 2"}) {
      list->AddRow();
      list->SetCell(list->ListCount() - 1, 1, equation);
    }
    list->CellAction = [this](int row, int column) { actions.emplace_back(row, column); };
    list->show();
    QApplication::processEvents();
  }
  // The open cell editor (a closed one lingers until deleted later).
  QLineEdit* Editor() {
    for (QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>()) {
      if (editor->isVisible()) return editor;
    }
    return nullptr;
  }
  // The cell whose editor is open, or (-1, -1).
  std::pair<int, int> Editing() {
    if (!list->IsEditing()) return {-1, -1};
    return {list->currentRow(), list->currentColumn()};
  }
  // Lets the view lay itself out: its scroll bars follow a change of its
  // columns only after a few rounds of the event loop.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();  // Qt commits a Return after the key is handled
  }

  std::unique_ptr<ListBox> list;
  std::vector<std::pair<int, int>> actions;
};

TEST_F(ListBoxTest, CellsRowsAndOutOfRangeAccess) {
  EXPECT_EQ(list->ListCount(), 2);
  EXPECT_EQ(list->Cell(1, 1), "b = 2");
  EXPECT_EQ(list->horizontalHeaderItem(1)->text().toStdString(), "Equation");
  list->InsertRow(1, "x");
  EXPECT_EQ(list->Cell(1, 0), "x");
  EXPECT_EQ(list->Cell(2, 1), "b = 2");
  list->RemoveRow(0);
  list->RemoveRow(7);
  list->RemoveRow(-1);
  EXPECT_EQ(list->ListCount(), 2);
  EXPECT_EQ(list->Cell(5, 0), "");
  EXPECT_EQ(list->Cell(0, 9), "");
  list->SetCell(9, 0, "ignored");
  list->DeleteAllRows();
  EXPECT_EQ(list->ListCount(), 0);
  EXPECT_TRUE(actions.empty());  // no change made here is a user's edit
}

TEST_F(ListBoxTest, SelectionIndexIsMinusOneWhenNothingIsSelected) {
  EXPECT_EQ(list->ListIndex(), -1);
  list->selectRow(1);
  EXPECT_EQ(list->ListIndex(), 1);
  list->clearSelection();
  EXPECT_EQ(list->ListIndex(), -1);
  list->selectRow(1);
  list->RemoveRow(1);
  EXPECT_EQ(list->ListIndex(), -1);
}

TEST_F(ListBoxTest, ColumnWidthsAsOneText) {
  // Wide enough for every heading at 10%.
  list->resize(800, 200);
  QApplication::processEvents();
  const int width = list->viewport()->width();
  list->SetColumnWidths("10%,90%");
  EXPECT_EQ(list->ColumnWidths(), "10%,90%");
  EXPECT_NEAR(list->columnWidth(0), width * 0.1, 1);
  EXPECT_NEAR(list->columnWidth(1), width * 0.9, 1);
  list->SetColumnWidths("60,*");
  EXPECT_EQ(list->columnWidth(0), 60);
  EXPECT_NEAR(list->columnWidth(1), width - 60, 1);
  // A width that is not a number counts as none: the column is as narrow as
  // its heading allows, and the column with a share takes the rest.
  list->SetColumnWidths("garbage,,");
  const auto* heading = static_cast<const ListHeading*>(list->horizontalHeader());
  EXPECT_EQ(list->columnWidth(0), std::max(heading->minimumSectionSize(), heading->FitWidth(0)));
  EXPECT_GT(heading->FitWidth(0), 0);
  EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), width);

  list->SetColumnWidths("10%,90%");
  list->resize(list->width() + 100, list->height());
  QApplication::processEvents();
  EXPECT_NEAR(list->columnWidth(1), list->viewport()->width() * 0.9, 1);
  // A column the user drags keeps its place in the text as a percentage.
  list->setColumnWidth(0, list->viewport()->width() / 4);
  const std::string dragged = list->ColumnWidths();
  EXPECT_THAT(dragged, ::testing::MatchesRegex("2[45](\\.[0-9]+)?%,.*%"));
  list->SetColumnWidths("10%,90%");
  list->SetColumnWidths(dragged);
  EXPECT_NEAR(list->columnWidth(0), list->viewport()->width() / 4, 1);
}

TEST_F(ListBoxTest, CellActionFiresOnCommittedEditsOnly) {
  list->EditCell(0, 1);
  ASSERT_NE(Editor(), nullptr);
  Editor()->setText("a = 5");
  QTest::keyClick(Editor(), Qt::Key_Escape);
  EXPECT_EQ(list->Cell(0, 1), "a = 1");
  EXPECT_TRUE(actions.empty());

  list->EditCell(1, 1);
  ASSERT_NE(Editor(), nullptr);
  Editor()->setText("b = 7");
  QTest::keyClick(Editor(), Qt::Key_Return);
  QApplication::processEvents();  // Qt commits a Return after the key is handled
  EXPECT_EQ(list->Cell(1, 1), "b = 7");
  EXPECT_THAT(actions, ::testing::ElementsAre(std::make_pair(1, 1)));
  EXPECT_FALSE(list->IsEditing());
}

TEST_F(ListBoxTest, TheKeyboardEditsLikeASpreadsheet) {
  list->SetEditColumns({1});
  // Typing on a selected row, whatever cell of it is current, edits the
  // row's editable cell with what was typed.
  list->setCurrentCell(0, 0);
  QTest::keyClicks(list.get(), "c");
  ASSERT_EQ(Editing(), std::make_pair(0, 1));
  EXPECT_EQ(Editor()->text().toStdString(), "c");
  QTest::keyClicks(Editor(), " = 3");
  // Return commits and opens the same column's cell on the next row.
  Press(Editor(), Qt::Key_Return);
  EXPECT_EQ(list->Cell(0, 1), "c = 3");
  ASSERT_EQ(Editing(), std::make_pair(1, 1));
  EXPECT_EQ(Editor()->text().toStdString(), "b = 2");
  // Return on a text left as it was: no edit, and no row after the last.
  Press(Editor(), Qt::Key_Return);
  EXPECT_THAT(actions, ::testing::ElementsAre(std::make_pair(0, 1)));
  EXPECT_FALSE(list->IsEditing());

  // F2 and Return open the selected row's cell with its text.
  for (Qt::Key key : {Qt::Key_F2, Qt::Key_Return}) {
    list->setCurrentCell(1, 0);
    Press(list.get(), key);
    ASSERT_EQ(Editing(), std::make_pair(1, 1)) << key;
    EXPECT_EQ(Editor()->text().toStdString(), "b = 2");
    Press(Editor(), Qt::Key_Escape);
  }
  // Nothing selected: typing edits nothing.
  list->clearSelection();
  QTest::keyClicks(list.get(), "z");
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ListBoxTest, TabAndShiftTabMoveBetweenTheEditableCells) {
  list->SetColumnCount(4);
  list->SetEditColumns({1, 3});
  struct Step {
    Qt::Key key;  // Shift+Tab arrives as Backtab
    Qt::KeyboardModifiers modifiers;
    std::pair<int, int> to;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::NoModifier, {0, 3}},         // on along the row, past a read-only cell
      {Qt::Key_Tab, Qt::NoModifier, {1, 1}},         // then the next row
      {Qt::Key_Backtab, Qt::ShiftModifier, {0, 3}},  // and back
      {Qt::Key_Backtab, Qt::ShiftModifier, {0, 1}},
  };
  list->EditCell(0, 1);
  for (const Step& step : steps) {
    ASSERT_NE(Editor(), nullptr);
    QTest::keyClick(Editor(), step.key, step.modifiers);
    QApplication::processEvents();
    EXPECT_EQ(Editing(), step.to);
  }
  // Tab commits a changed text on the way.
  Editor()->setText("a = 9");
  QTest::keyClick(Editor(), Qt::Key_Tab);
  EXPECT_EQ(list->Cell(0, 1), "a = 9");
  EXPECT_THAT(actions, ::testing::ElementsAre(std::make_pair(0, 1)));
}

TEST_F(ListBoxTest, LeavingACellAsItWasIsNotAnEdit) {
  list->SetEditColumns({1});
  const std::function<void()> leave[] = {
      [&] { Press(Editor(), Qt::Key_Return); },
      [&] { Press(Editor(), Qt::Key_Tab); },
      [&] {
        // A click on another cell closes the editor, committing its text.
        const QRect other = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, other.center());
        QApplication::processEvents();
      },
  };
  for (size_t way = 0; way < std::size(leave); ++way) {
    list->EditCell(0, 1);
    ASSERT_NE(Editor(), nullptr);
    Editor()->setText("a = 1");  // typed over with the same text
    leave[way]();
    if (list->IsEditing()) Press(Editor(), Qt::Key_Escape);
    EXPECT_TRUE(actions.empty()) << way;
    EXPECT_EQ(list->Cell(0, 1), "a = 1");
  }
}

TEST_F(ListBoxTest, PastedLinesBecomeRowsInTheSplitColumnOnly) {
  list->SetSplitLinesColumn(1);
  QGuiApplication::clipboard()->setText("x = 1\ny = 2\r\nz = 3\n");
  list->EditCell(0, 1);
  Editor()->selectAll();
  QTest::keySequence(Editor(), QKeySequence::Paste);
  Press(Editor(), Qt::Key_Return);
  ASSERT_EQ(list->ListCount(), 4);
  EXPECT_EQ(list->Cell(0, 1), "x = 1");
  EXPECT_EQ(list->Cell(1, 1), "y = 2");
  EXPECT_EQ(list->Cell(2, 1), "z = 3");
  EXPECT_EQ(list->Cell(3, 1), "b = 2");
  // One edit, for the cell the text was pasted into.
  EXPECT_THAT(actions, ::testing::ElementsAre(std::make_pair(0, 1)));

  // Anywhere else a line break is dropped.
  QGuiApplication::clipboard()->setText("p\nq");
  list->EditCell(3, 0);
  QTest::keySequence(Editor(), QKeySequence::Paste);
  Press(Editor(), Qt::Key_Return);
  EXPECT_EQ(list->ListCount(), 4);
  EXPECT_EQ(list->Cell(3, 0), "pq");
}

TEST_F(ListBoxTest, CutTextsShowWhollyAsTooltipsAndADividerFitsItsColumn) {
  const std::string longText = "Equation does not have a top level equal sign";
  list->SetColumnWidths("10%,90%");
  list->SetCell(0, 0, longText);
  auto tooltipAt = [&](int row, int column) {
    // A tooltip hides a moment after it is told to: wait for that first.
    QToolTip::hideText();
    for (int i = 0; i < 1000 && QToolTip::isVisible(); ++i) QTest::qWait(10);
    const QPoint at = list->visualRect(list->model()->index(row, column)).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  EXPECT_EQ(tooltipAt(0, 0), longText);
  EXPECT_EQ(tooltipAt(0, 1), "");  // "a = 1" fits
  // A heading that the user made too narrow for its text ends in an
  // ellipsis too.
  list->SetTextSize(24);
  Settle();
  auto* header = static_cast<ListHeading*>(list->horizontalHeader());
  header->resizeSection(0, header->FitWidth(0) / 2);
  const QString shown = header->ShownText(0);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(header->fontMetrics().horizontalAdvance(shown), header->sectionSize(0));
  EXPECT_EQ(header->ShownText(1), "Equation");

  // A double click on the divider after the column fits it to its texts.
  const int divider = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
  QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(divider, header->height() / 2));
  EXPECT_GE(list->columnWidth(0),
            list->fontMetrics().horizontalAdvance(QString::fromStdString(longText)));
  EXPECT_EQ(tooltipAt(0, 0), "");
  EXPECT_EQ(header->ShownText(0), "Status");
}

TEST_F(ListBoxTest, AWidenedColumnNeverPushesTheOthersOutOfReach) {
  list->SetColumnWidths("10%,90%");
  QHeaderView* header = list->horizontalHeader();
  // The user drags the first divider far past the list's right edge.
  const QPoint from(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                    header->height() / 2);
  const QPoint to = from + QPoint(2 * list->viewport()->width(), 0);
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QMouseEvent move(QEvent::MouseMove, to, header->viewport()->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header->viewport(), &move);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, to);
  Settle();
  ASSERT_GT(list->columnWidth(0), list->viewport()->width());
  // What no longer fits can be scrolled to, and back.
  QScrollBar* bar = list->horizontalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_GE(bar->maximum(), header->length() - list->viewport()->width());
  bar->setValue(bar->maximum());
  bar->setValue(0);
  EXPECT_EQ(header->sectionViewportPosition(0), 0);

  // Narrowing it again gives the room back to the last column.
  list->SetColumnWidths("10%,90%");
  Settle();
  EXPECT_EQ(header->length(), list->viewport()->width());
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(ListBoxTest, ColumnsSharingTheWidthLeaveNoScrollBar) {
  // Shares whose pixel widths round up together must not overflow the list
  // by a pixel or two and bring up a scroll bar for nothing.
  ListBox five(nullptr, 5);
  five.show();
  for (int width = 300; width < 800; width += 7) {
    for (const char* widths : {"5%,20%,15%,20%,40%", "20%,20%,20%,20%,20%", "7%,13%,17%,23%,40%"}) {
      five.resize(width, 200);
      five.SetColumnWidths(widths);
      Settle();
      EXPECT_EQ(five.horizontalHeader()->length(), five.viewport()->width())
          << width << " " << widths;
      EXPECT_FALSE(five.horizontalScrollBar()->isVisible()) << width << " " << widths;
    }
  }
}

TEST_F(ListBoxTest, HeadingsStayWholeAtEveryFontSize) {
  // The variables list of a document window at its usual width: at a large
  // font its narrow columns widen to their headings, taking the room from
  // the last column or, when there is none left, scrolling.
  const std::vector<std::string> headings = {"St", "Input", "Name", "Output", "Comment"};
  ListBox five(nullptr, 5);
  five.SetHeadings(headings);
  five.resize(660, 338);
  five.SetColumnWidths("5%,20%,15%,20%,40%");
  five.show();
  auto* header = static_cast<ListHeading*>(five.horizontalHeader());
  for (double size : {9.0, 24.0, 40.0, 60.0}) {
    five.SetTextSize(size);
    Settle();
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(header->ShownText(c).toStdString(), headings[static_cast<size_t>(c)])
          << size << " " << c;
      EXPECT_GE(header->sectionSize(c),
                header->fontMetrics().horizontalAdvance(
                    QString::fromStdString(headings[static_cast<size_t>(c)])))
          << size << " " << c;
    }
    EXPECT_EQ(five.horizontalScrollBar()->isVisible(), header->length() > five.viewport()->width())
        << size;
    // The stored widths stay as they were given.
    EXPECT_EQ(five.ColumnWidths(), "5%,20%,15%,20%,40%");
  }
  // At the usual size the percentages hold.
  five.SetTextSize(9);
  Settle();
  EXPECT_NEAR(five.columnWidth(1), five.viewport()->width() * 0.2, 1);
}

TEST_F(ListBoxTest, RowsAndHeadingFollowTheFontSize) {
  for (double size : {9.0, 24.0, 40.0}) {
    list->SetTextSize(size);
    list->AddRow("added");
    QApplication::processEvents();
    const int text = list->fontMetrics().height();
    for (int row = 0; row < list->ListCount(); ++row) {
      EXPECT_GT(list->rowHeight(row), text) << size;
    }
    EXPECT_GE(list->horizontalHeader()->height(), text) << size;
  }
}

TEST_F(ListBoxTest, OnlyEditableCellsOpenOnDoubleClick) {
  EXPECT_FALSE(list->IsEditable(0, 0));  // a cell given no type
  list->SetCellType(0, 0, ListBox::TypeEditable);
  EXPECT_TRUE(list->IsEditable(0, 0));
  EXPECT_FALSE(list->IsEditable(0, 1));
  list->SetCellType(0, 0, ListBox::TypeNormal);
  EXPECT_FALSE(list->IsEditable(0, 0));
}

TEST_F(ListBoxTest, CellClickGetsRowColumnAndPositionAndMayStartEditing) {
  int row = -1, column = -1, x = -1, y = -1;
  list->CellClick = [&](int r, int c, int cx, int cy) {
    row = r;
    column = c;
    x = cx;
    y = cy;
    if (c == 1) list->EditCell(r, c);
    return false;
  };
  const QRect cell = list->visualRect(list->model()->index(1, 1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    cell.topLeft() + QPoint(4, 3));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(list->ListIndex(), 1);
  ASSERT_TRUE(list->IsEditing());
  ASSERT_NE(Editor(), nullptr);
  EXPECT_TRUE(actions.empty());

  // A click that the handler swallows selects nothing.
  list->CellClick = [](int, int, int, int) { return true; };
  list->clearSelection();
  const QRect first = list->visualRect(list->model()->index(0, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
  EXPECT_EQ(list->ListIndex(), -1);
}

TEST_F(ListBoxTest, HeadingClickNeverSorts) {
  list->SetCell(0, 1, "z");
  int clicked = -1;
  list->SortColumn = [&](int column) {
    clicked = column;
    return true;
  };
  QHeaderView* header = list->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(list->Cell(0, 1), "z");
}

TEST_F(ListBoxTest, FontNameAndSize) {
  list->SetTextFont("Courier");
  list->SetTextSize(14);
  EXPECT_EQ(list->TextFont(), "Courier");
  EXPECT_DOUBLE_EQ(list->TextSize(), 14);
  list->SetTextSize(0);  // keeps the size
  EXPECT_DOUBLE_EQ(list->TextSize(), 14);
}

}  // namespace
}  // namespace tamrix

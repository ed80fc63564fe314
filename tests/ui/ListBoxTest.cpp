#include <gmock/gmock.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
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
    list->AddRowCells({"", "a = 1"});
    list->AddRowCells({"", "b = 2"});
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

  std::unique_ptr<ListBox> list;
  std::vector<std::pair<int, int>> actions;
};

TEST_F(ListBoxTest, CellsRowsAndOutOfRangeAccess) {
  EXPECT_EQ(list->ListCount(), 2);
  EXPECT_EQ(list->Cell(1, 1), "b = 2");
  EXPECT_EQ(list->Heading(1), "Equation");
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
  list->SetListIndex(1);
  EXPECT_EQ(list->ListIndex(), 1);
  list->SetListIndex(-1);
  EXPECT_EQ(list->ListIndex(), -1);
  list->SetListIndex(1);
  list->RemoveRow(1);
  EXPECT_EQ(list->ListIndex(), -1);
}

TEST_F(ListBoxTest, ColumnWidthsAsOneText) {
  const int width = list->viewport()->width();
  list->SetColumnWidths("10%,90%");
  EXPECT_EQ(list->ColumnWidths(), "10%,90%");
  EXPECT_NEAR(list->columnWidth(0), width * 0.1, 1);
  EXPECT_NEAR(list->columnWidth(1), width * 0.9, 1);
  list->SetColumnWidths("60,*");
  EXPECT_EQ(list->columnWidth(0), 60);
  EXPECT_NEAR(list->columnWidth(1), width - 60, 1);
  list->SetColumnWidths("garbage,,");
  EXPECT_GE(list->columnWidth(0), 0);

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

TEST_F(ListBoxTest, OnlyEditableCellsOpenOnDoubleClick) {
  list->SetColumnType(1, ListBox::TypeEditable);
  EXPECT_TRUE(list->IsEditable(0, 1));
  EXPECT_FALSE(list->IsEditable(0, 0));
  list->SetCellType(1, 1, ListBox::TypeNormal);
  EXPECT_FALSE(list->IsEditable(1, 1));
  list->SetCellType(0, 0, ListBox::TypeEditable);
  EXPECT_TRUE(list->IsEditable(0, 0));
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
  list->SetListIndex(-1);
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

#pragma once

#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

class QHelpEvent;
class QLineEdit;

namespace tamrix {

// A list's heading whose texts end in an ellipsis where their column is too
// narrow for them (Qt 6.4 draws them cut at both ends). Fitting a column to
// its contents still measures the whole text.
class ListHeading : public QHeaderView {
 public:
  explicit ListHeading(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
  // The text of a column's heading as drawn in its present width.
  QString ShownText(int logicalIndex) const;
  // The width that shows a column's heading whole in the heading's font.
  int FitWidth(int logicalIndex) const { return sectionSizeFromContents(logicalIndex).width(); }
  // While the heading re-lays its sections out by itself (a new font or
  // style, shown or hidden): their new sizes are not the user's choice.
  bool Adjusting() const { return adjusting_; }

 protected:
  bool viewportEvent(QEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

 private:
  mutable bool painting_ = false;
  bool adjusting_ = false;
};

// A multi-column list of text cells (rows and columns are 0-based).
//
// Events, each an assignable function:
// - CellClick(row, column, x, y): a mouse press on a cell, x and y inside the
//   cell; return true to swallow the press (the row is then not selected).
//   A handler may call EditCell to start editing the clicked cell.
// - CellAction(row, column): the user finished editing a cell and committed
//   a changed text (Return, Tab, or clicking elsewhere). Escape, a commit of
//   the text the cell had, and every change made through the API, raise
//   nothing.
// - SortColumn(column): a click on a heading. Rows are never sorted.
//
// Keyboard, as in a spreadsheet, over the columns given to SetEditColumns
// (or, per row, those that RowEditColumns gives): typing on a selected row
// starts editing its current cell (or, when the current cell's column is not
// one of them, the row's first such cell) with the typed text, as one step
// that the editor's Undo takes back; F2 and Return start editing it with its
// text. With no row selected (a press on the blank area below the rows
// clears the selection) the keyboard edits the row UnselectedKeyboardRow
// names from its first such cell; unset, the entry row, the last row when
// all its cells are empty, and no other. In an editor, Return commits and
// opens the same column's cell on the next row when that row takes edits in
// that column; Tab and Shift+Tab commit and open the next or previous such
// cell, on to the next or previous row that takes edits at the row's ends.
// Double-click and the edit key open only such cells. Typing never searches
// the rows for the typed text.
//
// Line breaks: in the column given to SetSplitLinesColumn, a committed text
// of several lines (pasted, say) becomes one row per line, the rows after
// the first inserted after the edited row, and CellAction fires once, for
// the edited cell. In every other cell line breaks are dropped.
//
// Column widths are one text of comma-separated widths: "10%,90%"
// (percentages of the list's width), pixels ("60,200") or "*" for an equal
// share of what is left. Percentages follow the list when it is resized.
// The last column takes what the others leave; when they leave nothing, a
// horizontal scroll bar appears. A column is never laid out narrower than
// its heading (nor the fit column than its texts, SetFitColumn), whose text
// follows the list's font as the rows do; the user may still drag it
// narrower. Double-clicking a divider of the heading fits the column to its
// texts. A cell or heading whose text does not fit ends in an ellipsis; a
// cell shows its whole text as a tooltip. Row and heading heights follow
// the list's font.
class ListBox : public QTableWidget {
  Q_OBJECT

 public:
  enum CellType { TypeDefault = 0, TypeNormal = 1, TypeCheckbox = 2, TypeEditable = 3 };

  ListBox(QWidget* parent, int columnCount = 1);
  ~ListBox() override;

  void SetColumnCount(int count);
  void SetHasHeading(bool hasHeading);
  void SetHeading(int column, const std::string& text);
  void SetHeadings(const std::vector<std::string>& headings);

  std::string ColumnWidths() const { return columnWidths_; }
  void SetColumnWidths(const std::string& widths);
  // A column that widens to show its longest text whole, up to `share` of
  // the list's width or, when the last column's texts leave more, that
  // room (a longer text still ends in an ellipsis), and narrows again to
  // its width when its texts get shorter; the widths text is not changed
  // by it. -1: none. Texts written are measured once events are next
  // processed.
  void SetFitColumn(int column, double share);

  int ListCount() const { return rowCount(); }
  // Appends a row whose first cell holds `text`.
  void AddRow(const std::string& text = "");
  // Inserts a row before `row` (at the end for row >= ListCount()).
  void InsertRow(int row, const std::string& text = "");
  // Out-of-range rows are ignored.
  void RemoveRow(int row);
  void DeleteAllRows();

  // Out-of-range cells read as "" and ignore writes.
  std::string Cell(int row, int column) const;
  void SetCell(int row, int column, const std::string& text);

  // A cell's own type; TypeDefault where it was given none, which is not
  // editable.
  CellType GetCellType(int row, int column) const;
  void SetCellType(int row, int column, CellType type);
  // Whether the user may edit the cell by double-click or the edit key.
  bool IsEditable(int row, int column) const;

  // Starts editing the cell, whatever its type.
  void EditCell(int row, int column);
  using QTableWidget::edit;
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  // The open cell editor, or nullptr.
  QLineEdit* Editor() const;

  // The columns that the keyboard edits, in the order Tab visits them.
  void SetEditColumns(std::vector<int> columns);
  // The columns that the user edits in `row`, in the order Tab visits them;
  // unset: the edit columns, in every row. (A CellClick handler decides for
  // itself which cell a click edits.)
  std::function<std::vector<int>(int row)> RowEditColumns;
  // The row that the keyboard edits while no row is selected, -1 for none;
  // unset: the entry row (see above).
  std::function<int()> UnselectedKeyboardRow;
  // The columns that the user edits in `row`, as RowEditColumns gives them;
  // none for a row out of range.
  std::vector<int> EditColumnsOf(int row) const;
  // The column whose cells take several lines as several rows; -1: none.
  void SetSplitLinesColumn(int column) { splitLinesColumn_ = column; }

  // The selected row, or -1 when no row is selected.
  int ListIndex() const;

  std::string TextFont() const;
  void SetTextFont(const std::string& family);
  // In points.
  double TextSize() const;
  // 0 or less keeps the present size.
  void SetTextSize(double points);

  std::function<bool(int row, int column, int x, int y)> CellClick;
  std::function<void(int row, int column)> CellAction;
  std::function<bool(int column)> SortColumn;
  // While set, the user can drag a row to a new place: a press on a cell
  // that does not start editing, a move past the drag distance, a release
  // over another row (below the last row means the end). Raised after the
  // row has moved.
  std::function<void(int from, int to)> RowMoved;

  // Moves row `from` (its cells and their types) to index `to`; out-of-range
  // rows are ignored. Raises nothing.
  void MoveRow(int from, int to);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyboardSearch(const QString& search) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A row being dragged: where the press was, and whether it moved far
  // enough to be a drag.
  int dragRow_ = -1;
  QPoint dragStart_;
  bool dragging_ = false;
  class Delegate;
  friend class Delegate;

  QTableWidgetItem* EnsureItem(int row, int column);
  void UpdateFlags(int row, int column);
  void ApplyColumnWidths();
  void NoteUserResize();
  void FollowFont();
  // The cell the keyboard edits in `row` when `column` is current; -1 when
  // the row takes no edit.
  int EditColumnFor(int row, int column) const;
  bool TakesEdit(int row, int column) const;
  // The row the keyboard edits: the selected row, else the entry row; -1
  // when there is neither.
  int KeyboardRow() const;
  // After an editor closed on Tab (`step` 1) or Shift+Tab (-1): the next
  // cell to edit from (row, column); false when there is none.
  bool StepCell(int& row, int& column, int step) const;
  bool ShowCutText(QHelpEvent* event);

  // The room the style leaves on each side of a cell's text: the text has
  // the cell less this margin on both sides.
  int CellTextMargin() const;
  // The widest text of a column, with the cell's margins.
  int TextWidthOf(int column) const;
  // Those of the fit column and the last column, measured again when their
  // texts have changed.
  void MeasureFitColumn();
  void FitColumnChanged();

  std::string columnWidths_;
  int fitColumn_ = -1;
  double fitShare_ = 0;
  int fitWidth_ = 0;
  int lastWidth_ = 0;
  bool fitMeasured_ = false;
  bool fitScheduled_ = false;
  // The fit column's watch on the model's changes.
  QMetaObject::Connection modelWatch_[3];
  bool applyingWidths_ = false;
  bool editRequested_ = false;
  std::vector<int> editColumns_;
  int splitLinesColumn_ = -1;
  // The cell whose editor is open, and the editor.
  QPersistentModelIndex editing_;
  QPointer<QLineEdit> editor_;
  QPersistentModelIndex committed_;
  // The lines after the first of a committed text with line breaks, for the
  // rows to insert after the edited one.
  std::vector<std::string> pendingLines_;
  QPersistentModelIndex forcedEdit_;
};

}  // namespace tamrix

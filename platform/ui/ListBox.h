#pragma once

#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

namespace tamrix {

// A multi-column list of text cells (rows and columns are 0-based).
//
// Events, each an assignable function:
// - CellClick(row, column, x, y): a mouse press on a cell, x and y inside the
//   cell; return true to swallow the press (the row is then not selected).
//   A handler may call EditCell to start editing the clicked cell.
// - CellAction(row, column): the user finished editing a cell and committed
//   the text (Return, Tab, or clicking elsewhere). Escape, and every change
//   made through the API, raise nothing.
// - SortColumn(column): a click on a heading. Rows are never sorted.
//
// Column widths are one text of comma-separated widths: "10%,90%"
// (percentages of the list's width), pixels ("60,200") or "*" for an equal
// share of what is left. Percentages follow the list when it is resized.
class ListBox : public QTableWidget {
  Q_OBJECT

 public:
  enum CellType { TypeDefault = 0, TypeNormal = 1, TypeCheckbox = 2, TypeEditable = 3 };

  ListBox(QWidget* parent, int columnCount = 1);

  int ColumnCount() const { return columnCount(); }
  void SetColumnCount(int count);
  void SetHasHeading(bool hasHeading);
  std::string Heading(int column) const;
  void SetHeading(int column, const std::string& text);
  void SetHeadings(const std::vector<std::string>& headings);

  std::string ColumnWidths() const { return columnWidths_; }
  void SetColumnWidths(const std::string& widths);

  int ListCount() const { return rowCount(); }
  // Appends a row whose first cell holds `text`.
  void AddRow(const std::string& text = "");
  // Appends a row holding `cells`, from the first column on.
  void AddRowCells(const std::vector<std::string>& cells);
  // Inserts a row before `row` (at the end for row >= ListCount()).
  void InsertRow(int row, const std::string& text = "");
  // Out-of-range rows are ignored.
  void RemoveRow(int row);
  void DeleteAllRows();

  // Out-of-range cells read as "" and ignore writes.
  std::string Cell(int row, int column) const;
  void SetCell(int row, int column, const std::string& text);

  // A cell's own type; TypeDefault defers to its column's type.
  CellType GetCellType(int row, int column) const;
  void SetCellType(int row, int column, CellType type);
  CellType ColumnType(int column) const;
  void SetColumnType(int column, CellType type);
  // Whether the user may edit the cell by double-click or the edit key.
  bool IsEditable(int row, int column) const;

  // Starts editing the cell, whatever its type.
  void EditCell(int row, int column);
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

  // The selected row, or -1 when no row is selected.
  int ListIndex() const;
  // -1 (or an index out of range) clears the selection.
  void SetListIndex(int row);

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
  bool viewportEvent(QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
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

  std::string columnWidths_;
  std::vector<CellType> columnTypes_;
  bool applyingWidths_ = false;
  bool editRequested_ = false;
  QPersistentModelIndex committed_;
  QPersistentModelIndex forcedEdit_;
};

}  // namespace tamrix

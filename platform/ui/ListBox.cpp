#include "platform/ui/ListBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/Text.h"

namespace tamrix {

namespace {
constexpr int kCellTypeRole = Qt::UserRole + 1;
// Space above and below a row's text.
constexpr int kRowPadding = 3;
}  // namespace

// Tells the list which cell is being edited, and which cell the user
// committed a changed text to, so that closing the editor raises CellAction
// only after such a commit.
class ListBox::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(ListBox* list) : QStyledItemDelegate(list), list_(list) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    list_->editing_ = index;
    list_->editor_ = qobject_cast<QLineEdit*>(editor);
    return editor;
  }

  // A menu opened from the keyboard (Alt and its letter) takes the focus
  // for as long as it is up and gives it back when it closes: the editor
  // stays open for the menu's commands, as it does under a menu opened
  // with the mouse, rather than committing as a click elsewhere would.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason) {
      return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) {
      QStyledItemDelegate::setModelData(editor, model, index);
      list_->committed_ = index;
      return;
    }
    QString text = line->text();
    std::vector<std::string> rest;
    if (index.column() == list_->splitLinesColumn_) {
      static const QRegularExpression lineBreak("\\r\\n|\\r|\\n");
      QStringList lines = text.split(lineBreak);
      while (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
      text = lines.takeFirst();
      for (const QString& more : lines) rest.push_back(more.toStdString());
    } else {
      text.remove(QLatin1Char('\r'));
      text.remove(QLatin1Char('\n'));
    }
    // Leaving a cell as it was is not an edit.
    if (rest.empty() && text == index.data(Qt::EditRole).toString()) return;
    model->setData(index, text, Qt::EditRole);
    list_->committed_ = index;
    list_->pendingLines_ = std::move(rest);
  }

 private:
  ListBox* list_;
};

QString ListHeading::ShownText(int logicalIndex) const {
  QStyleOptionHeader option;
  initStyleOption(&option);
  const bool painting = std::exchange(painting_, true);
  initStyleOptionForIndex(&option, logicalIndex);
  painting_ = painting;
  return option.text;
}

bool ListHeading::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Show:
    case QEvent::Hide: {
      const bool adjusting = std::exchange(adjusting_, true);
      const bool result = QHeaderView::viewportEvent(event);
      adjusting_ = adjusting;
      return result;
    }
    default: return QHeaderView::viewportEvent(event);
  }
}

void ListHeading::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const bool painting = std::exchange(painting_, true);
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painting_ = painting;
}

void ListHeading::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
  QHeaderView::initStyleOptionForIndex(option, logicalIndex);
  if (!painting_ || textElideMode() == Qt::ElideNone) return;
  // The option's rectangle is set only after this; the label's room is
  // measured in the section's own.
  QStyleOptionHeader sized = *option;
  sized.rect = QRect(0, 0, sectionSize(logicalIndex), height());
  const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &sized, this);
  option->text = option->fontMetrics.elidedText(option->text, textElideMode(), label.width());
}

ListBox::ListBox(QWidget* parent, int columnCount) : QTableWidget(parent) {
  setHorizontalHeader(new ListHeading(this));
  setItemDelegate(new Delegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  setShowGrid(false);
  setSortingEnabled(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  // The columns share the list's width; what does not fit can be scrolled
  // to, so no column is ever out of reach.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setTextElideMode(Qt::ElideRight);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (SortColumn) SortColumn(column);
  });
  // The last column only takes what the others leave: its width changes
  // with the list's, and says nothing of what the user chose.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
    if (!applyingWidths_ && !static_cast<ListHeading*>(horizontalHeader())->Adjusting() &&
        column != this->columnCount() - 1) {
      NoteUserResize();
    }
  });
  SetColumnCount(columnCount);
  FollowFont();
  // The fit column follows its texts.
  modelWatch_[0] =
      connect(model(), &QAbstractItemModel::dataChanged, this,
              [this](const QModelIndex& from, const QModelIndex& to) {
                const int last = this->columnCount() - 1;
                if ((fitColumn_ >= from.column() && fitColumn_ <= to.column()) ||
                    (fitColumn_ >= 0 && last >= from.column() && last <= to.column())) {
                  FitColumnChanged();
                }
              });
  modelWatch_[1] = connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] {
    if (fitColumn_ >= 0) FitColumnChanged();
  });
  modelWatch_[2] = connect(model(), &QAbstractItemModel::modelReset, this, [this] {
    if (fitColumn_ >= 0) FitColumnChanged();
  });
}

ListBox::~ListBox() {
  // The model goes with the list's children, after this part of the list:
  // what it reports then is no concern of the list's.
  for (const QMetaObject::Connection& watch : modelWatch_) disconnect(watch);
}

void ListBox::changeEvent(QEvent* event) {
  QTableWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FollowFont();
}

void ListBox::FollowFont() {
  fitMeasured_ = false;
  const int height = fontMetrics().height() + 2 * kRowPadding;
  verticalHeader()->setMinimumSectionSize(height);
  verticalHeader()->setDefaultSectionSize(height);
  for (int row = 0; row < rowCount(); ++row) setRowHeight(row, height);
  // The headings take more room or less.
  ApplyColumnWidths();
}

void ListBox::SetColumnCount(int count) {
  setColumnCount(std::max(1, count));
  ApplyColumnWidths();
}

void ListBox::SetHasHeading(bool hasHeading) {
  horizontalHeader()->setVisible(hasHeading);
  ApplyColumnWidths();
}

void ListBox::SetHeading(int column, const std::string& text) {
  if (column < 0 || column >= columnCount()) return;
  setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromStdString(text)));
  ApplyColumnWidths();
}

void ListBox::SetHeadings(const std::vector<std::string>& headings) {
  for (size_t i = 0; i < headings.size(); ++i) SetHeading(static_cast<int>(i), headings[i]);
}

void ListBox::SetColumnWidths(const std::string& widths) {
  columnWidths_ = widths;
  ApplyColumnWidths();
}

void ListBox::SetFitColumn(int column, double share) {
  fitColumn_ = column;
  fitShare_ = std::clamp(share, 0.0, 1.0);
  fitMeasured_ = false;
  ApplyColumnWidths();
}

void ListBox::FitColumnChanged() {
  fitMeasured_ = false;
  if (fitScheduled_) return;
  // One measure for the many cells a refresh writes.
  fitScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    fitScheduled_ = false;
    ApplyColumnWidths();
  });
}

int ListBox::TextWidthOf(int column) const {
  int widest = 0;
  const QFontMetrics metrics = fontMetrics();
  for (int row = 0; row < rowCount(); ++row) {
    if (const QTableWidgetItem* cell = item(row, column)) {
      widest = std::max(widest, metrics.horizontalAdvance(cell->text()));
    }
  }
  return widest > 0 ? widest + 2 * CellTextMargin() + 1 : 0;
}

int ListBox::CellTextMargin() const {
  return style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
}

void ListBox::MeasureFitColumn() {
  if (fitMeasured_ || fitColumn_ < 0 || fitColumn_ >= columnCount()) return;
  fitMeasured_ = true;
  fitWidth_ = TextWidthOf(fitColumn_);
  lastWidth_ = TextWidthOf(columnCount() - 1);
}

void ListBox::ApplyColumnWidths() {
  const int columns = columnCount();
  const double available = std::max(0, viewport()->width());
  std::vector<double> widths(static_cast<size_t>(columns), -1.0);
  std::vector<double> shares(static_cast<size_t>(columns), 0.0);
  double used = 0;
  double totalShares = 0;
  const int fields = CountFields(columnWidths_, ",");
  for (int c = 0; c < columns; ++c) {
    std::string field = c < fields ? Trim(NthField(columnWidths_, ",", c + 1)) : "";
    double width;
    if (field.empty() || field.back() == '*') {
      std::string factor = field.empty() ? "" : field.substr(0, field.size() - 1);
      double share = factor.empty() ? 1.0 : Val(factor);
      shares[static_cast<size_t>(c)] = std::max(0.0, share);
      totalShares += shares[static_cast<size_t>(c)];
      continue;
    }
    if (field.back() == '%') {
      width = available * Val(field.substr(0, field.size() - 1)) / 100.0;
    } else {
      width = Val(field);
    }
    width = std::clamp(width, 0.0, 100000.0);
    widths[static_cast<size_t>(c)] = width;
    used += width;
  }
  const double left = std::max(0.0, available - used);
  // Each column ends where the widths before it add up to, rounded once, so
  // that widths which fill the list fill it to the pixel. A column narrower
  // than the header allows, or than its heading, is widened, and the last
  // column, which takes the rest, gives that room back as far as it can.
  const auto* heading = static_cast<const ListHeading*>(horizontalHeader());
  const int minimum = heading->minimumSectionSize();
  applyingWidths_ = true;
  double end = 0;
  int roundedEnd = 0;
  int start = 0;
  for (int c = 0; c < columns; ++c) {
    double width = widths[static_cast<size_t>(c)];
    if (width < 0)
      width = totalShares > 0 ? left * shares[static_cast<size_t>(c)] / totalShares : 0;
    end += width;
    const int previousEnd = std::exchange(roundedEnd, static_cast<int>(std::lround(end)));
    int pixels = roundedEnd - previousEnd;
    if (c == columns - 1) pixels = std::min(pixels, static_cast<int>(available) - start);
    if (c == fitColumn_ && c != columns - 1) {
      // Its share of the list, or what the last column's texts and the
      // other columns leave, when that is more.
      MeasureFitColumn();
      // The other columns keep their widths (the last one room for its
      // texts), none narrower than its heading.
      const auto headingWidth = [&](int o) {
        return heading->isHidden() ? minimum : std::max(minimum, heading->FitWidth(o));
      };
      double others = std::max<double>(lastWidth_, headingWidth(columns - 1));
      for (int o = 0; o < columns - 1; ++o) {
        if (o != c) others += std::max<double>(widths[static_cast<size_t>(o)], headingWidth(o));
      }
      const double room = std::max(available * fitShare_, available - others);
      pixels = std::max(pixels, std::min(fitWidth_, static_cast<int>(room)));
    }
    pixels = std::max({pixels, minimum, heading->isHidden() ? 0 : heading->FitWidth(c)});
    setColumnWidth(c, pixels);
    start += pixels;
  }
  applyingWidths_ = false;
}

void ListBox::NoteUserResize() {
  const double available = viewport()->width();
  if (available <= 0) return;
  std::string text;
  for (int c = 0; c < columnCount(); ++c) {
    if (c > 0) text += ",";
    text += Str(std::round(columnWidth(c) * 10000.0 / available) / 100.0) + "%";
  }
  columnWidths_ = text;
}

bool ListBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && ShowCutText(static_cast<QHelpEvent*>(event))) {
    return true;
  }
  const bool result = QTableWidget::viewportEvent(event);
  if (event->type() == QEvent::Resize) ApplyColumnWidths();
  return result;
}

bool ListBox::ShowCutText(QHelpEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return false;
  const QString text = index.data(Qt::DisplayRole).toString();
  const QRect cell = visualRect(index);
  if (fontMetrics().horizontalAdvance(text) <= cell.width() - 2 * CellTextMargin()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  QToolTip::showText(event->globalPos(), text, viewport(), cell);
  return true;
}

void ListBox::AddRow(const std::string& text) { InsertRow(rowCount(), text); }

void ListBox::InsertRow(int row, const std::string& text) {
  row = std::clamp(row, 0, rowCount());
  insertRow(row);
  for (int c = 0; c < columnCount(); ++c) EnsureItem(row, c);
  SetCell(row, 0, text);
}

void ListBox::RemoveRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  const bool wasSelected = ListIndex() == row;
  removeRow(row);
  // Qt would select a neighbour; the list keeps no selection instead.
  if (wasSelected) clearSelection();
}

void ListBox::DeleteAllRows() { setRowCount(0); }

QTableWidgetItem* ListBox::EnsureItem(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem();
    setItem(row, column, cell);
    UpdateFlags(row, column);
  }
  return cell;
}

std::string ListBox::Cell(int row, int column) const {
  QTableWidgetItem* cell = item(row, column);
  return cell ? cell->text().toStdString() : "";
}

void ListBox::SetCell(int row, int column, const std::string& text) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  EnsureItem(row, column)->setText(QString::fromStdString(text));
}

ListBox::CellType ListBox::GetCellType(int row, int column) const {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) return TypeDefault;
  QVariant type = cell->data(kCellTypeRole);
  return type.isValid() ? static_cast<CellType>(type.toInt()) : TypeDefault;
}

void ListBox::SetCellType(int row, int column, CellType type) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  EnsureItem(row, column)->setData(kCellTypeRole, static_cast<int>(type));
  UpdateFlags(row, column);
}

bool ListBox::IsEditable(int row, int column) const {
  return GetCellType(row, column) == TypeEditable;
}

void ListBox::UpdateFlags(int row, int column) {
  QTableWidgetItem* cell = item(row, column);
  if (!cell) return;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (IsEditable(row, column) ||
      (forcedEdit_.isValid() && forcedEdit_.row() == row && forcedEdit_.column() == column)) {
    flags |= Qt::ItemIsEditable;
  }
  if (cell->flags() != flags) cell->setFlags(flags);
}

void ListBox::EditCell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  QTableWidgetItem* cell = EnsureItem(row, column);
  forcedEdit_ = indexFromItem(cell);
  UpdateFlags(row, column);
  setCurrentItem(cell);
  editItem(cell);
  editRequested_ = true;
}

QLineEdit* ListBox::Editor() const { return IsEditing() ? editor_.data() : nullptr; }

void ListBox::SetEditColumns(std::vector<int> columns) { editColumns_ = std::move(columns); }

std::vector<int> ListBox::EditColumnsOf(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return RowEditColumns ? RowEditColumns(row) : editColumns_;
}

int ListBox::EditColumnFor(int row, int column) const {
  if (TakesEdit(row, column)) return column;
  const std::vector<int> columns = EditColumnsOf(row);
  return columns.empty() ? -1 : columns.front();
}

bool ListBox::StepCell(int& row, int& column, int step) const {
  std::vector<int> columns = EditColumnsOf(row);
  const auto count = static_cast<int>(columns.size());
  const auto at = std::find(columns.begin(), columns.end(), column);
  const int position =
      (at == columns.end() ? (step > 0 ? -1 : count) : static_cast<int>(at - columns.begin())) +
      step;
  if (position >= 0 && position < count) {
    column = columns[static_cast<size_t>(position)];
    return true;
  }
  // On to the next row that takes an edit, over rows that take none.
  for (int next = row + step; next >= 0 && next < rowCount(); next += step) {
    columns = EditColumnsOf(next);
    if (columns.empty()) continue;
    row = next;
    column = step > 0 ? columns.front() : columns.back();
    return true;
  }
  return false;
}

bool ListBox::TakesEdit(int row, int column) const {
  const std::vector<int> columns = EditColumnsOf(row);
  return std::find(columns.begin(), columns.end(), column) != columns.end();
}

bool ListBox::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // The user's own ways into a cell (double-click, the edit key) open only
  // the cells that the row takes edits in; EditCell opens any cell.
  const bool asked = trigger == AllEditTriggers ||
                     (forcedEdit_.isValid() && forcedEdit_ == QPersistentModelIndex(index));
  if (!asked && RowEditColumns && index.isValid() && !TakesEdit(index.row(), index.column())) {
    return false;
  }
  return QTableWidget::edit(index, trigger, event);
}

void ListBox::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const QPersistentModelIndex committed = committed_;
  committed_ = QPersistentModelIndex();
  const QPersistentModelIndex edited = editing_;
  editing_ = QPersistentModelIndex();
  const std::vector<std::string> lines = std::exchange(pendingLines_, {});
  if (forcedEdit_.isValid()) {
    const int row = forcedEdit_.row();
    const int column = forcedEdit_.column();
    forcedEdit_ = QPersistentModelIndex();
    UpdateFlags(row, column);
  }
  // Return (which submits), Tab and Shift+Tab move on to another cell; the
  // list does that itself, once the edit's CellAction has run.
  const bool down = hint == QAbstractItemDelegate::SubmitModelCache;
  const int step = hint == QAbstractItemDelegate::EditNextItem       ? 1
                   : hint == QAbstractItemDelegate::EditPreviousItem ? -1
                                                                     : 0;
  QTableWidget::closeEditor(editor, step != 0 ? QAbstractItemDelegate::NoHint : hint);
  if (committed.isValid()) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const int row = committed.row() + 1 + static_cast<int>(i);
      InsertRow(row);
      SetCell(row, committed.column(), lines[i]);
    }
    if (CellAction) CellAction(committed.row(), committed.column());
  }
  if (!edited.isValid()) return;
  int row = edited.row();
  int column = edited.column();
  if (down) {
    // Only into a cell that the row below takes edits in: a row that does
    // not take this column is not opened.
    row += 1 + static_cast<int>(lines.size());
    if (TakesEdit(row, column)) EditCell(row, column);
  } else if (step != 0 && StepCell(row, column, step)) {
    EditCell(row, column);
  }
}

int ListBox::KeyboardRow() const {
  const int selected = ListIndex();
  if (selected >= 0) return selected;
  if (UnselectedKeyboardRow) return UnselectedKeyboardRow();
  const int last = rowCount() - 1;
  if (last < 0 || EditColumnsOf(last).empty()) return -1;
  for (int column = 0; column < columnCount(); ++column) {
    if (!Cell(last, column).empty()) return -1;
  }
  return last;
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const int row = IsEditing() ? -1 : KeyboardRow();
  if (row >= 0) {
    // The selected row's current cell, or its first editable one; a row
    // that is not selected (the keyboard row is the selected one when there
    // is one) is edited from its first editable cell. A row past the end
    // takes no edit.
    const QModelIndex current = currentIndex();
    const bool selected = ListIndex() >= 0;
    const int column = EditColumnFor(row, selected && current.row() == row ? current.column() : -1);
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (column >= 0 && modifiers == Qt::NoModifier &&
        (key == Qt::Key_F2 || key == Qt::Key_Return || key == Qt::Key_Enter)) {
      EditCell(row, column);
      event->accept();
      return;
    }
    const QString text = event->text();
    if (column >= 0 && !text.isEmpty() && text.at(0).isPrint() &&
        !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      EditCell(row, column);
      if (QLineEdit* line = Editor()) {
        // Typed over the whole text, as one step that Undo takes back.
        line->selectAll();
        line->insert(text);
      }
      event->accept();
      return;
    }
  }
  QTableWidget::keyPressEvent(event);
}

// The rows are not searched for what is typed: every key goes to the cell
// the keyboard edits.
void ListBox::keyboardSearch(const QString&) {}

void ListBox::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  editRequested_ = false;
  // A press below the last row (or beside the columns) selects nothing, so
  // that the keyboard turns to the entry row.
  if (!index.isValid()) clearSelection();
  if (index.isValid() && CellClick) {
    const QRect cell = visualRect(index);
    if (CellClick(index.row(), index.column(), at.x() - cell.x(), at.y() - cell.y())) {
      event->accept();
      return;
    }
  }
  const bool reopen = editRequested_;
  const QPersistentModelIndex editing = forcedEdit_;
  QTableWidget::mousePressEvent(event);
  // The press itself may end an editor that the click handler opened.
  if (reopen && editing.isValid() && !IsEditing()) EditCell(editing.row(), editing.column());
  dragging_ = false;
  dragRow_ = -1;
  if (RowMoved && event->button() == Qt::LeftButton && index.isValid() && !IsEditing()) {
    dragRow_ = index.row();
    dragStart_ = at;
  }
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
  if (dragRow_ >= 0 && (event->buttons() & Qt::LeftButton)) {
    if (!dragging_ && (event->position().toPoint() - dragStart_).manhattanLength() >=
                          QApplication::startDragDistance()) {
      dragging_ = true;
      viewport()->setCursor(Qt::ClosedHandCursor);
    }
    if (dragging_) {
      event->accept();
      return;
    }
  }
  QTableWidget::mouseMoveEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_) {
    const int from = dragRow_;
    int to = rowAt(event->position().toPoint().y());
    if (to < 0) to = event->position().toPoint().y() < 0 ? 0 : rowCount() - 1;
    dragging_ = false;
    dragRow_ = -1;
    viewport()->unsetCursor();
    event->accept();
    if (to != from && to >= 0) {
      MoveRow(from, to);
      if (RowMoved) RowMoved(from, to);
    }
    return;
  }
  dragRow_ = -1;
  QTableWidget::mouseReleaseEvent(event);
}

void ListBox::MoveRow(int from, int to) {
  if (from < 0 || from >= rowCount() || to < 0 || to >= rowCount() || from == to) return;
  std::vector<QTableWidgetItem*> cells;
  for (int c = 0; c < columnCount(); ++c) cells.push_back(takeItem(from, c));
  removeRow(from);
  insertRow(to);
  for (int c = 0; c < columnCount(); ++c) {
    if (cells[static_cast<size_t>(c)]) setItem(to, c, cells[static_cast<size_t>(c)]);
  }
  selectRow(to);
}

int ListBox::ListIndex() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

std::string ListBox::TextFont() const { return font().family().toStdString(); }

void ListBox::SetTextFont(const std::string& family) {
  QFont f = font();
  f.setFamily(QString::fromStdString(family));
  setFont(f);
}

double ListBox::TextSize() const { return font().pointSizeF(); }

void ListBox::SetTextSize(double points) {
  if (!(points > 0)) return;
  QFont f = font();
  f.setPointSizeF(std::min(points, 1000.0));
  setFont(f);
}

}  // namespace tamrix

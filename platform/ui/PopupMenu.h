#pragma once

#include <QComboBox>
#include <string>

namespace tamrix {

// A pop-up menu of text rows with at most one selected row.
class PopupMenu : public QComboBox {
  Q_OBJECT

 public:
  explicit PopupMenu(QWidget* parent);

  void AddRow(const std::string& text);
  void DeleteAllRows() { clear(); }
  int ListCount() const { return count(); }
  std::string List(int row) const;
  // Selects `row`; -1 (or any index out of range) selects no row.
  void SetListIndex(int row);
  // The selected row's text; empty when no row is selected.
  std::string Text() const;
};

}  // namespace tamrix

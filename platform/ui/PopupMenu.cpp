/*
 * Wraps a Qt combo box with string rows, where an out-of-range index reads as empty text or
 * selects nothing.
 */
#include "platform/ui/PopupMenu.h"

namespace tamrix {

PopupMenu::PopupMenu(QWidget* parent) : QComboBox(parent) {}

void PopupMenu::AddRow(const std::string& text) { addItem(QString::fromStdString(text)); }

std::string PopupMenu::List(int row) const {
  if (row < 0 || row >= count()) return "";
  return itemText(row).toStdString();
}

void PopupMenu::SetListIndex(int row) { setCurrentIndex(row >= 0 && row < count() ? row : -1); }

// With no row selected currentIndex() is -1, so List returns an empty string.
std::string PopupMenu::Text() const { return List(currentIndex()); }

}  // namespace tamrix

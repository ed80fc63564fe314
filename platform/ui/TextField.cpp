#include "platform/ui/TextField.h"

#include <limits>

namespace tamrix {

TextField::TextField(QWidget* parent, const std::string& text) : QLineEdit(parent) {
  // No length limit (Qt's default cuts a text at 32767 characters).
  setMaxLength(std::numeric_limits<int>::max());
  SetText(text);
}

TextField::TextField(QWidget* parent, const std::string& name, const QRect& geometry)
    : TextField(parent) {
  setObjectName(QString::fromStdString(name));
  setGeometry(geometry);
}

std::string TextField::Text() const { return text().toStdString(); }

void TextField::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

}  // namespace tamrix

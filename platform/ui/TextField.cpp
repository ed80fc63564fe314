#include "platform/ui/TextField.h"

namespace tamrix {

TextField::TextField(QWidget* parent, const std::string& text) : QLineEdit(parent) {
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

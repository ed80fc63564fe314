#include "platform/ui/TextField.h"

namespace tamrix {

TextField::TextField(QWidget* parent, const std::string& text) : QLineEdit(parent) {
  SetText(text);
}

std::string TextField::Text() const { return text().toStdString(); }

void TextField::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

}  // namespace tamrix

/*
 * Wraps QLabel so that text goes in and out as std::string, and hands mouse presses to an optional
 * MouseDown callback before the default handling.
 */
#include "platform/ui/Label.h"

#include <QMouseEvent>

namespace tamrix {

Label::Label(QWidget* parent, const std::string& text) : QLabel(parent) {
  // Plain text, so markup-like text is shown as written.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetText(text);
}

Label::Label(QWidget* parent, const std::string& name, const std::string& text,
             const QRect& geometry)
    : Label(parent, text) {
  setObjectName(QString::fromStdString(name));
  setGeometry(geometry);
}

std::string Label::Text() const { return text().toStdString(); }

void Label::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

void Label::SetTextSize(double points) {
  // Zero or negative sizes leave the current font untouched.
  if (points <= 0) return;
  QFont f = font();
  f.setPointSizeF(points);
  setFont(f);
}

void Label::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A press that MouseDown claims stops here; otherwise QLabel handles it.
  if (MouseDown && MouseDown(at.x(), at.y())) {
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

}  // namespace tamrix

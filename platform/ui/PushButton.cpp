/*
 * Adapts QPushButton so that a click runs Action when it is set; the default flag is mirrored in
 * default_ for Window's Return handling.
 */
#include "platform/ui/PushButton.h"

namespace tamrix {

PushButton::PushButton(QWidget* parent, const std::string& caption) : QPushButton(parent) {
  // Without this, a focused button could take Return for itself inside a dialog.
  setAutoDefault(false);
  SetCaption(caption);
  connect(this, &QPushButton::clicked, this, [this] {
    if (Action) Action();
  });
}

PushButton::PushButton(QWidget* parent, const std::string& name, const std::string& caption,
                       const QRect& geometry)
    : PushButton(parent, caption) {
  setObjectName(QString::fromStdString(name));
  setGeometry(geometry);
}

void PushButton::SetCaption(const std::string& caption) {
  setText(QString::fromStdString(caption));
}

void PushButton::SetDefault(bool value) {
  default_ = value;
  setDefault(value);
}

}  // namespace tamrix

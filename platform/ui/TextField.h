#pragma once

#include <QLineEdit>
#include <string>

namespace tamrix {

// A one-line, editable text field without a length limit.
class TextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit TextField(QWidget* parent, const std::string& text = "");
  // Named `name` (its object name) and placed at `geometry` in its parent.
  TextField(QWidget* parent, const std::string& name, const QRect& geometry);

  std::string Text() const;
  void SetText(const std::string& text);
};

}  // namespace tamrix

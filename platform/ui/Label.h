#pragma once

#include <QLabel>
#include <functional>
#include <string>

namespace tamrix {

// A static text. MouseDown gets the press position in the label's own
// coordinates and returns true when it handled the press.
class Label : public QLabel {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent, const std::string& text = "");
  // Named `name` (its object name) and placed at `geometry` in its parent.
  Label(QWidget* parent, const std::string& name, const std::string& text, const QRect& geometry);

  std::string Text() const;
  void SetText(const std::string& text);
  // In points; 0 keeps the system size.
  void SetTextSize(double points);
  void SetMultiline(bool multiline) { setWordWrap(multiline); }
  void SetAlignment(Qt::Alignment alignment) { setAlignment(alignment | Qt::AlignVCenter); }

  std::function<bool(int x, int y)> MouseDown;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tamrix

#pragma once

#include <QPushButton>
#include <functional>
#include <string>

namespace tamrix {

// A push button. Action runs when it is pressed (click, Space, or Return /
// Escape through its window when it carries the default / cancel flag).
class PushButton : public QPushButton {
  Q_OBJECT

 public:
  explicit PushButton(QWidget* parent, const std::string& caption = "");
  // Named `name` (its object name) and placed at `geometry` in its parent.
  PushButton(QWidget* parent, const std::string& name, const std::string& caption,
             const QRect& geometry);

  void SetCaption(const std::string& caption);
  // Return and Enter press the window's default button.
  bool Default() const { return default_; }
  void SetDefault(bool value);
  // Escape presses the first button of the window that carries this flag.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }

  std::function<void()> Action;

 private:
  bool default_ = false;
  bool cancel_ = false;
};

}  // namespace tamrix

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace tamrix {

// How far a long computation has come, as a percentage, drawn as the
// style's progress bar. Hidden until a report with a known total arrives.
// The bar changes only when the shown percentage does, so a computation may
// report as often as it likes (an explanation reports up to 2^20 times), and
// it never paints at once: it asks for a repaint, which happens when the
// event loop next runs (during a computation, when BusyScope lets it).
class ProgressBar : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent);

  // The shown percentage, 0 to 100.
  int Value() const { return value_; }
  // `done` steps of `total`; a total of 0 or less is an unknown size and
  // shows nothing new.
  void Report(long long done, long long total);

  // For its lifetime, the computations' progress reports (ReportProgress)
  // go to the bar; at its end the previous receiver comes back and, once the
  // bar's outermost scope ends, the bar hides.
  class Scope {
   public:
    explicit Scope(ProgressBar* bar);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    QPointer<ProgressBar> bar_;
    std::function<void(long long, long long)> saved_;
  };

 signals:
  void ValueChanged(int percent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int value_ = 0;
  int scopes_ = 0;
};

}  // namespace tamrix

/*
 * Turns done/total reports into a whole percentage from 0 to 100, drawn with the style's progress
 * bar. Scope sends the global progress reports to the bar while it lives, and counts nested scopes
 * so that only the outermost one's end hides the bar and resets it.
 */
#include "platform/ui/ProgressBar.h"

#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>

#include "platform/core/Hooks.h"

namespace tamrix {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) { hide(); }

void ProgressBar::Report(long long done, long long total) {
  if (total <= 0) return;
  // Clamping keeps the fraction within 0 to 1: done 3 of total 8 gives 0.375, which truncates to
  // 37 percent.
  const double fraction = static_cast<double>(std::clamp(done, 0LL, total)) / total;
  const int percent = std::min(100, static_cast<int>(fraction * 100.0));
  if (percent != value_) {
    value_ = percent;
    update();
    emit ValueChanged(percent);
  }
  if (isHidden()) show();
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QStyleOptionProgressBar option;
  option.initFrom(this);
  // Without it the style fills the bar upwards, as a vertical one.
  option.state |= QStyle::State_Horizontal;
  option.minimum = 0;
  option.maximum = 100;
  option.progress = value_;
  option.textVisible = false;
  QPainter painter(this);
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

ProgressBar::Scope::Scope(ProgressBar* bar) : bar_(bar) {
  if (bar_) ++bar_->scopes_;
  // The handler captures a guarded pointer, so reports that come after the bar is destroyed are
  // dropped.
  QPointer<ProgressBar> target = bar_;
  saved_ = SetProgressHandler([target](long long done, long long total) {
    if (target) target->Report(done, total);
  });
}

ProgressBar::Scope::~Scope() {
  SetProgressHandler(std::move(saved_));
  if (bar_ && --bar_->scopes_ == 0) {
    bar_->hide();
    bar_->value_ = 0;
  }
}

}  // namespace tamrix

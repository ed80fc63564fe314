/*
 * These tests check that a `ProgressBar` shows reports made through the global `ReportProgress`
 * hook. A `ProgressBar::Scope` routes reports to the bar, shows it, and on leaving hides it and
 * gives reports back to the handler that was there before. Nested scopes keep the bar up until the
 * outer one ends. Reports change the value only when the whole percentage changes, and painting
 * waits for the event loop.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <memory>

#include "platform/core/Hooks.h"
#include "platform/ui/ProgressBar.h"

namespace tamrix {
namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  // Returning false lets each paint event reach the bar, so counting does not change what is
  // drawn.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class ProgressBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(300, 40);
    // The window owns the bar and deletes it with itself, which is why the bar is held by a raw
    // pointer.
    bar = new ProgressBar(window.get());
    bar->setGeometry(10, 10, 120, 20);
    window->show();
    QApplication::processEvents();
  }
  std::unique_ptr<QWidget> window;
  ProgressBar* bar = nullptr;
};

TEST_F(ProgressBarTest, AMillionReportsChangeTheBarOnlyWithItsPercentage) {
  long long outside = 0;
  auto previous = SetProgressHandler([&](long long done, long long) { outside = done; });
  int changes = 0;
  QObject::connect(bar, &ProgressBar::ValueChanged, [&] { ++changes; });
  EXPECT_TRUE(bar->isHidden());
  {
    ProgressBar::Scope scope(bar);
    const long long total = 1 << 20;
    for (long long done = 0; done <= total; ++done) ReportProgress(done, total);
    EXPECT_EQ(bar->Value(), 100);
    // The 1,048,577 reports cover percentages 0 to 100, yet only 100 changes are counted, so the
    // report at 0 leaves the value unchanged.
    EXPECT_EQ(changes, 100);
    EXPECT_FALSE(bar->isHidden());
    {
      // A nested piece of work keeps the bar until the outer one ends.
      ProgressBar::Scope inner(bar);
      // A report of 1 out of 4 gives 25 percent.
      ReportProgress(1, 4);
      EXPECT_EQ(bar->Value(), 25);
    }
    EXPECT_FALSE(bar->isHidden());
  }
  EXPECT_TRUE(bar->isHidden());
  // The receiver from before the scope has the reports again.
  ReportProgress(7, 9);
  EXPECT_EQ(outside, 7);
  SetProgressHandler(previous);
}

TEST_F(ProgressBarTest, AReportPaintsOnlyWhenEventsAreProcessed) {
  ProgressBar::Scope scope(bar);
  ReportProgress(0, 10);
  // The bar is painted once before the filter is installed, so the counter starts from an idle
  // bar.
  QApplication::processEvents();
  PaintCounter counter;
  bar->installEventFilter(&counter);
  ReportProgress(5, 10);
  // The report alone must not paint synchronously.
  EXPECT_EQ(counter.paints, 0);
  QApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  EXPECT_EQ(bar->Value(), 50);
  // An unknown size shows nothing new.
  ReportProgress(3, 0);
  EXPECT_EQ(bar->Value(), 50);
}

TEST_F(ProgressBarTest, TheBarFillsFromTheLeftAsFarAsTheWorkHasCome) {
  ProgressBar::Scope scope(bar);
  // A pixel of the bar's middle row, a fifth in from either end.
  auto pixels = [&] {
    const QImage image = bar->grab().toImage();
    const int y = image.height() / 2;
    // At half progress the pixel at 20 percent of the width should be filled and the one at 80
    // percent should not.
    return std::pair(image.pixel(image.width() / 5, y), image.pixel(image.width() * 4 / 5, y));
  };
  ReportProgress(0, 10);
  const auto [emptyLeft, emptyRight] = pixels();
  ReportProgress(5, 10);
  const auto [halfLeft, halfRight] = pixels();
  ReportProgress(10, 10);
  const auto [fullLeft, fullRight] = pixels();
  EXPECT_NE(halfLeft, emptyLeft);    // filled
  EXPECT_EQ(halfRight, emptyRight);  // not yet
  EXPECT_NE(fullRight, emptyRight);
}

}  // namespace
}  // namespace tamrix

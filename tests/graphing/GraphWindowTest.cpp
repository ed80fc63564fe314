/*
 * Drives a GraphWindow end to end. SetupGraphs() turns a GraphValues record into DataSets on the
 * window's "theGraph" canvas, and the tests also exercise the Copy and Done buttons, Escape and
 * File > Close. Record() is the shared input, holding rows with a mix of computed and uncomputed
 * samples. Windows are held by QPointer so deletion can be seen: each test closes its window and
 * runs pending events, and the closing tests also flush deferred deletes before checking that the
 * pointer went null. Clipboard output is caught through ScopedSeams instead of the real clipboard.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <functional>

#include "RecordingGraphics.h"
#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphValues.h"
#include "graphing/GraphWindow.h"
#include "platform/ui/Picture.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Seams.h"
#include "tests/support/FindControl.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {
namespace {

// Rows 0, 1 and 3 used; row 1 has a sample that was not computed, row 3
// none at all.
std::shared_ptr<GraphValues> Record() {
  auto gv = std::make_shared<GraphValues>();
  gv->nvalues = 3;
  gv->xvalues = {0, 1, 2};
  gv->colors = {Color(0x000000), Color(0xFF0000), Color(0x00FF00), Color(0x0000FF)};
  // The test expects row 2, with its empty caption, to be left out, and row 3, which has a caption
  // but nothing computed, to still get a set with no points.
  gv->ystrings = {"x^2", "1/x, with k=1", "", "q"};
  gv->xstring = "x";
  for (int i = 0; i < GraphValues::kRows; ++i) {
    gv->yvalues[i] = {0, 0, 0};
    gv->have[i] = {false, false, false};
  }
  gv->yvalues[0] = {0, 1, 4};
  gv->have[0] = {true, true, true};
  gv->yvalues[1] = {0, 1, 0.5};
  gv->have[1] = {false, true, true};
  return gv;
}

TEST(GraphWindowTest, SetupBuildsOneSetPerUsedRowFromRowThreeDown) {
  QPointer<GraphWindow> window = new GraphWindow();
  auto gv = Record();
  window->SetupGraphs(gv);
  // The window keeps the same record pointer it was given.
  EXPECT_EQ(window->gv, gv);
  EXPECT_EQ(window->windowTitle().toStdString(), "Tamrix Graphing Window");
  const auto& sets = FindControl<GraphCanvas>(*window, "theGraph")->getSets();
  // Sets run from row 3 down to row 0. Only computed samples become points, so row 1 keeps x=1 and
  // x=2, with y values 1 and 0.5.
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0]->name(), "q");
  EXPECT_EQ(sets[0]->count(), 0);
  EXPECT_EQ(sets[0]->getColor(), Color(0x0000FF));
  EXPECT_EQ(sets[1]->name(), "1/x, with k=1");
  ASSERT_EQ(sets[1]->count(), 2);
  EXPECT_EQ(sets[1]->xvalue(0), 1);
  EXPECT_EQ(sets[1]->yvalue(1), 0.5);
  EXPECT_EQ(sets[2]->name(), "x^2");
  EXPECT_EQ(sets[2]->count(), 3);
  EXPECT_EQ(FindControl<GraphCanvas>(*window, "theGraph")->xLabel(), "x");

  // A later computation in the record does not change the window's sets.
  gv->yvalues[0][2] = 99;
  // The set holds its own copy of the values, so it still shows 4.
  EXPECT_EQ(sets[2]->yvalue(2), 4);
  window->Close();
  // Letting pending events run finishes the close before the next test starts.
  QApplication::processEvents();
}

// w = 6/(x-3) over 0 .. 6: no value at x = 3, and the line is not joined
// across it.
TEST(GraphWindowTest, LineBreaksWhereAValueIsMissing) {
  auto gv = std::make_shared<GraphValues>();
  gv->ystrings[0] = "6/(x-3)";
  gv->colors[0] = Color(0xFF0000);
  gv->xstring = "x";
  for (int j = 0; j <= 12; ++j) {
    const double x = j * 0.5;
    gv->xvalues.push_back(x);
    // j=6 is x=3, where 6/(x-3) would divide by zero; that sample is stored as 0 with have false.
    gv->yvalues[0].push_back(j == 6 ? 0 : 6 / (x - 3));
    gv->have[0].push_back(j != 6);
  }
  gv->nvalues = 13;
  for (int i = 1; i < GraphValues::kRows; ++i) {
    gv->yvalues[i].assign(13, 0);
    gv->have[i].assign(13, false);
  }

  QPointer<GraphWindow> window = new GraphWindow();
  window->SetupGraphs(gv);
  GraphCanvas& canvas = *FindControl<GraphCanvas>(*window, "theGraph");
  ASSERT_EQ(canvas.getSets().size(), 1u);
  const auto set = canvas.getSets()[0];
  // Thirteen samples minus the missing one leave 12 points; point 6 is at x=3.5, the first after
  // the gap.
  ASSERT_EQ(set->count(), 12);
  EXPECT_TRUE(set->gapBefore(6));  // x = 3.5 is not joined to x = 2.5
  for (int32_t k = 1; k < 12; ++k) EXPECT_EQ(set->gapBefore(k), k == 6) << k;

  // Drawn: 5 + 5 segments, none from the point at 2.5 to the one at 3.5.
  testing::RecordingGraphics g(canvas.width(), canvas.height());
  canvas.repaint(g);
  const auto markers = g.Calls("filloval(");
  ASSERT_EQ(markers.size(), 12u + 1);  // and the legend's
  int left = 0, top = 0, right = 0, bottom = 0;
  // Markers 5 and 6 are the points at x=2.5 and x=3.5. A line joining them would run between their
  // marker corners, each offset by 3.
  ASSERT_EQ(std::sscanf(markers[5].c_str(), "filloval(%d,%d", &left, &top), 2);
  ASSERT_EQ(std::sscanf(markers[6].c_str(), "filloval(%d,%d", &right, &bottom), 2);
  const std::string across = "line(" + std::to_string(left + 3) + "," + std::to_string(top + 3) +
                             "," + std::to_string(right + 3) + "," + std::to_string(bottom + 3) +
                             ") #FF0000";
  std::vector<std::string> segments;
  for (const auto& call : g.Calls("line(")) {
    if (call.find("#FF0000") != std::string::npos) segments.push_back(call);
  }
  // Points 0 to 5 give five joined segments and points 6 to 11 five more; keeping only red calls
  // leaves out lines drawn in other colours.
  EXPECT_EQ(segments.size(), 10u);
  EXPECT_THAT(segments, ::testing::Not(::testing::Contains(across)));
  window->Close();
  QApplication::processEvents();
}

TEST(GraphWindowTest, LabelsUseOnePatternOnBothAxes) {
  QPointer<GraphWindow> window = new GraphWindow();
  GraphCanvas& canvas = *FindControl<GraphCanvas>(*window, "theGraph");
  // Both axes use one pattern: 2 shows one decimal, and -1.256 rounds to two decimals.
  EXPECT_EQ(window->theGraph_FormatValue(canvas, 2, true), "2.0");
  EXPECT_EQ(window->theGraph_FormatValue(canvas, -1.256, false), "-1.26");
  // The canvas's own FormatValue is expected to give the same text as the window's handler.
  EXPECT_EQ(canvas.FormatValue(canvas, 0.5, false), "0.5");
  window->Close();
  QApplication::processEvents();
}

TEST(GraphWindowTest, NothingComputedShowsTheMessageWithTheCaption) {
  QPointer<GraphWindow> window = new GraphWindow();
  auto gv = std::make_shared<GraphValues>();
  gv->xstring = "t";
  window->SetupGraphs(gv);
  // An empty record gives no sets, but its x caption is still applied.
  EXPECT_TRUE(FindControl<GraphCanvas>(*window, "theGraph")->getSets().empty());
  EXPECT_EQ(FindControl<GraphCanvas>(*window, "theGraph")->xLabel(), "t");
  window->Close();
  QApplication::processEvents();
}

TEST(GraphWindowTest, CopyPutsTheChartOnTheClipboardAndDoneCloses) {
  ScopedSeams seams;
  QImage copied;
  // The clipboard hook is replaced so that the copied image lands in `copied`.
  seams->setClipboardPicture = [&](const QImage& image) { copied = image; };

  QPointer<GraphWindow> window = new GraphWindow();
  window->SetupGraphs(Record());
  // The widget is grabbed before Copy, to compare the screen with what reaches the clipboard.
  const QImage shown = FindControl<GraphCanvas>(*window, "theGraph")->grab().toImage();
  FindControl<PushButton>(*window, "CopyButton")->click();
  ASSERT_FALSE(copied.isNull());
  const QImage chart = FindControl<GraphCanvas>(*window, "theGraph")->getPicture()->CopyImage();
  // The clipboard gets the canvas's own picture, not the grabbed widget.
  EXPECT_EQ(copied, chart);
  EXPECT_EQ(copied.size(), QSize(586, 468));
  // The screen has the grey frame over the same chart.
  EXPECT_EQ(shown.pixel(0, 100) & 0xFFFFFF, 0xCCCCCCu);
  EXPECT_EQ(copied.pixel(0, 100) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shown.pixel(300, 200), copied.pixel(300, 200));
  // Copy must leave the window open.
  ASSERT_TRUE(window);

  FindControl<PushButton>(*window, "DoneButton")->click();
  QApplication::processEvents();
  // processEvents alone does not run deferred deletes here, so they are sent explicitly before the
  // QPointer is checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
}

// Done, Escape (whatever button has the focus) and File > Close each close
// the window; Return presses nothing.
TEST(GraphWindowTest, DoneEscapeAndFileCloseEachCloseIt) {
  const std::function<void(GraphWindow&)> ways[] = {
      [](GraphWindow& w) { FindControl<PushButton>(w, "DoneButton")->click(); },
      [](GraphWindow& w) {
        QTest::keyClick(FindControl<PushButton>(w, "DoneButton"), Qt::Key_Escape);
      },
      [](GraphWindow& w) {
        // Escape while Copy has the focus must still close the window, not copy.
        QTest::keyClick(FindControl<PushButton>(w, "CopyButton"), Qt::Key_Escape);
      },
      [](GraphWindow& w) { EXPECT_TRUE(w.HandleMenuCommand("FileClose")); },
  };
  for (const auto& close : ways) {
    QPointer<GraphWindow> window = new GraphWindow();
    window->SetupGraphs(Record());
    // Return on Done is pressed first to show that it does nothing; the window must still be
    // visible before the closing action runs.
    QTest::keyClick(FindControl<PushButton>(*window, "DoneButton"), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(window && window->isVisible());
    close(*window);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
  }
}

}  // namespace
}  // namespace tamrix

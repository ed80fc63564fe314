#include <gmock/gmock.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphNode.h"
#include "platform/core/Hooks.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"

namespace tamrix {
namespace {

// Counts the drawings of the chart.
class CountingCanvas : public GraphCanvas {
 public:
  using GraphCanvas::repaint;
  void repaint(Graphics& g) override {
    ++repaints;
    GraphCanvas::repaint(g);
  }
  int repaints = 0;
};

std::shared_ptr<DataSet> Rising(Color colour) {
  auto set = std::make_shared<DataSet>("rising", colour);
  for (int i = 0; i < 3; ++i) set->addValue(i, 10.0 * i);
  return set;
}

// Paints the canvas as the framework would, into an image of its size.
QImage PaintCanvas(GraphCanvas& canvas) {
  QImage image(canvas.width(), canvas.height(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  Graphics g(&painter, canvas.width(), canvas.height());
  canvas.Event_Paint(g);
  painter.end();
  return image;
}

uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class CanvasRenderTest : public ::testing::Test {
 protected:
  CanvasRenderTest() {
    canvas.resize(400, 300);
    canvas.addSet(Rising(Color(0xFF0000)));
  }
  CountingCanvas canvas;
};

TEST_F(CanvasRenderTest, PointAtTheMaximumCornerHasItsSetsColour) {
  const QImage image = PaintCanvas(canvas);
  // The maximum maps to column W - 20 and row 40.
  EXPECT_EQ(Rgb(image, 380, 40), 0xFF0000u);
  EXPECT_EQ(Rgb(image, 377, 40), 0x000000u);  // the disc's black outline
  EXPECT_EQ(Rgb(image, 200, 10), 0xFFFFFFu);  // cleared background
  // Through the widget's own paint as well.
  const QImage grabbed = canvas.grab().toImage();
  EXPECT_EQ(Rgb(grabbed, 380, 40), 0xFF0000u);
}

TEST_F(CanvasRenderTest, CrosshairAndHoverLabelFollowThePointer) {
  canvas.Event_MouseMove(100, 150);
  QImage image = PaintCanvas(canvas);
  EXPECT_EQ(Rgb(image, 100, 10), 0xCCCCCCu);
  EXPECT_EQ(Rgb(image, 390, 150), 0xCCCCCCu);
  EXPECT_FALSE(canvas.hoveredNode());

  canvas.Event_MouseMove(380, 40);
  ASSERT_TRUE(canvas.hoveredNode());
  EXPECT_EQ(canvas.hoveredNode()->xText(), "2");
  EXPECT_EQ(canvas.hoveredNode()->yText(), "20");
  image = PaintCanvas(canvas);
  QImage probe(1, 1, QImage::Format_RGB32);
  QPainter painter(&probe);
  const int ascent = Graphics(&painter, 1, 1).TextAscent();
  // The label's top-left corner is 4 right of the pointer and A + 3 above it.
  EXPECT_EQ(Rgb(image, 384, 40 - ascent - 3), 0x000000u);
  EXPECT_EQ(Rgb(image, 385, 40 - ascent - 2), 0xFFFFE6u);

  canvas.Event_MouseExit();
  EXPECT_EQ(canvas.pointerX(), -1);
  EXPECT_EQ(canvas.pointerY(), -1);
  EXPECT_TRUE(canvas.hoveredNode());  // kept until the next move
}

TEST_F(CanvasRenderTest, NodeIsMadeOnceWhileThePointerStaysOverItsPoint) {
  int formatted = 0;
  canvas.FormatValue = [&](GraphCanvas&, double, bool) {
    ++formatted;
    return std::string();
  };
  PaintCanvas(canvas);
  const int afterDrawing = formatted;
  canvas.Event_MouseMove(380, 40);
  const auto first = canvas.hoveredNode();
  ASSERT_TRUE(first);
  EXPECT_EQ(formatted, afterDrawing + 2);  // its y and x texts
  const auto label = first->composedLabel();
  canvas.Event_MouseMove(382, 42);  // still within its box
  EXPECT_EQ(canvas.hoveredNode(), first);
  EXPECT_EQ(canvas.hoveredNode()->composedLabel(), label);
  EXPECT_EQ(formatted, afterDrawing + 2);

  canvas.forceUpdate();  // a new drawing makes a new node
  PaintCanvas(canvas);
  canvas.Event_MouseMove(380, 40);
  ASSERT_TRUE(canvas.hoveredNode());
  EXPECT_NE(canvas.hoveredNode(), first);
  EXPECT_EQ(canvas.hoveredNode()->xText(), "2");
}

TEST_F(CanvasRenderTest, TheLastNodeUnderThePointerWins) {
  auto other = std::make_shared<DataSet>("other", Color(0x0000FF));
  other->addValue(0, 0);
  other->addValue(2, 20);
  canvas.addSet(other);
  PaintCanvas(canvas);
  canvas.Event_MouseMove(380, 40);
  ASSERT_TRUE(canvas.hoveredNode());
  EXPECT_EQ(canvas.hoveredNode()->colour(), Color(0x0000FF));
}

TEST_F(CanvasRenderTest, ChartIsRedrawnOnlyWhenMarkedOrResized) {
  PaintCanvas(canvas);
  EXPECT_EQ(canvas.repaints, 1);
  canvas.Event_MouseMove(50, 50);
  PaintCanvas(canvas);
  PaintCanvas(canvas);
  EXPECT_EQ(canvas.repaints, 1);

  canvas.addSet(Rising(Color(0x00FF00)));
  EXPECT_TRUE(canvas.needsRepaint());
  const auto before = canvas.getPicture();
  canvas.Event_MouseMove(60, 60);
  PaintCanvas(canvas);
  EXPECT_EQ(canvas.repaints, 2);
  EXPECT_EQ(canvas.getPicture(), before);  // same picture, drawn again

  canvas.resize(500, 320);
  const QImage image = PaintCanvas(canvas);
  EXPECT_EQ(canvas.repaints, 3);
  EXPECT_NE(canvas.getPicture(), before);
  EXPECT_EQ(canvas.getPicture()->Width(), 500);
  EXPECT_EQ(Rgb(image, 480, 40), 0x00FF00u);  // the later set is on top
}

TEST_F(CanvasRenderTest, PaintArrivingWhileTheChartIsDrawnWaitsForTheNextPaint) {
  // Drawing the chart calls the background-task hook, through which a busy
  // window lets pending events in: here a resize and the paint it brings.
  bool nested = false;
  QImage nestedImage;
  auto previous = SetBackgroundTasksHandler([&] {
    if (nested) return;
    nested = true;
    canvas.resize(500, 320);
    nestedImage = PaintCanvas(canvas);
  });
  PaintCanvas(canvas);
  SetBackgroundTasksHandler(previous);
  ASSERT_TRUE(nested);
  EXPECT_EQ(canvas.repaints, 1);
  EXPECT_EQ(Rgb(nestedImage, 10, 10), 0xFF00FFu);  // it drew nothing

  const QImage image = PaintCanvas(canvas);
  EXPECT_EQ(canvas.repaints, 2);
  EXPECT_EQ(canvas.getPicture()->Width(), 500);
  EXPECT_EQ(Rgb(image, 480, 40), 0xFF0000u);
}

TEST_F(CanvasRenderTest, HoveredNodeOutlivesTheRepaintThatDropsIt) {
  PaintCanvas(canvas);
  canvas.Event_MouseMove(380, 40);
  auto hovered = canvas.hoveredNode();
  ASSERT_TRUE(hovered);
  canvas.reset();
  PaintCanvas(canvas);  // nodes emptied, label still drawn
  EXPECT_EQ(canvas.plottedPointCount(), 0);
  EXPECT_EQ(canvas.hoveredNode(), hovered);
  canvas.Event_MouseExit();
  PaintCanvas(canvas);  // label above the top edge
  canvas.Event_MouseMove(5, 5);
  EXPECT_FALSE(canvas.hoveredNode());
}

TEST_F(CanvasRenderTest, PaintEventIsRaisedLastWithTheCrosshairGrey) {
  Color seen;
  int calls = 0;
  canvas.Paint = [&](GraphCanvas& c, Graphics& g) {
    EXPECT_EQ(&c, &canvas);
    seen = g.ForeColor();
    ++calls;
    g.DrawRect(0, 0, g.Width(), g.Height());
  };
  const QImage image = PaintCanvas(canvas);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, Color(0xCCCCCC));
  EXPECT_EQ(Rgb(image, 0, 150), 0xCCCCCCu);
  EXPECT_EQ(Rgb(image, 399, 150), 0xCCCCCCu);
}

TEST_F(CanvasRenderTest, PictureHoldsTheChartWithoutTheOverlay) {
  canvas.Event_MouseMove(100, 150);
  PaintCanvas(canvas);
  const QImage chart = canvas.getPicture()->CopyImage();
  EXPECT_EQ(Rgb(chart, 100, 10), 0xFFFFFFu);
  EXPECT_EQ(Rgb(chart, 380, 40), 0xFF0000u);
}

// A canvas on a screen of `ratio` device pixels per pixel.
class RatioCanvas : public GraphCanvas {
 public:
  double ratio = 1;

 protected:
  double PixelRatio() const override { return ratio; }
};

// At a scale factor the chart is drawn with the screen's own pixels and
// shown pixel for pixel, not drawn small and stretched (which blurs it); a
// screen of another ratio gets a new drawing. The hover label likewise.
TEST(CanvasPixelRatioTest, TheChartIsDrawnAtTheScreensPixelRatio) {
  RatioCanvas canvas;
  canvas.resize(247, 244);
  canvas.addSet(Rising(Color(0xFF0000)));
  canvas.xLabel("x");
  for (const double ratio : {1.0, 2.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    canvas.ratio = ratio;
    Picture screen(247, 244, 32, ratio);
    canvas.Event_Paint(screen.graphics());
    const auto chart = canvas.getPicture();
    EXPECT_EQ(chart->Width(), 247);
    EXPECT_EQ(chart->Height(), 244);
    EXPECT_EQ(chart->Image().size(), QSize(static_cast<int>(std::ceil(247 * ratio)),
                                           static_cast<int>(std::ceil(244 * ratio))));
    // With the pointer outside, the screen shows the chart's pixels as they
    // are.
    EXPECT_TRUE(screen.Image() == chart->Image());
  }
  // The same drawing at ratio 2 has finer text than the one at 1 doubled:
  // the pictures differ.
  canvas.ratio = 1;
  Picture once(247, 244, 32, 1);
  canvas.Event_Paint(once.graphics());
  const QImage doubled =
      canvas.getPicture()->Image().scaled(494, 488, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  canvas.ratio = 2;
  Picture twice(247, 244, 32, 2);
  canvas.Event_Paint(twice.graphics());
  EXPECT_FALSE(canvas.getPicture()->Image().convertToFormat(doubled.format()) == doubled);

  GraphNode node("1.5", "2", 10, 10, 6, Color(0xFF0000));
  EXPECT_EQ(node.composedLabel(2)->Image().size(), node.composedLabel(1)->Image().size() * 2);
  EXPECT_EQ(node.composedLabel(1), node.composedLabel(1));
}

TEST(CanvasExtremeValuesTest, HugeAndTinyValuesDrawWithoutFailing) {
  GraphCanvas canvas;
  canvas.resize(300, 200);
  auto set = std::make_shared<DataSet>("wide", Color(0x0000FF));
  set->addValue(-1e300, 1e-300);
  set->addValue(1e300, -1e300);
  set->addValue(0, std::numeric_limits<double>::max());
  canvas.addSet(set);
  auto zeros = std::make_shared<DataSet>("zeros", Color(0xFF0000));
  zeros->addValue(0, 0);
  zeros->addValue(0, 0);
  canvas.addSet(zeros);
  canvas.showZero(true);
  canvas.yLabel("y");
  PaintCanvas(canvas);
  EXPECT_EQ(canvas.plottedPointCount(), 5);
}

}  // namespace
}  // namespace tamrix

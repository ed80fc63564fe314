#include <gmock/gmock.h>

#include <cmath>

#include "RecordingGraphics.h"
#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphNode.h"
#include "platform/core/Text.h"

namespace tamrix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::RecordingGraphics;

std::shared_ptr<DataSet> Line(const std::string& name, Color colour, int points, double slope = 10,
                              double start = 0) {
  auto set = std::make_shared<DataSet>(name, colour);
  for (int i = 0; i < points; ++i) set->addValue(start + i, slope * (start + i));
  return set;
}

// A canvas of 400 by 300 drawing into the recording context.
class CanvasLayoutTest : public ::testing::Test {
 protected:
  CanvasLayoutTest() : g(400, 300) { canvas.resize(400, 300); }
  GraphCanvas canvas;
  RecordingGraphics g;
};

TEST_F(CanvasLayoutTest, OneSetPinsAxesTicksSegmentsNodesAndLegend) {
  canvas.addSet(Line("s", Color(0xFF0000), 3));
  canvas.repaint(g);
  EXPECT_THAT(g.calls,
              ElementsAreArray({"clear(0,0,400,300)",
                                // axes: y axis at the margin (widest of "0" and "20" plus 15), x
                                // axis two ascents above the bottom
                                "line(27,0,27,280) #000000", "line(27,280,400,280) #000000",
                                // tick 1, labelled
                                "line(145,278,145,280) #000000", "bold(141,292) #000000 0",
                                "line(27,200,29,200) #000000", "bold(10,205) #000000 0",
                                // point 1
                                "filloval(142,197,6,6) #FF0000", "oval(142,197,6,6) #000000",
                                // tick 2, not labelled
                                "line(262,278,262,280) #000000", "line(27,120,29,120) #000000",
                                "line(145,200,263,120) #FF0000", "filloval(260,117,6,6) #FF0000",
                                "oval(260,117,6,6) #000000",
                                // tick 3 (the last), labelled; the maximum lands at (W - 20, 40)
                                "line(380,278,380,280) #000000", "bold(377,292) #000000 2",
                                "line(27,40,29,40) #000000", "bold(7,45) #000000 20",
                                "line(263,120,380,40) #FF0000", "filloval(377,37,6,6) #FF0000",
                                "oval(377,37,6,6) #000000",
                                // legend row and box
                                "filloval(377,262,6,6) #FF0000", "oval(377,262,6,6) #000000",
                                "text(386,270) #000000 s", "rect(374,255,21,20) #000000"}));
  EXPECT_EQ(canvas.maxCount(), 3);
  EXPECT_EQ(canvas.plottedPointCount(), 3);
  const auto node = canvas.nodeAt(263, 120);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->xText(), "1");
  EXPECT_EQ(node->yText(), "10");
  EXPECT_EQ(node->left(), 260);
  EXPECT_EQ(node->top(), 117);
}

TEST_F(CanvasLayoutTest, CaptionsTitleAndZeroLines) {
  canvas.addSet(Line("s", Color(0xFF0000), 3, 10, -1));  // x -1..1, y -10..10
  canvas.xLabel("time");
  canvas.yLabel(" v ");
  canvas.graphName("T");
  canvas.axisColor(Color(0x0000FF));
  canvas.labelColor(Color(0x00AA00));
  canvas.showZero(true);
  canvas.repaint(g);
  // Margin: "-10" (18) + 15 + the y caption band (10 + 8).
  EXPECT_THAT(g.Calls("line(51,0"), ElementsAre("line(51,0,51,268) #0000FF"));
  EXPECT_THAT(g.Calls("text"),
              ElementsAre("text(188,293) #00AA00 time", "text(386,256) #000000 s"));
  EXPECT_THAT(g.Calls("rotated"), ElementsAre("rotated(12,150)  v  Arial 10 #00AA00 4.712385"));
  // Zero lines cross the middle of the plot, in light grey.
  EXPECT_THAT(g.Calls("line(51,116,400"), ElementsAre("line(51,116,400,116) #DDDDDD"));
  EXPECT_THAT(g.Calls("line(271,0"), ElementsAre("line(271,0,271,268) #DDDDDD"));
  // Title box: shadow, white box, black border, bold title text.
  const size_t n = g.calls.size();
  ASSERT_GE(n, 4u);
  EXPECT_THAT(std::vector<std::string>(g.calls.end() - 4, g.calls.end()),
              ElementsAre("fillrect(194,5,17,17) #888888", "fillrect(192,3,17,17) #FFFFFF",
                          "rect(192,3,17,17) #000000", "bold(197,15) #000000 T"));
  // The legend rises by the x caption's band.
  EXPECT_THAT(g.Calls("rect(374"), ElementsAre("rect(374,241,21,20) #000000"));
}

TEST_F(CanvasLayoutTest, NoDrawableSetShowsTheMessage) {
  canvas.addSet(Line("one", Color(0x00FF00), 1));
  canvas.graphName(" ");
  canvas.repaint(g);
  EXPECT_THAT(g.Calls("bold"), ElementsAre("bold(109,150) #000000 Not enough data for chart.",
                                           "bold(197,15) #000000  "));
  // The one-point set still has its legend row.
  EXPECT_THAT(g.Calls("text"), ElementsAre("text(374,270) #000000 one"));
  EXPECT_EQ(canvas.maxCount(), 0);

  RecordingGraphics empty(400, 300);
  GraphCanvas bare;
  bare.resize(400, 300);
  bare.repaint(empty);
  EXPECT_THAT(empty.calls, ElementsAre("clear(0,0,400,300)",
                                       "bold(109,150) #000000 Not enough data for chart."));
}

// Records each plotting call instead of drawing it.
class SpyCanvas : public GraphCanvas {
 public:
  using GraphCanvas::drawSet;
  struct Call {
    std::string name;
    double miny, maxy, minx, maxx;
    int32_t n;
    bool axes;
  };
  void drawSet(const std::shared_ptr<DataSet>& set, Graphics&, double miny, double maxy,
               double minx, double maxx, int32_t n, bool axes) override {
    calls.push_back({set->name(), miny, maxy, minx, maxx, n, axes});
  }
  std::string AxesSet() const {
    std::string name;
    for (const auto& c : calls) {
      if (c.axes) name += c.name;
    }
    return name;
  }
  std::vector<Call> calls;
};

TEST(CanvasRepaintTest, TheLongestSetDrawsTheAxes) {
  struct Case {
    std::vector<int> counts;
    std::string axes;
    std::string drawn;
  } cases[] = {
      {{50, 50, 50}, "c", "abc"}, {{60, 60, 50}, "a", "abc"}, {{50, 60, 60}, "c", "abc"},
      {{1, 40, 40}, "b", "bc"},   {{40, 1, 40}, "a", "ac"},   {{0, 2}, "b", "b"},
  };
  for (const auto& c : cases) {
    SpyCanvas canvas;
    canvas.resize(300, 200);
    for (size_t i = 0; i < c.counts.size(); ++i) {
      canvas.addSet(Line(std::string(1, static_cast<char>('a' + i)), Color(), c.counts[i]));
    }
    RecordingGraphics g(300, 200);
    canvas.repaint(g);
    std::string drawn;
    for (const auto& call : canvas.calls) drawn += call.name;
    EXPECT_EQ(canvas.AxesSet(), c.axes) << ::testing::PrintToString(c.counts);
    EXPECT_EQ(drawn, c.drawn) << ::testing::PrintToString(c.counts);
  }
}

TEST(CanvasRepaintTest, RangesCoverEveryDrawnSetAndEmptyRangesWiden) {
  SpyCanvas canvas;
  canvas.resize(300, 200);
  canvas.addSet(Line("a", Color(), 3, 1, 5));    // x 5..7, y 5..7
  canvas.addSet(Line("b", Color(), 4, -2, -1));  // x -1..2, y -4..2
  RecordingGraphics g(300, 200);
  canvas.repaint(g);
  ASSERT_EQ(canvas.calls.size(), 2u);
  const auto& c = canvas.calls[0];
  EXPECT_EQ(c.miny, -4);
  EXPECT_EQ(c.maxy, 7);
  EXPECT_EQ(c.minx, -1);
  EXPECT_EQ(c.maxx, 7);
  EXPECT_EQ(c.n, 4);

  struct Case {
    double y;
    double low, high;
  } cases[] = {{3, 3, 6}, {-3, -3, -6}, {0, 0, 0}};
  for (const auto& k : cases) {
    SpyCanvas flat;
    flat.resize(300, 200);
    auto set = std::make_shared<DataSet>("f", Color());
    set->addValue(1, k.y);
    set->addValue(2, k.y);
    flat.addSet(set);
    flat.repaint(g);
    ASSERT_EQ(flat.calls.size(), 1u);
    EXPECT_EQ(flat.calls[0].miny, k.low);
    EXPECT_EQ(flat.calls[0].maxy, k.high);
  }
}

TEST_F(CanvasLayoutTest, TickLabelsFollowTheTickMarkCount) {
  struct Case {
    int32_t tickMarks;
    std::vector<std::string> labelled;
  } cases[] = {
      {0, {"x1", "x5"}},
      {-2, {"x1", "x5"}},
      {2, {"x1", "x4", "x5"}},
      {5, {"x1", "x2", "x3", "x4", "x5"}},
      {9, {"x1", "x2", "x3", "x4", "x5"}},
  };
  for (const auto& c : cases) {
    GraphCanvas tc;
    tc.resize(400, 300);
    tc.FormatValue = [](GraphCanvas&, double v, bool isY) {
      return (isY ? "y" : "x") + std::to_string(static_cast<int>(std::lround(v)));
    };
    tc.tickMarks = c.tickMarks;
    tc.addSet(Line("s", Color(), 5, 1, 1));
    RecordingGraphics rg(400, 300);
    tc.repaint(rg);
    std::vector<std::string> xs;
    std::vector<std::string> ys;
    for (const auto& call : rg.Calls("bold")) {
      const std::string text = call.substr(call.rfind(' ') + 1);
      (text[0] == 'x' ? xs : ys).push_back(text);
    }
    EXPECT_EQ(xs, c.labelled) << c.tickMarks;
    EXPECT_EQ(ys.size(), c.labelled.size()) << c.tickMarks;
    // The nodes carry the handler's texts.
    const auto last = tc.nodeAt(380, 40);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->xText(), "x5");
    EXPECT_EQ(last->yText(), "y5");
  }
}

// The recorded tick labels (bold texts): left end, baseline, width (7
// pixels per bold byte) and text; those on the x labels' baseline row, or
// the others.
struct DrawnLabel {
  int left;
  int baseline;
  int width;
  std::string text;
};
std::vector<DrawnLabel> TickLabels(const RecordingGraphics& g, int xRow, bool onXRow) {
  std::vector<DrawnLabel> labels;
  for (const auto& call : g.Calls("bold(")) {
    int left = 0, baseline = 0;
    std::sscanf(call.c_str(), "bold(%d,%d", &left, &baseline);
    const std::string text = call.substr(call.find(' ', call.find(' ') + 1) + 1);
    if ((baseline == xRow) != onXRow) continue;
    labels.push_back({left, baseline, static_cast<int>(text.size()) * 7, text});
  }
  return labels;
}
std::vector<std::string> Texts(const std::vector<DrawnLabel>& labels) {
  std::vector<std::string> texts;
  for (const auto& label : labels) texts.push_back(label.text);
  return texts;
}

TEST_F(CanvasLayoutTest, YTickLabelsStayLeftOfTheAxisAndTheHandlerCannotEscape) {
  struct Case {
    std::string yText;  // the handler's answer; empty: the default pattern
    int axis;           // the y axis column
  } cases[] = {
      {"", 27},                      // "0" and "20" fit: the layout stands
      {"a very wide label", 134},    // 17 bold bytes + 15
      {std::string(100, 'w'), 200},  // never more than half the width
  };
  for (const auto& c : cases) {
    GraphCanvas tc;
    tc.resize(400, 300);
    tc.FormatValue = [&](GraphCanvas&, double, bool isY) -> std::string {
      if (isY) return c.yText;
      throw std::runtime_error("handler failed");
    };
    tc.addSet(Line("s", Color(0xFF0000), 3));
    RecordingGraphics rg(400, 300);
    tc.repaint(rg);
    const std::string column = std::to_string(c.axis);
    const std::string axis = "line(" + column + ",0," + column + ",280) #000000";
    EXPECT_THAT(rg.Calls("line(" + column + ",0"), ElementsAre(axis)) << c.yText;
    const auto labels = TickLabels(rg, 292, false);
    ASSERT_EQ(labels.size(), 2u) << c.yText;
    const bool fits = c.axis < 200;  // a label wider than the band cannot fit
    for (const auto& label : labels) {
      if (!fits) continue;
      EXPECT_GE(label.left, 0) << label.text;
      EXPECT_LE(label.left + label.width, c.axis) << label.text;
    }
    // A throwing handler falls back to the default pattern.
    EXPECT_THAT(Texts(TickLabels(rg, 292, true)), ElementsAre("0", "2")) << c.yText;
  }
}

TEST_F(CanvasLayoutTest, ValuesThatAreNotFiniteBreakTheLine) {
  auto set = std::make_shared<DataSet>("n", Color(0xFF0000));
  set->addValue(0, 0);
  set->addValue(1, std::nan(""));
  set->addValue(2, 20);
  set->addValue(std::numeric_limits<double>::infinity(), 5);
  canvas.addSet(set);
  canvas.repaint(g);
  EXPECT_EQ(canvas.plottedPointCount(), 2);
  // Axes and four tick pairs; no segment joins the two finite points
  // across the missing one. Tick labels stay finite.
  EXPECT_EQ(g.Calls("line(").size(), 2u + 4 * 2);
  EXPECT_TRUE(g.Calls("line(145").empty());
  for (const auto& call : g.calls) EXPECT_EQ(call.find("nan"), std::string::npos) << call;

  auto bad = std::make_shared<DataSet>("bad", Color());
  bad->addValue(std::nan(""), 1);
  bad->addValue(std::nan(""), 2);
  GraphCanvas other;
  other.resize(400, 300);
  other.addSet(bad);
  RecordingGraphics rg(400, 300);
  other.repaint(rg);
  EXPECT_THAT(rg.Calls("bold"), ElementsAre("bold(109,150) #000000 Not enough data for chart."));
}

TEST_F(CanvasLayoutTest, GapsBreakTheLine) {
  auto set = std::make_shared<DataSet>("g", Color(0xFF0000));
  set->addValue(0, 0);
  set->addValue(1, 10);
  set->addGap();
  set->addValue(2, 20);
  canvas.addSet(set);
  canvas.repaint(g);
  // Points at (145, 200), (263, 120) and (380, 40): only the first two are
  // joined.
  EXPECT_THAT(g.Calls("line(145,200"), ElementsAre("line(145,200,263,120) #FF0000"));
  EXPECT_TRUE(g.Calls("line(263,120").empty());
  EXPECT_EQ(g.Calls("filloval").size(), 3u + 1);  // and the legend's
}

// The top of a sweep from 0 to 99,999 of x^3 / 3: the tick labels show the
// range's own ends ("333323318591720.94" was the single-precision range plus
// the rounding of 99,999 added steps), and the band left of the axis holds
// them.
TEST(CanvasTickLabelsTest, LabelsShowTheRangesEndsAndFitLeftOfTheAxis) {
  GraphCanvas canvas;
  canvas.resize(247, 244);
  canvas.FormatValue = [](GraphCanvas&, double v, bool) { return Format(v, "-#.0#"); };
  auto set = std::make_shared<DataSet>("y", Color(0x000000));
  for (int i = 0; i < 100000; ++i) {
    const double x = i;
    set->addValue(x, x * x * x / 3);
  }
  canvas.addSet(set);
  canvas.xLabel("x");
  RecordingGraphics g(247, 244);
  canvas.repaint(g);
  const std::string axis = g.Calls("line(").front();  // the y axis, from row 0
  int column = 0;
  ASSERT_EQ(std::sscanf(axis.c_str(), "line(%d,0,", &column), 1) << axis;
  // x labels on the row A + 2 below the axis, which stands 2 ascents and
  // the x caption's band above the bottom.
  const int xRow = 244 - 10 + 2 - 12;
  const auto labels = TickLabels(g, xRow, false);
  EXPECT_THAT(Texts(labels), ElementsAre("0.0", "333323333433333.0"));
  for (const auto& label : labels) {
    EXPECT_GE(label.left, 0) << label.text;
    EXPECT_LE(label.left + label.width, column) << label.text;
  }
  EXPECT_THAT(Texts(TickLabels(g, xRow, true)), ElementsAre("0.0", "99999.0"));
}

// At the axes' corner the first x label (below the x axis, reaching left of
// its tick) and the first y label (beside the y axis, on its tick) keep
// apart however closely the points stand: a y label stays above the x
// labels' row, however near its tick lies to the x axis.
TEST(CanvasTickLabelsTest, TheCornerLabelsKeepApart) {
  struct Case {
    QSize size;
    int points;
    const char* xCaption;
  } cases[] = {
      {{247, 244}, 3, "x"},   {{247, 244}, 21, "x"},    {{247, 244}, 41, ""},
      {{247, 244}, 200, "x"}, {{247, 244}, 5000, ""},   {{586, 468}, 21, "x"},
      {{586, 468}, 400, "x"}, {{586, 468}, 100000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width()) + " " + std::to_string(c.points) + " " +
                 c.xCaption);
    GraphCanvas canvas;
    canvas.resize(c.size);
    canvas.FormatValue = [](GraphCanvas&, double v, bool) { return Format(v, "-#.0#"); };
    auto set = std::make_shared<DataSet>("y", Color(0x000000));
    for (int i = 0; i < c.points; ++i) set->addValue(i, -1 + 2.0 * i / (c.points - 1));
    canvas.addSet(set);
    canvas.xLabel(c.xCaption);
    RecordingGraphics g(c.size.width(), c.size.height());
    canvas.repaint(g);
    // The recording draws text 10 pixels above its baseline and nothing
    // below; the x labels stand A + 2 below the x axis.
    const int xRow = c.size.height() - 10 + 2 - (c.xCaption[0] ? 12 : 0);
    const auto xLabels = TickLabels(g, xRow, true);
    const auto yLabels = TickLabels(g, xRow, false);
    ASSERT_FALSE(xLabels.empty());
    ASSERT_FALSE(yLabels.empty());
    EXPECT_EQ(xLabels.front().text, "0.0");
    EXPECT_EQ(yLabels.front().text, "-1.0");
    auto box = [](const DrawnLabel& label) {
      return QRect(label.left, label.baseline - 10, label.width, 10);
    };
    for (const DrawnLabel& y : yLabels) {
      // A pixel's gap at least round each.
      EXPECT_FALSE(box(y).adjusted(-1, -1, 1, 1).intersects(box(xLabels.front())))
          << y.text << " at " << y.left << "," << y.baseline << "; 0.0 at " << xLabels.front().left
          << "," << xLabels.front().baseline;
    }
  }
}

// A label centred on a tick near an edge of the chart is moved in as far
// as it must to be read whole; one that fits where it is stays there.
TEST(CanvasTickLabelsTest, EveryLabelLiesWholeInsideTheChart) {
  struct Case {
    double lowX, highX;
    const char* firstX;  // the labels at the ends of the x axis
    const char* lastX;
    int lastLeft;  // where the last one starts
  } cases[] = {
      // Centred on the last tick (column 280) they would reach past 300:
      // they end 3 pixels short of it, clear of a frame drawn round it.
      {-1234600, -1234500, "-1234600.0", "-1234500.0", 300 - 3 - 70},
      {0, 123456789, "0.0", "123456789.0", 300 - 3 - 77},
      // Centred there, it fits.
      {-98765432, 1, "-98765432.0", "1.0", 280 - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastX);
    GraphCanvas canvas;
    canvas.resize(300, 200);
    canvas.FormatValue = [](GraphCanvas&, double v, bool) { return Format(v, "-#.0#"); };
    auto set = std::make_shared<DataSet>("y", Color(0x000000));
    for (int i = 0; i <= 10; ++i) set->addValue(c.lowX + (c.highX - c.lowX) * i / 10, i);
    canvas.addSet(set);
    RecordingGraphics g(300, 200);
    canvas.repaint(g);
    const auto labels = TickLabels(g, 200 - 10 + 2, true);
    ASSERT_EQ(Texts(labels), (std::vector<std::string>{c.firstX, c.lastX}));
    for (const auto& label : TickLabels(g, -1, false)) {
      EXPECT_GE(label.left, 3) << label.text;
      EXPECT_LE(label.left + label.width, 297) << label.text;
    }
    EXPECT_EQ(labels.back().left, c.lastLeft);
  }
}

TEST(CanvasTicksTest, ManyPointsGetAReadableNumberOfTicks) {
  // 100,000 points: a tick per point would fill each axis solid. Ticks stand
  // at least 5 pixels apart (the last, which the last label needs, may come
  // closer to the one before), so the count is bounded by the size alone.
  struct Case {
    int width, height;
    int32_t tickMarks;
  };
  const Case cases[] = {{400, 300, 0}, {247, 244, 0}, {1200, 900, 0}, {400, 300, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", tick marks " +
                 std::to_string(c.tickMarks));
    GraphCanvas canvas;
    canvas.resize(c.width, c.height);
    canvas.tickMarks = c.tickMarks;
    canvas.addSet(Line("s", Color(0xFF0000), 100000));
    RecordingGraphics g(c.width, c.height);
    canvas.repaint(g);
    const int Ay = c.height - 2 * 10;  // two ascents above the bottom, no caption
    int axis = -1;
    std::vector<int> columns, rows;
    for (const auto& call : g.Calls("line(")) {
      int x1, y1, x2, y2;
      char colour[8];
      ASSERT_EQ(std::sscanf(call.c_str(), "line(%d,%d,%d,%d) #%6s", &x1, &y1, &x2, &y2, colour), 5);
      if (std::string(colour) != "000000") continue;
      if (axis < 0) axis = x1;  // the y axis comes first
      if (x1 == x2 && y1 == Ay - 2 && y2 == Ay) columns.push_back(x1);
      if (y1 == y2 && x1 == axis && x2 == axis + 2) rows.push_back(y1);
    }
    for (auto* ticks : {&columns, &rows}) {
      std::sort(ticks->begin(), ticks->end());
      ASSERT_GE(ticks->size(), 10u);
      int close = 0;
      for (size_t i = 1; i < ticks->size(); ++i) {
        EXPECT_GT((*ticks)[i], (*ticks)[i - 1]);
        if ((*ticks)[i] - (*ticks)[i - 1] < 5) ++close;
      }
      EXPECT_LE(close, 1);
    }
    EXPECT_LE(columns.size(), static_cast<size_t>(c.width / 5 + 2));
    EXPECT_LE(rows.size(), static_cast<size_t>(c.height / 5 + 2));
    // Every label stands on a tick: centred on its column (7 pixels per
    // bold byte), within the rounding of both.
    const auto labels = TickLabels(g, c.height - 10 + 2, true);
    EXPECT_EQ(labels.size(), c.tickMarks == 0 ? 2u : 5u);
    for (const auto& label : labels) {
      const double centre = label.left + label.width / 2.0;
      EXPECT_TRUE(std::any_of(columns.begin(), columns.end(), [&](int column) {
        return std::abs(column - centre) <= 1;
      })) << label.text;
    }
    // Every point is still plotted.
    EXPECT_EQ(canvas.plottedPointCount(), 100000);
  }
}

TEST(CanvasMappingTest, EmptyRangesMapToTheOffset) {
  GraphCanvas canvas;
  EXPECT_EQ(canvas.mapx(5, 100, 0, 10, 20), 70);
  EXPECT_EQ(canvas.mapy(5, 100, 0, 10, 200), 150);
  EXPECT_EQ(canvas.mapx(0, 100, 0, 0, 20), 20);
  EXPECT_EQ(canvas.mapy(7, 100, 3, 3, 200), 200);
  EXPECT_EQ(canvas.mapx(std::nanf(""), 100, 0, 10, 20), 20);
  EXPECT_EQ(canvas.mapy(1, 100, -HUGE_VAL, 0, 200), 200);
  // Ends whose difference no double holds still have a middle.
  EXPECT_EQ(canvas.mapy(1, 100, -1.5e308, 1.5e308, 200), 150);
}

TEST(CanvasSetsTest, RemoveResetAndAddKeepTheirPromises) {
  GraphCanvas canvas;
  canvas.tickMarks = 4;
  canvas.axisColor(Color(0x112233));
  canvas.showZero(true);
  for (const char* name : {"a", "b", "c"}) canvas.addSet(Line(name, Color(), 2));
  canvas.removeSet(-1);
  canvas.removeSet(3);
  ASSERT_EQ(canvas.getSets().size(), 3u);
  canvas.removeSet(0);
  ASSERT_EQ(canvas.getSets().size(), 2u);
  EXPECT_EQ(canvas.getSets()[0]->name(), "b");
  EXPECT_EQ(canvas.getSets()[1]->name(), "c");

  canvas.xLabel("x");
  canvas.reset();
  EXPECT_TRUE(canvas.getSets().empty());
  EXPECT_EQ(canvas.xLabel(), "");
  EXPECT_EQ(canvas.tickMarks, 4);
  EXPECT_EQ(canvas.axisColor(), Color(0x112233));
  EXPECT_TRUE(canvas.showZero());
  EXPECT_TRUE(canvas.showCaptions());

  canvas.addSet(nullptr);
  EXPECT_TRUE(canvas.getSets().empty());
}

TEST_F(CanvasLayoutTest, ZeroSizedControlDrawsNothing) {
  canvas.addSet(Line("s", Color(), 3));
  for (QSize size : {QSize(0, 300), QSize(400, 0)}) {
    canvas.resize(size);
    RecordingGraphics rg(size.width(), size.height());
    canvas.Event_Paint(rg);
    EXPECT_TRUE(rg.calls.empty());
  }
}

TEST_F(CanvasLayoutTest, ShowCaptionsOffDrawsNoLegend) {
  canvas.showCaptions(false);
  canvas.addSet(Line("s", Color(0xFF0000), 3));
  canvas.repaint(g);
  EXPECT_TRUE(g.Calls("text").empty());
  EXPECT_TRUE(g.Calls("rect").empty());
  EXPECT_EQ(canvas.plottedPointCount(), 3);
}

}  // namespace
}  // namespace tamrix

#include "graphing/GraphCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "formats/DataSet.h"
#include "formats/DictionaryValues.h"
#include "formats/XMLDictionary.h"
#include "graphing/GraphNode.h"
#include "graphing/PixelMapping.h"
#include "graphing/PlottedPoints.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FolderItem.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"

namespace tamrix {

namespace {

constexpr uint32_t kCrosshair = 0xCCCCCC;
// A point's node: a disc of this size whose box starts this far left of and
// above the point.
constexpr int32_t kNodeSize = 6;
constexpr int32_t kNodeOffset = 3;
constexpr uint32_t kZeroLines = 0xDDDDDD;
constexpr uint32_t kTitleShadow = 0x888888;
constexpr const char* kChartFont = "Arial";
constexpr double kChartSize = 10;
constexpr const char* kNumberPattern = "-#.##";
constexpr const char* kNoData = "Not enough data for chart.";
constexpr const char* kObjectType = "graphCanvas";
// 270 degrees, less about 0.0002 degree: the y caption runs upward.
constexpr double kCaptionTurn = 4.712384999999999;

// Narrows to single precision, saturating instead of overflowing.
float ToSingle(double value) {
  if (std::isnan(value)) return static_cast<float>(value);
  return static_cast<float>(
      std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

bool HasFinite(const DataSet& set, double (DataSet::*value)(int32_t) const) {
  for (int32_t i = 0; i < set.count(); ++i) {
    if (std::isfinite((set.*value)(i))) return true;
  }
  return false;
}

// A set is plotted when it has more than one point and finite extents.
bool Plottable(const DataSet& set) {
  return set.count() > 1 && HasFinite(set, &DataSet::xvalue) && HasFinite(set, &DataSet::yvalue);
}

// The value of tick t (counted from 1) of n ticks spread evenly from low to
// high: the two ends exactly, the others each from one interpolation, so
// that a long axis gathers no rounding from adding up steps.
double TickValue(double low, double high, int32_t t, int32_t n) {
  if (t <= 1 || n <= 1) return low;
  if (t >= n) return high;
  return std::lerp(low, high, static_cast<double>(t - 1) / (n - 1));
}

// Ticks stand at least this many pixels apart.
constexpr double kMinTickGap = 5;

// Every how many points a tick stands, when consecutive points lie dx
// pixels apart across and dy pixels apart up: the fewest that keeps ticks
// kMinTickGap apart on both axes. With no room at all, only the first and
// the last point of n get one.
int32_t TickStride(double dx, double dy, int32_t n) {
  const int32_t most = std::max(n - 1, 1);
  const double gap = std::min(dx, dy);
  if (!(gap > 0)) return most;
  const double stride = std::ceil(kMinTickGap / gap);
  return stride >= most ? most : std::max(1, static_cast<int32_t>(stride));
}

// Labels keep this far from the control's edges, inside the frame that a
// window draws round it, and clear of the edge for a glyph that reaches a
// little past its advance.
constexpr double kLabelMargin = 3;

// The left end of a text `width` wide meant to start at `left`, moved as
// little as keeps it whole inside the control `room` wide (a label centred
// on a tick near an edge); at the left margin when it is wider than that.
int32_t Inside(double left, double width, int32_t room) {
  return ToInt32(std::max(kLabelMargin, std::min(left, room - kLabelMargin - width)));
}

int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The line of one set waiting to be drawn: the points joined since it was
// last drawn. With `reduce`, a run of points in one pixel column is kept as
// its first, lowest, highest and last point, whose segments cover the same
// pixels as those of the whole run, and a point repeated is kept once.
class PendingLine {
 public:
  explicit PendingLine(bool reduce) : reduce_(reduce) {}

  // Starts the line at p, with nothing to draw yet.
  void Start(QPoint p) {
    points_.assign(1, p);
    runStart_ = 0;
    segments_ = 0;
    left_ = right_ = p.x();
    top_ = bottom_ = p.y();
  }
  // Breaks the line: the next point starts a new one.
  void Clear() {
    points_.clear();
    segments_ = 0;
  }
  bool Started() const { return !points_.empty(); }

  // Joins p to the last point.
  void Add(QPoint p) {
    ++segments_;
    left_ = std::min(left_, p.x());
    right_ = std::max(right_, p.x());
    top_ = std::min(top_, p.y());
    bottom_ = std::max(bottom_, p.y());
    if (!reduce_) {
      points_.push_back(p);
      return;
    }
    if (points_.back() == p) return;
    if (points_.back().x() != p.x()) runStart_ = points_.size();
    points_.push_back(p);
    if (points_.size() - runStart_ > 4) CompressRun();
  }

  // Whether a drawing over `area` could touch a pixel of the waiting line.
  bool Touches(const QRect& area) const {
    const QRect box(QPoint(left_ - 1, top_ - 1), QPoint(right_ + 1, bottom_ + 1));
    return segments_ > 0 && box.intersects(area);
  }

  // Draws the waiting segments in `colour`; the line goes on from its last
  // point.
  void Draw(Graphics& g, Color colour) {
    if (segments_ > 0) {
      g.SetForeColor(colour);
      // Segments that all began and ended on one pixel still cover it.
      if (points_.size() == 1) points_.push_back(points_.front());
      g.DrawPolyline(points_);
    }
    if (Started()) Start(points_.back());
  }

 private:
  void CompressRun() {
    const QPoint first = points_[runStart_];
    const QPoint last = points_.back();
    int lowest = first.y();
    int highest = first.y();
    for (size_t i = runStart_; i < points_.size(); ++i) {
      lowest = std::min(lowest, points_[i].y());
      highest = std::max(highest, points_[i].y());
    }
    points_.resize(runStart_);
    for (QPoint p : {first, QPoint(first.x(), lowest), QPoint(first.x(), highest), last}) {
      if (points_.size() == runStart_ || points_.back() != p) points_.push_back(p);
    }
  }

  bool reduce_;
  std::vector<QPoint> points_;
  size_t runStart_ = 0;
  int64_t segments_ = 0;
  // The box round the waiting points.
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

}  // namespace

GraphCanvas::GraphCanvas(QWidget* parent)
    : QWidget(parent), nodes(std::make_unique<PlottedPoints>()) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  Event_Open();
}

GraphCanvas::~GraphCanvas() = default;

// ---- framework events ----

void GraphCanvas::paintEvent(QPaintEvent*) {
  try {
    QPainter painter(this);
    Graphics g(&painter, width(), height());
    Event_Paint(g);
  } catch (...) {
    // A paint never takes the program down; the next paint tries again.
  }
}

void GraphCanvas::mouseMoveEvent(QMouseEvent* event) {
  try {
    const QPoint p = event->position().toPoint();
    Event_MouseMove(p.x(), p.y());
  } catch (...) {
  }
}

void GraphCanvas::leaveEvent(QEvent*) {
  try {
    Event_MouseExit();
  } catch (...) {
  }
}

double GraphCanvas::PixelRatio() const { return devicePixelRatioF(); }

void GraphCanvas::Event_Open() {
  buffer = std::make_shared<Picture>(width(), height(), 32, PixelRatio());
  shouldRepaint = true;
  ox = -1;
  oy = -1;
  _showCaptions = true;
  _showZero = false;
}

void GraphCanvas::Event_Paint(Graphics& g) {
  if (width() <= 0 || height() <= 0) return;
  // Drawing the chart lets pending events in through the background-task
  // hook while a window is busy; a paint arriving then must neither replace
  // nor read the picture being drawn, so it waits for the next paint.
  if (drawingChart_) {
    update();
    return;
  }
  // A new picture also for a screen of another pixel ratio (the window
  // moved there, or the desktop's scale changed): the chart stays sharp.
  const double ratio = PixelRatio();
  if (!buffer || width() != buffer->Width() || height() != buffer->Height() ||
      !buffer->IsFor(ratio)) {
    buffer.reset();
    buffer = std::make_shared<Picture>(width(), height(), 32, ratio);
    shouldRepaint = true;
  }
  if (shouldRepaint) {
    shouldRepaint = false;
    drawingChart_ = true;
    try {
      repaint(buffer->graphics());
    } catch (...) {
      // What was drawn stays; the overlay is still drawn over it.
    }
    drawingChart_ = false;
  }
  g.DrawPicture(*buffer, 0, 0);
  g.SetForeColor(Color(kCrosshair));
  g.DrawLine(ox, 0, ox, g.Height());
  g.DrawLine(0, oy, g.Width(), oy);
  if (overNode) {
    auto label = overNode->composedLabel(ratio);
    g.DrawPicture(*label, ox + 4, oy - g.TextAscent() - 3);
  }
  if (Paint) Paint(*this, g);
}

void GraphCanvas::Event_MouseMove(int32_t x, int32_t y) {
  overNode = nodeAt(x, y);
  ox = x;
  oy = y;
  update();
}

std::shared_ptr<GraphNode> GraphCanvas::nodeAt(int32_t x, int32_t y) {
  // A node's box runs from its point less the offset to that plus the size,
  // both edges included: the point lies within the same reach of (x, y).
  const auto hit = nodes->LastWithin(
      Clamped(int64_t{x} + kNodeOffset - kNodeSize), Clamped(int64_t{x} + kNodeOffset),
      Clamped(int64_t{y} + kNodeOffset - kNodeSize), Clamped(int64_t{y} + kNodeOffset));
  if (!hit) return nullptr;
  if (madeNode_ && hit->order == madeOrder_ && nodes->Generation() == madeGeneration_) {
    madeNode_->over(x, y);
    return madeNode_;
  }
  const std::string yText = FormattedValue(hit->set->yvalue(hit->index), true);
  const std::string xText = FormattedValue(hit->set->xvalue(hit->index), false);
  auto node =
      std::make_shared<GraphNode>(xText, yText, ToInt32(hit->x - double{kNodeOffset}),
                                  ToInt32(hit->y - double{kNodeOffset}), kNodeSize, hit->colour);
  node->over(x, y);
  madeNode_ = node;
  madeOrder_ = hit->order;
  madeGeneration_ = nodes->Generation();
  return node;
}

int64_t GraphCanvas::plottedPointCount() const { return nodes->Count(); }

void GraphCanvas::Event_MouseExit() {
  ox = -1;
  oy = -1;
  update();
}

// ---- the list of sets ----

void GraphCanvas::addSet(std::shared_ptr<DataSet> set) {
  if (!set) return;
  data.push_back(std::move(set));
  shouldRepaint = true;
}

void GraphCanvas::removeSet(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= data.size()) return;
  data.erase(data.begin() + index);
  forceUpdate();
}

void GraphCanvas::reset() {
  data.clear();
  xLabel("");
  yLabel("");
  graphName("");
  forceUpdate();
}

std::vector<std::shared_ptr<DataSet>>& GraphCanvas::getSets() { return data; }
int32_t GraphCanvas::maxCount() const { return maxItems; }
std::shared_ptr<Picture> GraphCanvas::getPicture() { return buffer; }

// ---- properties ----

void GraphCanvas::forceUpdate() {
  shouldRepaint = true;
  update();
}

std::string GraphCanvas::graphName() const { return _graphName; }
void GraphCanvas::graphName(const std::string& text) { Assign(_graphName, text); }
std::string GraphCanvas::xLabel() const { return _xLabel; }
void GraphCanvas::xLabel(const std::string& text) { Assign(_xLabel, text); }
std::string GraphCanvas::yLabel() const { return _yLabel; }
void GraphCanvas::yLabel(const std::string& text) { Assign(_yLabel, text); }
Color GraphCanvas::axisColor() const { return _axisColor; }
void GraphCanvas::axisColor(Color colour) { Assign(_axisColor, colour); }
Color GraphCanvas::labelColor() const { return _labelColor; }
void GraphCanvas::labelColor(Color colour) { Assign(_labelColor, colour); }
void GraphCanvas::showCaptions(bool on) { Assign(_showCaptions, on); }
bool GraphCanvas::showCaptions() const { return _showCaptions; }
bool GraphCanvas::showZero() const { return _showZero; }
void GraphCanvas::showZero(bool on) { Assign(_showZero, on); }

// ---- the chart ----

std::string GraphCanvas::FormattedValue(double value, bool isY) {
  std::string text;
  if (FormatValue) {
    try {
      text = FormatValue(*this, value, isY);
    } catch (...) {
      text.clear();
    }
  }
  return text.empty() ? Format(value, kNumberPattern) : text;
}

void GraphCanvas::repaint(Graphics& g) {
  g.SetTextSize(kChartSize);
  g.SetTextFont(kChartFont);
  nodes->Reset(width(), height());
  g.ClearRect(0, 0, g.Width(), g.Height());

  const int32_t W = width();
  const int32_t H = height();
  bool drawn = false;

  if (!data.empty()) {
    // The common ranges, kept in double precision for the tick labels; the
    // mapping narrows them to single precision, and a range whose ends
    // narrow to one value is widened as it would be in single precision.
    double maxy = 0, miny = 0, maxx = 0, minx = 0;
    bool held = false;
    size_t longest = 0;

    // Each plottable set's extents, asked once.
    struct Extents {
      bool plottable = false;
      double maxy = 0, miny = 0, maxx = 0, minx = 0;
    };
    std::vector<Extents> extents(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
      if (!data[i] || !Plottable(*data[i])) continue;
      const DataSet& set = *data[i];
      extents[i] = {true, set.maxy(), set.miny(), set.maxx(), set.minx()};
    }

    // Seeding: the leading run of plottable sets; the last of them stands.
    for (size_t i = 0; i < data.size() && extents[i].plottable; ++i) {
      maxy = extents[i].maxy;
      miny = extents[i].miny;
      maxx = extents[i].maxx;
      minx = extents[i].minx;
      maxItems = data[i]->count();
      longest = i;
      held = true;
    }

    double legendWidth = data[0] ? g.TextWidth(data[0]->name()) : 0;

    // Merge: the common ranges, the largest count and the widest name.
    for (size_t i = 0; i < data.size(); ++i) {
      if (!data[i]) continue;
      const DataSet& set = *data[i];
      if (const Extents& e = extents[i]; e.plottable) {
        if (!held) {
          maxy = e.maxy;
          miny = e.miny;
          maxx = e.maxx;
          minx = e.minx;
          maxItems = set.count();
          longest = i;
          held = true;
        } else {
          maxy = std::max(maxy, e.maxy);
          miny = std::min(miny, e.miny);
          maxx = std::max(maxx, e.maxx);
          minx = std::min(minx, e.minx);
          if (set.count() > maxItems) {
            maxItems = set.count();
            longest = i;
          }
        }
      }
      legendWidth = std::max(legendWidth, g.TextWidth(set.name()));
    }

    // Widen empty ranges (one at 0 stays empty and maps to its offset).
    if (maxx == minx) maxx = 2.0 * minx;
    if (maxy == miny) maxy = 2.0 * miny;

    const float lw = ToSingle(legendWidth);
    const int32_t band = Trim(xLabel()).empty() ? 0 : g.TextAscent() + 4;
    for (size_t i = 0; i < data.size(); ++i) {
      if (!data[i]) continue;
      const auto& set = data[i];
      if (extents[i].plottable) {
        drawSet(set, g, miny, maxy, minx, maxx, maxItems, i == longest);
        drawn = true;
      }
      if (showCaptions()) {
        const int32_t A = g.TextAscent();
        const auto row = static_cast<int32_t>(i);
        g.SetForeColor(set->getColor());
        const int32_t mx = ToInt32(W - lw - 20 + 3);
        const int32_t my = H - 2 * A - 15 - A * row - 3 - band;
        g.FillOval(mx, my, 6, 6);
        g.SetForeColor(Color(0x000000));
        g.DrawOval(mx, my, 6, 6);
        g.DrawString(set->name(), ToInt32(W - lw - 20 + 12),
                     H - 2 * A - 15 - A * row - 5 + A - band);
      }
    }
    if (showCaptions()) {
      const int32_t A = g.TextAscent();
      const auto k = static_cast<int32_t>(data.size());
      g.SetForeColor(Color(0x000000));
      g.DrawRect(ToInt32(W - lw - 20), H - 2 * A - 15 - A * k - band, ToInt32(lw + 15), A * k + 10);
    }
  }

  if (!drawn) {
    g.SetBold(true);
    const double tw = g.TextWidth(kNoData);
    g.DrawString(kNoData, ToInt32(g.Width() / 2.0 - tw / 2), ToInt32(g.Height() / 2.0));
    g.SetBold(false);
  }

  if (!graphName().empty()) {
    g.SetBold(true);
    const float tw = ToSingle(g.TextWidth(graphName()));
    const double c = W / 2.0 - tw / 2.0;
    const int32_t A = g.TextAscent();
    g.SetForeColor(Color(kTitleShadow));
    g.FillRect(ToInt32(c - 5 + 2), 5, ToInt32(tw + 10.0), A + 7);
    g.SetForeColor(Color(0xFFFFFF));
    g.FillRect(ToInt32(c - 5), 3, ToInt32(tw + 10.0), A + 7);
    g.SetForeColor(Color(0x000000));
    g.DrawRect(ToInt32(c - 5), 3, ToInt32(tw + 10.0), A + 7);
    g.DrawString(graphName(), ToInt32(c), A + 5);
    g.SetBold(false);
  }
}

void GraphCanvas::drawSet(const std::shared_ptr<DataSet>& set, Graphics& g, bool axes) {
  if (!set) return;
  const double lowY = set->miny();
  const double highY = set->maxy();
  const double lowX = set->minx();
  const double highX = set->maxx();
  drawSet(set, g, lowY, highY, lowX, highX, set->count(), axes);
}

int32_t GraphCanvas::mapx(double value, int32_t size, double min, double max, int32_t offset) {
  return PixelMapping(size, min, max).Column(offset, value);
}

int32_t GraphCanvas::mapy(double value, int32_t size, double min, double max, int32_t offset) {
  return PixelMapping(size, min, max).Row(offset, value);
}

void GraphCanvas::drawSet(const std::shared_ptr<DataSet>& set, Graphics& g, double miny,
                          double maxy, double minx, double maxx, int32_t n, bool axes) {
  if (!set) return;
  const int32_t count = set->count();
  if (count <= 0) return;
  const int32_t W = width();
  const int32_t H = height();
  const Color colour = set->getColor();
  // The spacing divides by n and the value steps by n - 1.
  const int32_t spacing = std::max(n, 1);

  // The layout of the axes and the plot.
  const int32_t Xc = Trim(xLabel()).empty() ? 0 : g.TextAscent() + 2;
  const int32_t Yc = Trim(yLabel()).empty() ? 0 : g.TextAscent() + 8;
  double Lm = std::max(g.TextWidth(Format(miny, kNumberPattern)),
                       g.TextWidth(Format(maxy, kNumberPattern))) +
              15 + Yc;

  // The labelled ticks and their texts, worked out first: the band left of
  // the y axis must hold the widest y label (bold, as drawn), so that no
  // label runs into the plot; it is widened only for a label that would.
  // (The margin above is measured on the range's ends in the default
  // pattern, which says nothing of the texts the window's pattern gives.)
  std::vector<bool> labelled;
  std::vector<std::string> xTexts;
  std::vector<std::string> yTexts;
  // A tick stands at every stride-th point (and at each labelled one): as
  // many as there is room for, never closer than kMinTickGap pixels on
  // either axis, however many points there are. The room is measured before
  // a wide label may widen the margin.
  const int32_t stride = TickStride(
      (W - Lm - 20) / spacing, static_cast<double>(H - 2 * g.TextAscent() - 40 - Xc) / spacing, n);
  if (axes) {
    int32_t labelStep =
        tickMarks > 0 ? static_cast<int32_t>(std::ceil(static_cast<double>(n) / tickMarks)) : 0;
    // Labels stand on ticks.
    if (labelStep > 0) labelStep = stride * ((labelStep + stride - 1) / stride);
    labelled.assign(static_cast<size_t>(count), false);
    int32_t nextLabel = 1;
    double widest = 0;
    g.SetBold(true);
    for (int32_t t = 1; t <= count; ++t) {
      if (t != nextLabel && t != 1 && t != n) continue;
      labelled[static_cast<size_t>(t - 1)] = true;
      nextLabel += labelStep;
      xTexts.push_back(FormattedValue(TickValue(minx, maxx, t, n), false));
      yTexts.push_back(FormattedValue(TickValue(miny, maxy, t, n), true));
      widest = std::max(widest, g.TextWidth(yTexts.back()));
    }
    g.SetBold(false);
    // Centred in the band, a label wider than the band would reach past the
    // axis: the band then gets the margin of the widest label.
    if (widest > Lm - Yc) Lm = std::max(Lm, std::min(Yc + widest + 15, W / 2.0));
  }

  const double dx = (W - Lm - 20) / spacing;
  const double x0 = Lm + dx;
  const int32_t Ay = H - 2 * g.TextAscent() - Xc;
  if (axes) {
    g.SetForeColor(axisColor());
    g.DrawLine(ToInt32(Lm), 0, ToInt32(Lm), Ay);
    g.DrawLine(ToInt32(Lm), Ay, g.Width(), Ay);
    if (!Trim(xLabel()).empty()) {
      g.SetForeColor(labelColor());
      const double w = g.TextWidth(xLabel());
      g.DrawString(xLabel(), ToInt32(W / 2.0 - w / 2), H - g.TextAscent() + 3);
    }
    if (!Trim(yLabel()).empty()) {
      g.DrawRotatedText(yLabel(), ToInt32(7 + g.TextAscent() / 2.0), ToInt32(H / 2.0), g.TextFont(),
                        g.TextSize(), labelColor(), kCaptionTurn);
    }
  }
  const double dy = static_cast<double>(H - 2 * g.TextAscent() - 40 - Xc) / spacing;
  const double Pb = (H - 2 * g.TextAscent()) - dy - Xc;
  const double xEnd = W - 20;
  const int32_t ySize = ToInt32(Pb - 40), yOffset = ToInt32(Pb);
  const int32_t xSize = ToInt32(xEnd - x0), xOffset = ToInt32(x0);
  if (showZero()) {
    g.SetForeColor(Color(kZeroLines));
    const int32_t zy = mapy(0, ySize, miny, maxy, yOffset);
    g.DrawLine(ToInt32(Lm), zy, W, zy);
    const int32_t zx = mapx(0, xSize, minx, maxx, xOffset);
    g.DrawLine(zx, 0, zx, Ay);
  }

  // Where every point and tick lands, each point as mapx and mapy place it.
  // The tick columns and rows grow by repeated addition.
  const PixelMapping xMapping(xSize, minx, maxx);
  const PixelMapping yMapping(ySize, miny, maxy);
  enum : uint8_t { kFinite = 1, kDisc = 2, kXTick = 4, kYTick = 8 };
  std::vector<uint8_t> flags(static_cast<size_t>(count), 0);
  std::vector<QPoint> at(static_cast<size_t>(count));
  std::vector<QPoint> ticks(axes ? static_cast<size_t>(count) : 0);
  double Tx = x0, Ty = Pb;
  for (int32_t k = 0; k < count; ++k) {
    const auto i = static_cast<size_t>(k);
    if (axes) ticks[i] = QPoint(ToInt32(Tx), ToInt32(Ty));
    Tx += dx;
    Ty -= dy;
    const double x = set->xvalue(k);
    const double y = set->yvalue(k);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    at[i] = QPoint(xMapping.Column(xOffset, x), yMapping.Row(yOffset, y));
    flags[i] = kFinite | kDisc;
  }
  if (axes) {
    for (int32_t k = 0; k < count; ++k) {
      const auto i = static_cast<size_t>(k);
      if (k % stride == 0 || labelled[i]) flags[i] |= kXTick | kYTick;
    }
  }

  // A marker or tick that a later one draws again on the same pixels, in
  // the same colours, is wholly covered: it is left out.
  if (reduceDrawing) {
    const int64_t area = int64_t{std::max(W, 0)} * std::max(H, 0);
    std::vector<bool> discSeen(
        static_cast<size_t>(area <= PlottedPoints::kMaxGridPixels ? area : 0));
    std::vector<bool> columnSeen(static_cast<size_t>(std::max(W, 0)));
    std::vector<bool> rowSeen(static_cast<size_t>(std::max(H, 0)));
    // Whether a later one was seen at this place; off the picture, nothing
    // is left out.
    const auto seenLater = [](std::vector<bool>& seen, int64_t place) {
      if (place < 0 || place >= static_cast<int64_t>(seen.size())) return false;
      if (seen[static_cast<size_t>(place)]) return true;
      seen[static_cast<size_t>(place)] = true;
      return false;
    };
    for (int32_t k = count - 1; k >= 0; --k) {
      const auto i = static_cast<size_t>(k);
      const QPoint p = at[i];
      const bool inside = p.x() >= 0 && p.x() < W && p.y() >= 0 && p.y() < H;
      if ((flags[i] & kFinite) && inside && seenLater(discSeen, int64_t{p.y()} * W + p.x())) {
        flags[i] &= ~kDisc;
      }
      if ((flags[i] & kXTick) && seenLater(columnSeen, ticks[i].x())) flags[i] &= ~kXTick;
      if ((flags[i] & kYTick) && seenLater(rowSeen, ticks[i].y())) flags[i] &= ~kYTick;
    }
  }

  // Drawing, in the order of the points: each point's tick pair, the
  // segment that reaches it, its marker. The line waits to be drawn until
  // something else is drawn where it could lie.
  nodes->BeginSet(set, colour);
  PendingLine line(reduceDrawing);
  size_t label = 0;
  Tx = x0;
  Ty = Pb;
  for (int32_t k = 0; k < count; ++k) {
    const auto i = static_cast<size_t>(k);
    if (axes) {
      const int32_t column = ticks[i].x();
      const int32_t row = ticks[i].y();
      if (flags[i] & kXTick) {
        if (line.Touches(QRect(column, Ay - 2, 1, 3))) line.Draw(g, colour);
        g.SetForeColor(axisColor());
        g.DrawLine(column, Ay - 2, column, Ay);
      }
      if (labelled[i]) {
        line.Draw(g, colour);
        g.SetBold(true);
        g.SetForeColor(labelColor());
        const std::string& xText = xTexts[label];
        g.DrawString(xText, Inside(Tx - g.TextWidth(xText) / 2, g.TextWidth(xText), W),
                     H - g.TextAscent() + 2 - Xc);
        g.SetBold(false);
      }
      if (flags[i] & kYTick) {
        const QRect tick(QPoint(ToInt32(Lm), row), QPoint(ToInt32(Lm + 2), row));
        if (line.Touches(tick)) line.Draw(g, colour);
        g.SetForeColor(axisColor());
        g.DrawLine(ToInt32(Lm), row, ToInt32(Lm + 2), row);
      }
      if (labelled[i]) {
        line.Draw(g, colour);
        g.SetBold(true);
        g.SetForeColor(labelColor());
        const std::string& yText = yTexts[label];
        const double wy = g.TextWidth(yText);
        // Centred on its tick, but never lower than the x axis: below it
        // stand the x labels, the first of which reaches left of its tick
        // towards this band when the points stand close.
        g.DrawString(yText, Inside((Lm - Yc) / 2 - wy / 2 + Yc, wy, W),
                     std::min(ToInt32(Ty + g.TextAscent() / 2.0), Ay - 1));
        g.SetBold(false);
        ++label;
      }
      Tx += dx;
      Ty -= dy;
    }
    if (!(flags[i] & kFinite)) {
      // A value that is not finite breaks the line.
      line.Draw(g, colour);
      line.Clear();
      continue;
    }
    if (line.Started() && !set->gapBefore(k)) {
      line.Add(at[i]);
    } else {
      line.Draw(g, colour);
      line.Start(at[i]);
    }
    nodes->Add(k, at[i].x(), at[i].y());
    if (flags[i] & kDisc) {
      line.Draw(g, colour);
      GraphNode::PaintDisc(g, at[i].x() - kNodeOffset, at[i].y() - kNodeOffset, kNodeSize, colour);
    }
  }
  line.Draw(g, colour);
}

// ---- storage as a dictionary ----

std::shared_ptr<Dictionary> GraphCanvas::dictValue() const {
  auto d = std::make_shared<Dictionary>();
  d->SetValue("objType", kObjectType);
  d->SetValue("axesColor", axisColor());
  d->SetValue("labelColor", labelColor());
  d->SetValue("graphName", graphName());
  d->SetValue("xlabel", xLabel());
  d->SetValue("ylabel", yLabel());
  d->SetValue("tickMarks", tickMarks);
  auto sets = std::make_shared<Dictionary>();
  for (size_t i = 0; i < data.size(); ++i) {
    BackgroundTasks();
    if (data[i]) sets->SetValue(Str(static_cast<int>(i)), data[i]->dictValue());
  }
  d->SetValue("sets", sets);
  return d;
}

void GraphCanvas::save(const std::shared_ptr<FolderItem>& file) {
  if (!file) return;
  XMLDictionary::SaveXML(dictValue(), file, false);
}

bool GraphCanvas::load(const std::shared_ptr<FolderItem>& file) {
  if (!file) return false;
  auto d = std::make_shared<Dictionary>();
  if (!XMLDictionary::LoadXML(d, file)) return false;
  if (!d->HasKey("objType") || !TextEquals(d->Value("objType").StringValue(), kObjectType)) {
    return false;
  }

  // Everything is read and checked before anything of the canvas changes.
  Color axes, labels;
  std::string title, xCaption, yCaption;
  int32_t ticks = 0;
  std::vector<std::shared_ptr<DataSet>> sets;
  try {
    axes = RequireColor(*d, "axesColor");
    labels = RequireColor(*d, "labelColor");
    title = RequireString(*d, "graphName");
    xCaption = RequireString(*d, "xlabel");
    yCaption = RequireString(*d, "ylabel");
    ticks = RequireInteger(*d, "tickMarks");
    const auto stored = RequireDictionary(*d, "sets");
    for (int32_t i = 0; i < stored->Count(); ++i) {
      BackgroundTasks();
      sets.push_back(std::make_shared<DataSet>(*RequireDictionary(*stored, Str(i))));
    }
  } catch (const std::invalid_argument&) {
    return false;
  }

  axisColor(axes);
  labelColor(labels);
  graphName(title);
  xLabel(xCaption);
  yLabel(yCaption);
  tickMarks = ticks;
  data.clear();
  for (auto& set : sets) {
    BackgroundTasks();
    addSet(set);
  }
  forceUpdate();
  return true;
}

}  // namespace tamrix

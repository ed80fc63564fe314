#include "graphing/GraphCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "graphing/DataSet.h"
#include "graphing/DictionaryValues.h"
#include "graphing/GraphNode.h"
#include "graphing/XMLDictionary.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FolderItem.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"

namespace tamrix {

namespace {

constexpr uint32_t kCrosshair = 0xCCCCCC;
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
  return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX),
                                       static_cast<double>(FLT_MAX)));
}

// How far from the offset a value lies when min maps to the offset and max
// to size pixels away, in single precision; an empty or unusable range puts
// every value at the offset.
float MappedDistance(float value, int32_t size, float min, float max) {
  const float range = max - min;
  if (range == 0 || !std::isfinite(range)) return 0;
  const auto scale = static_cast<float>(static_cast<double>(size) / range);
  const float d = value - min;
  const float p = d * scale;
  return std::isfinite(p) ? p : 0;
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

}  // namespace

GraphCanvas::GraphCanvas(QWidget* parent) : QWidget(parent) {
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

void GraphCanvas::Event_Open() {
  buffer = std::make_shared<Picture>(width(), height(), 32);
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
  if (!buffer || width() != buffer->Width() || height() != buffer->Height()) {
    buffer.reset();
    buffer = std::make_shared<Picture>(width(), height(), 32);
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
    auto label = overNode->composedLabel();
    g.DrawPicture(*label, ox + 4, oy - g.TextAscent() - 3);
  }
  if (Paint) Paint(*this, g);
}

void GraphCanvas::Event_MouseMove(int32_t x, int32_t y) {
  overNode.reset();
  for (size_t i = 0; i < nodes.size(); ++i) {
    BackgroundTasks();
    std::shared_ptr<GraphNode> node = nodes[i];
    if (node && node->over(x, y)) overNode = node;
  }
  ox = x;
  oy = y;
  update();
}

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
  nodes.clear();
  g.ClearRect(0, 0, g.Width(), g.Height());

  const int32_t W = width();
  const int32_t H = height();
  bool drawn = false;

  if (!data.empty()) {
    float maxy = 0, miny = 0, maxx = 0, minx = 0;
    bool held = false;
    size_t longest = 0;

    // Seeding: the leading run of plottable sets; the last of them stands.
    for (size_t i = 0; i < data.size() && data[i] && Plottable(*data[i]); ++i) {
      const DataSet& set = *data[i];
      maxy = ToSingle(set.maxy());
      miny = ToSingle(set.miny());
      maxx = ToSingle(set.maxx());
      minx = ToSingle(set.minx());
      maxItems = set.count();
      longest = i;
      held = true;
    }

    double legendWidth = data[0] ? g.TextWidth(data[0]->name()) : 0;

    // Merge: the common ranges, the largest count and the widest name.
    for (size_t i = 0; i < data.size(); ++i) {
      if (!data[i]) continue;
      const DataSet& set = *data[i];
      if (Plottable(set)) {
        const double setMaxy = set.maxy();
        const double setMiny = set.miny();
        const double setMaxx = set.maxx();
        const double setMinx = set.minx();
        if (!held) {
          maxy = ToSingle(setMaxy);
          miny = ToSingle(setMiny);
          maxx = ToSingle(setMaxx);
          minx = ToSingle(setMinx);
          maxItems = set.count();
          longest = i;
          held = true;
        } else {
          if (setMaxy > maxy) maxy = ToSingle(setMaxy);
          if (setMiny < miny) miny = ToSingle(setMiny);
          if (setMaxx > maxx) maxx = ToSingle(setMaxx);
          if (setMinx < minx) minx = ToSingle(setMinx);
          if (set.count() > maxItems) {
            maxItems = set.count();
            longest = i;
          }
        }
      }
      legendWidth = std::max(legendWidth, g.TextWidth(set.name()));
    }

    // Widen empty ranges (one at 0 stays empty and maps to its offset).
    if (maxx == minx) maxx = ToSingle(2.0 * minx);
    if (maxy == miny) maxy = ToSingle(2.0 * miny);

    const float lw = ToSingle(legendWidth);
    const int32_t band = Trim(xLabel()).empty() ? 0 : g.TextAscent() + 4;
    for (size_t i = 0; i < data.size(); ++i) {
      if (!data[i]) continue;
      const auto& set = data[i];
      if (Plottable(*set)) {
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
        g.DrawString(set->name(), ToInt32(W - lw - 20 + 12), H - 2 * A - 15 - A * row - 5 + A - band);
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

int32_t GraphCanvas::mapx(float value, int32_t size, float min, float max, int32_t offset) {
  return ToInt32(static_cast<double>(offset) + MappedDistance(value, size, min, max));
}

int32_t GraphCanvas::mapy(float value, int32_t size, float min, float max, int32_t offset) {
  return ToInt32(static_cast<double>(offset) - MappedDistance(value, size, min, max));
}

void GraphCanvas::drawSet(const std::shared_ptr<DataSet>& set, Graphics& g, double miny,
                          double maxy, double minx, double maxx, int32_t n, bool axes) {
  if (!set) return;
  const int32_t count = set->count();
  const int32_t W = width();
  const int32_t H = height();
  const Color colour = set->getColor();
  // The spacing divides by n and the value steps by n - 1.
  const int32_t spacing = std::max(n, 1);

  int32_t Xc = 0, Yc = 0, Ay = 0, labelStep = 0;
  double Lm = 0, dx = 0, x0 = 0, xEnd = 0, dy = 0, Pb = 0, vx = 0, vy = 0;
  int32_t tick = 0, nextLabel = 1;
  double Tx = 0, Ty = 0, xTick = 0, yTick = 0;
  bool havePrevious = false;
  int32_t prevX = 0, prevY = 0;

  for (int32_t k = 0; k < count; ++k) {
    if (k == 0) {
      Xc = Trim(xLabel()).empty() ? 0 : g.TextAscent() + 2;
      Yc = Trim(yLabel()).empty() ? 0 : g.TextAscent() + 8;
      Lm = std::max(g.TextWidth(Format(miny, kNumberPattern)),
                    g.TextWidth(Format(maxy, kNumberPattern))) +
           15 + Yc;
      dx = (W - Lm - 20) / spacing;
      x0 = Lm + dx;
      Ay = H - 2 * g.TextAscent() - Xc;
      if (axes) {
        g.SetForeColor(axisColor());
        g.DrawLine(ToInt32(Lm), 0, ToInt32(Lm), Ay);
        g.DrawLine(ToInt32(Lm), Ay, g.Width(), Ay);
        labelStep = tickMarks > 0 ? static_cast<int32_t>(std::ceil(static_cast<double>(n) / tickMarks)) : 0;
        nextLabel = 1;
        if (!Trim(xLabel()).empty()) {
          g.SetForeColor(labelColor());
          const double w = g.TextWidth(xLabel());
          g.DrawString(xLabel(), ToInt32(W / 2.0 - w / 2), H - g.TextAscent() + 3);
        }
        if (!Trim(yLabel()).empty()) {
          g.DrawRotatedText(yLabel(), ToInt32(7 + g.TextAscent() / 2.0), ToInt32(H / 2.0),
                            g.TextFont(), g.TextSize(), labelColor(), kCaptionTurn);
        }
      }
      dy = static_cast<double>(H - 2 * g.TextAscent() - 40 - Xc) / spacing;
      Pb = (H - 2 * g.TextAscent()) - dy - Xc;
      vx = n > 1 ? (maxx - minx) / (n - 1) : 0;
      vy = n > 1 ? (maxy - miny) / (n - 1) : 0;
      xEnd = W - 20;
      Ty = Pb;
      Tx = x0;
      xTick = minx;
      yTick = miny;
      if (showZero()) {
        g.SetForeColor(Color(kZeroLines));
        const int32_t zy = mapy(0, ToInt32(Pb - 40), ToSingle(miny), ToSingle(maxy), ToInt32(Pb));
        g.DrawLine(ToInt32(Lm), zy, W, zy);
        const int32_t zx = mapx(0, ToInt32(xEnd - x0), ToSingle(minx), ToSingle(maxx), ToInt32(x0));
        g.DrawLine(zx, 0, zx, Ay);
      }
    }

    if (axes) {
      const std::string xText = FormattedValue(xTick, false);
      ++tick;
      g.SetBold(true);
      const double wx = g.TextWidth(xText);
      g.SetForeColor(axisColor());
      g.DrawLine(ToInt32(Tx), Ay - 2, ToInt32(Tx), Ay);
      g.SetForeColor(labelColor());
      const bool labelled = tick == nextLabel || tick == 1 || tick == n;
      if (labelled) g.DrawString(xText, ToInt32(Tx - wx / 2), H - g.TextAscent() + 2 - Xc);
      const std::string yText = FormattedValue(yTick, true);
      const double wy = g.TextWidth(yText);
      g.SetForeColor(axisColor());
      g.DrawLine(ToInt32(Lm), ToInt32(Ty), ToInt32(Lm + 2), ToInt32(Ty));
      g.SetForeColor(labelColor());
      if (labelled) {
        g.DrawString(yText, ToInt32((Lm - Yc) / 2 - wy / 2 + Yc), ToInt32(Ty + g.TextAscent() / 2.0));
        nextLabel += labelStep;
      }
      g.SetBold(false);
    }

    // The point; one whose values are not finite is left out, and the line
    // goes on from the last point drawn.
    std::shared_ptr<GraphNode> node;
    const double x = set->xvalue(k);
    const double y = set->yvalue(k);
    if (std::isfinite(x) && std::isfinite(y)) {
      const int32_t py = mapy(ToSingle(y), ToInt32(Pb - 40), ToSingle(miny), ToSingle(maxy), ToInt32(Pb));
      const int32_t px = mapx(ToSingle(x), ToInt32(xEnd - x0), ToSingle(minx), ToSingle(maxx), ToInt32(x0));
      g.SetForeColor(colour);
      if (havePrevious) g.DrawLine(prevX, prevY, px, py);
      prevX = px;
      prevY = py;
      havePrevious = true;
      const std::string yText = FormattedValue(y, true);
      const std::string xText = FormattedValue(x, false);
      node = std::make_shared<GraphNode>(xText, yText, ToInt32(px - 3.0), ToInt32(py - 3.0), 6, colour);
      nodes.push_back(node);
    }
    yTick += vy;
    xTick += vx;
    Ty -= dy;
    Tx += dx;
    if (node) node->paint(g);
  }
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

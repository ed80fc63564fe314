/*
 * Draws lines, shapes, text and pictures, either through a painter lent by a widget or through one
 * it opens on an image on first use. The font and its metrics are built lazily and dropped
 * whenever bold, face or size changes. The pen is cached by colour, so repeated strokes skip
 * setPen. Any call that changes the pen or brush behind the cache forgets the cached colour. End
 * closes an owned painter and forgets the pen, and the destructor calls it.
 */
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/ui/Picture.h"

namespace tamrix {

namespace {

constexpr double kDefaultTextSize = 12;

QColor ToQColor(Color color) { return QColor(color.Red(), color.Green(), color.Blue()); }

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont MakeFont(const std::string& name, double size, bool bold) {
  QFont font = QGuiApplication::font();
  if (!name.empty()) font.setFamilies({ToQString(name)});
  // A size of zero or below falls back to 12 pixels; larger sizes are capped at 4096 and rounded,
  // with at least 1, so 0.4 still gives 1 pixel.
  const double pixels = size > 0 ? size : kDefaultTextSize;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(pixels, 4096.0)))));
  font.setBold(bold);
  // Italic and underline are cleared so neither carries over from the application font.
  font.setItalic(false);
  font.setUnderline(false);
  return font;
}

}  // namespace

Graphics::Graphics(QPainter* painter, int width, int height)
    : borrowed_(painter), width_(std::max(0, width)), height_(std::max(0, height)) {
  if (borrowed_) {
    // Start from the painter's font (a widget's own font), as a control's
    // drawing context does.
    const QFont& font = borrowed_->font();
    textFont_ = font.family().toStdString();
    // A font sized in points reports a pixelSize of -1, so the default size is used for it.
    textSize_ = font.pixelSize() > 0 ? font.pixelSize() : kDefaultTextSize;
  }
}

Graphics::Graphics(QImage* image, int width, int height)
    : image_(image),
      width_(image ? std::max(0, width) : 0),
      height_(image ? std::max(0, height) : 0) {}

Graphics::~Graphics() { End(); }

void Graphics::SetBold(bool on) {
  if (on == bold_) return;
  bold_ = on;
  font_.reset();
  metrics_.reset();
}

void Graphics::SetTextFont(const std::string& name) {
  if (name == textFont_) return;
  textFont_ = name;
  font_.reset();
  metrics_.reset();
}

void Graphics::SetTextSize(double size) {
  if (size == textSize_) return;
  textSize_ = size;
  font_.reset();
  metrics_.reset();
}

const QFont& Graphics::CurrentFont() {
  if (!font_) font_ = MakeFont(textFont_, textSize_, bold_);
  return *font_;
}

int Graphics::TextAscent() {
  // The metrics are built from the current font and kept until a font setting resets them.
  if (!metrics_) metrics_.emplace(CurrentFont());
  return static_cast<int>(std::lround(metrics_->ascent()));
}

double Graphics::TextWidth(const std::string& text) {
  if (!metrics_) metrics_.emplace(CurrentFont());
  return metrics_->horizontalAdvance(ToQString(text));
}

QPainter* Graphics::Painter() {
  // A lent painter is never begun here; an inactive one gives nullptr, so draws are skipped.
  if (borrowed_) return borrowed_->isActive() ? borrowed_ : nullptr;
  if (!image_ || image_->isNull()) return nullptr;
  if (!owned_) {
    owned_ = std::make_unique<QPainter>();
    // When begin fails the painter is dropped, so a later call tries again instead of using a
    // painter that is not open.
    if (!owned_->begin(image_)) {
      owned_.reset();
      return nullptr;
    }
    // With antialiasing off, lines and ovals land on whole pixels, which DrawDisc's stamp
    // requires; text is still smoothed.
    owned_->setRenderHint(QPainter::Antialiasing, false);
    owned_->setRenderHint(QPainter::TextAntialiasing, true);
  }
  return owned_.get();
}

void Graphics::UsePen(QPainter* p) {
  // The cached colour only counts while the painter still has a solid pen and no brush, so a fill
  // or an outside change forces the pen to be set again.
  if (penColor_ == foreColor_.rgb && p->pen().style() == Qt::SolidLine &&
      p->brush().style() == Qt::NoBrush) {
    return;
  }
  p->setPen(QPen(ToQColor(foreColor_), 1));
  p->setBrush(Qt::NoBrush);
  penColor_ = foreColor_.rgb;
}

void Graphics::End() {
  penColor_.reset();
  if (owned_) {
    owned_->end();
    owned_.reset();
  }
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2) {
  QPainter* p = Painter();
  if (!p) return;
  UsePen(p);
  p->drawLine(x1, y1, x2, y2);
}

void Graphics::DrawPolyline(const std::vector<QPoint>& points) {
  if (points.size() < 2) return;
  QPainter* p = Painter();
  if (!p) return;
  UsePen(p);
  // Separate lines rather than QPainter's polyline, whose joins may leave
  // out pixels that the lines one by one would cover.
  std::vector<QLine> lines;
  lines.reserve(points.size() - 1);
  for (size_t i = 1; i < points.size(); ++i) lines.emplace_back(points[i - 1], points[i]);
  // Batches of 65536 lines keep each count within the int that drawLines takes.
  constexpr size_t kBatch = 1 << 16;
  for (size_t at = 0; at < lines.size(); at += kBatch) {
    p->drawLines(lines.data() + at, static_cast<int>(std::min(kBatch, lines.size() - at)));
  }
}

void Graphics::DrawRect(int x, int y, int width, int height) {
  QPainter* p = Painter();
  if (!p || width <= 0 || height <= 0) return;
  UsePen(p);
  // A 1-pixel pen on drawRect covers one pixel more than the size it is given, so width 10 covers
  // x through x+9.
  p->drawRect(x, y, width - 1, height - 1);
}

void Graphics::FillRect(int x, int y, int width, int height) {
  QPainter* p = Painter();
  if (!p || width <= 0 || height <= 0) return;
  p->fillRect(x, y, width, height, ToQColor(foreColor_));
}

void Graphics::DrawOval(int x, int y, int width, int height) {
  QPainter* p = Painter();
  if (!p || width <= 0 || height <= 0) return;
  UsePen(p);
  p->drawEllipse(x, y, width - 1, height - 1);
}

void Graphics::FillOval(int x, int y, int width, int height) {
  QPainter* p = Painter();
  if (!p || width <= 0 || height <= 0) return;
  p->setPen(Qt::NoPen);
  p->setBrush(ToQColor(foreColor_));
  p->drawEllipse(x, y, width, height);
  p->setBrush(Qt::NoBrush);
  // The pen and brush were changed here, so the cached colour is forgotten and the next stroke
  // sets the pen again.
  penColor_.reset();
}

void Graphics::DrawDisc(int x, int y, int size, Color fill, Color outline) {
  if (size <= 0) return;
  QPainter* p = Painter();
  // A stamp has the pixels of the two ovals only where the painter puts
  // them on whole pixels unchanged.
  const bool stamped = p && size <= 256 && !p->testRenderHint(QPainter::Antialiasing) &&
                       p->transform().type() <= QTransform::TxTranslate && p->opacity() == 1.0 &&
                       p->compositionMode() == QPainter::CompositionMode_SourceOver;
  // Without a stamp, the two ovals are drawn directly, and the foreground colour is put back
  // afterwards.
  if (!stamped) {
    const Color fore = foreColor_;
    SetForeColor(fill);
    FillOval(x, y, size, size);
    SetForeColor(outline);
    DrawOval(x, y, size, size);
    SetForeColor(fore);
    return;
  }
  // A stamp for a device of more pixels than pixels (a screen at a scale
  // factor) has as many more pixels as the device.
  const double ratio = p->device()->devicePixelRatio();
  // Example: size 10 at ratio 1.5 gives a 15-pixel stamp, which the image's device pixel ratio
  // shows at 10 logical pixels.
  const auto stampPixels = static_cast<int>(std::ceil(size * ratio));
  // The key is the size and both colours packed into 64 bits, with the fill in the high half.
  const std::pair<int, uint64_t> key(size, (uint64_t{fill.rgb} << 32) | outline.rgb);
  auto found = discs_.find(key);
  if (found == discs_.end()) {
    // The cache is emptied whole once it holds 64 stamps, which bounds its size without tracking
    // use.
    if (discs_.size() >= 64) discs_.clear();
    QImage stamp(stampPixels, stampPixels, QImage::Format_ARGB32_Premultiplied);
    stamp.setDevicePixelRatio(ratio);
    stamp.fill(Qt::transparent);
    {
      // This inner Graphics ends its own painter when the block closes, before the stamp is moved
      // into the cache.
      Graphics s(&stamp, size, size);
      s.SetForeColor(fill);
      s.FillOval(0, 0, size, size);
      s.SetForeColor(outline);
      s.DrawOval(0, 0, size, size);
    }
    found = discs_.emplace(key, std::move(stamp)).first;
  }
  p->drawImage(QPoint(x, y), found->second);
}

void Graphics::ClearRect(int x, int y, int width, int height) {
  QPainter* p = Painter();
  if (!p || width <= 0 || height <= 0) return;
  p->fillRect(x, y, width, height, Qt::white);
}

void Graphics::DrawString(const std::string& text, int x, int y) {
  QPainter* p = Painter();
  if (!p || text.empty()) return;
  p->setFont(CurrentFont());
  UsePen(p);
  p->drawText(QPoint(x, y), ToQString(text));
}

void Graphics::DrawPicture(Picture& picture, int x, int y) {
  // A picture drawn into its own graphics is skipped, since it would paint an image onto itself.
  if (&picture.graphics() == this) return;
  QPainter* p = Painter();
  if (!p) return;
  const QImage& image = picture.Image();
  if (!image.isNull()) p->drawImage(QPoint(x, y), image);
}

void Graphics::DrawRotatedText(const std::string& text, int x, int y, const std::string& font,
                               double size, Color fill, double radians) {
  QPainter* p = Painter();
  if (!p || text.empty() || !std::isfinite(radians)) return;
  const QFont shapeFont = MakeFont(font, size, false);
  const QFontMetricsF metrics(shapeFont);
  const QString qtext = ToQString(text);
  const double w = metrics.horizontalAdvance(qtext);
  // The save and restore keep the translation, rotation and font out of later draws. The pen is
  // changed here too, so the cache is reset at the end.
  p->save();
  p->translate(x, y);
  // rotate takes degrees, so the radians are converted; non-finite angles were turned away above.
  p->rotate(radians * 180.0 / M_PI);
  p->setFont(shapeFont);
  p->setPen(ToQColor(fill));
  // Centred on the point along the text and across its ascent.
  p->drawText(QPointF(-w / 2, (metrics.ascent() - metrics.descent()) / 2), qtext);
  p->restore();
  penColor_.reset();
}

}  // namespace tamrix

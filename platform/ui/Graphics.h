#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPoint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Color.h"

class QPainter;

namespace tamrix {

class Picture;

// A drawing context: a drawing state (fore colour, bold, text font and text
// size) that lasts as long as the context, and drawing operations in whole
// pixels over a QPainter. A context either draws through a painter that its
// caller keeps active (a widget's paint event) or owns the painting of an
// image (an off-screen picture), beginning a painter when it first draws and
// ending it when the image is read.
//
// Pixel conventions: a line covers both of its end points; the outline of a
// rectangle or oval of width w and height h lies inside the w by h area, as
// does a filled one; strings are drawn with their baseline at the given row.
class Graphics {
 public:
  // Draws through `painter`, kept active by the caller, over an area of the
  // given size. Without a painter the context keeps its drawing state but
  // draws nowhere.
  Graphics(QPainter* painter, int width, int height);
  // Draws into `image`, which must outlive the context, over an area of the
  // given size in pixels (the image may hold more device pixels than that).
  Graphics(QImage* image, int width, int height);
  virtual ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }

  Color ForeColor() const { return foreColor_; }
  void SetForeColor(Color color) { foreColor_ = color; }
  bool Bold() const { return bold_; }
  void SetBold(bool on);
  // An empty font name is the application's default font.
  const std::string& TextFont() const { return textFont_; }
  void SetTextFont(const std::string& name);
  // In pixels; 0 or less is the default size, 12.
  double TextSize() const { return textSize_; }
  void SetTextSize(double size);

  // Metrics of the current font.
  virtual int TextAscent();
  virtual double TextWidth(const std::string& text);

  virtual void DrawLine(int x1, int y1, int x2, int y2);
  // Joins each point to the next in the fore colour, covering exactly the
  // pixels that DrawLine would for each pair; one point draws nothing.
  virtual void DrawPolyline(const std::vector<QPoint>& points);
  virtual void DrawRect(int x, int y, int width, int height);
  virtual void FillRect(int x, int y, int width, int height);
  virtual void DrawOval(int x, int y, int width, int height);
  virtual void FillOval(int x, int y, int width, int height);
  // A disc: the pixels of FillOval in `fill`, then those of DrawOval in
  // `outline`, over the size by size square at (x, y). Drawn from a stamp
  // made once per size and colours when the painter allows it (no
  // antialiasing, no scaling); the fore colour is left as it was.
  virtual void DrawDisc(int x, int y, int size, Color fill, Color outline);
  // Paints the area white, the background of every picture and canvas.
  virtual void ClearRect(int x, int y, int width, int height);
  // The text's left end at x, its baseline at y, in the fore colour.
  virtual void DrawString(const std::string& text, int x, int y);
  virtual void DrawPicture(Picture& picture, int x, int y);
  // A text shape with a font, size and fill colour of its own, turned by
  // `radians` (positive turns clockwise on the screen) about its centre,
  // which lies at (x, y).
  virtual void DrawRotatedText(const std::string& text, int x, int y, const std::string& font,
                               double size, Color fill, double radians);

  // Ends the painting of an owned image so that the image can be read; the
  // next drawing begins again. Does nothing for a borrowed painter.
  void End();

 protected:
  const QFont& CurrentFont();

 private:
  QPainter* Painter();
  // Gives the painter a pen of the fore colour (and no brush) unless it
  // already has one.
  void UsePen(QPainter* p);

  QPainter* borrowed_ = nullptr;
  QImage* image_ = nullptr;
  std::unique_ptr<QPainter> owned_;
  int width_ = 0;
  int height_ = 0;

  Color foreColor_;
  bool bold_ = false;
  std::string textFont_;
  double textSize_ = 0;
  std::optional<QFont> font_;
  std::optional<QFontMetricsF> metrics_;
  std::optional<uint32_t> penColor_;
  // Disc stamps by size, fill and outline colour. A context draws on one
  // device, so all its stamps have that device's pixel ratio.
  std::map<std::pair<int, uint64_t>, QImage> discs_;
};

}  // namespace tamrix

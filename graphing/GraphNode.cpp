/*
 * Represents one plotted point as a box of side w at (x, y), with a fill colour and the point's x
 * and y value texts. paint draws the box as an outlined disc, over tests a pointer position
 * against the box, and composedLabel renders "x, y" as a boxed label picture, kept for reuse at
 * the same pixel ratio.
 */
#include "graphing/GraphNode.h"

#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"

namespace tamrix {

namespace {
constexpr uint32_t kLabelBackground = 0xFFFFE6;
constexpr const char* kLabelFont = "Arial";
constexpr double kLabelSize = 10;
}  // namespace

GraphNode::GraphNode(std::string xText, std::string yText, int32_t left, int32_t top, int32_t size,
                     Color colour)
    : x(left), y(top), w(size), labelx(std::move(xText)), col(colour), labely(std::move(yText)) {}

void GraphNode::paint(Graphics& g) { PaintDisc(g, x, y, w, col); }

void GraphNode::PaintDisc(Graphics& g, int32_t x, int32_t y, int32_t w, Color col) {
  g.DrawDisc(x, y, w, col, Color(0x000000));
  // Leaves the fore colour black after the disc is drawn.
  g.SetForeColor(Color(0x000000));
}

bool GraphNode::over(int32_t pointerX, int32_t pointerY) {
  const int64_t px = pointerX;
  const int64_t py = pointerY;
  // Edges count as inside, and the sums are taken in 64 bits so that x + w cannot overflow; with x
  // = 10 and w = 6, pointer x values 10 through 16 hit.
  isOver = x <= px && px <= int64_t{x} + w && y <= py && py <= int64_t{y} + w;
  return isOver;
}

std::shared_ptr<Picture> GraphNode::composedLabel(double ratio) {
  // The picture is reused only while it was made for this ratio; any other ratio builds a new one.
  if (composed && composed->IsFor(ratio)) return composed;
  const std::string text = labelx + ", " + labely;
  int32_t textWidth = 0;
  int32_t ascent = 0;
  {
    // The text is measured on a throwaway picture first, because the label's size depends on that
    // measurement.
    Picture scratch(2, 2, 16);
    Graphics& m = scratch.graphics();
    m.SetTextSize(kLabelSize);
    m.SetTextFont(kLabelFont);
    textWidth = ToInt32(m.TextWidth(text));
    ascent = m.TextAscent();
  }
  // Adds a 2-pixel margin on each side: a 50-pixel-wide text with a 9-pixel ascent gives a 54 × 13
  // label.
  auto picture = std::make_shared<Picture>(textWidth + 4, ascent + 4, 32, ratio);
  Graphics& g = picture->graphics();
  const int32_t width = picture->Width();
  const int32_t height = picture->Height();
  g.SetForeColor(Color(kLabelBackground));
  g.FillRect(0, 0, width, height);
  g.SetForeColor(Color(0x000000));
  g.SetTextFont(kLabelFont);
  g.SetTextSize(kLabelSize);
  g.DrawString(text, 2, height - 2);
  g.DrawRect(0, 0, width, height);
  composed = picture;
  return composed;
}

}  // namespace tamrix

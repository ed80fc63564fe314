/*
 * Header-only test double shared by the graphing tests. It subclasses Graphics with no painter,
 * turns each drawing call into a text line in `calls`, and Calls() filters those lines by prefix.
 * Each line holds the operation name, its integer arguments in parentheses, then the foreground
 * colour as #RRGGBB and any text; clears and pictures leave the colour off.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"

namespace tamrix::testing {

// A drawing context that draws nowhere and records every drawing call as one
// line of text, with fixed text metrics: an ascent of 10 and 6 pixels per
// byte (7 when bold), so that layouts can be pinned exactly.
class RecordingGraphics : public Graphics {
 public:
  RecordingGraphics(int width, int height)
      : Graphics(static_cast<QPainter*>(nullptr), width, height) {}

  int TextAscent() override { return 10; }
  double TextWidth(const std::string& text) override {
    // For example, "abc" measures 18, or 21 when bold.
    return static_cast<double>(text.size()) * (Bold() ? 7 : 6);
  }

  void DrawLine(int x1, int y1, int x2, int y2) override { Add("line", {x1, y1, x2, y2}); }
  // A polyline is recorded as its segments.
  void DrawPolyline(const std::vector<QPoint>& points) override {
    for (size_t i = 1; i < points.size(); ++i) {
      // Each segment goes through DrawLine, so it is recorded with the current foreground colour.
      // A polyline of n points gives n-1 lines, and fewer than 2 points give none.
      DrawLine(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y());
    }
  }
  void DrawRect(int x, int y, int w, int h) override { Add("rect", {x, y, w, h}); }
  void FillRect(int x, int y, int w, int h) override { Add("fillrect", {x, y, w, h}); }
  void DrawOval(int x, int y, int w, int h) override { Add("oval", {x, y, w, h}); }
  void FillOval(int x, int y, int w, int h) override { Add("filloval", {x, y, w, h}); }
  void ClearRect(int x, int y, int w, int h) override { Add("clear", {x, y, w, h}, "", false); }
  void DrawString(const std::string& text, int x, int y) override {
    // Bold text is recorded as "bold", so tests can tell it apart from plain text.
    Add(Bold() ? "bold" : "text", {x, y}, text);
  }
  void DrawPicture(Picture& picture, int x, int y) override {
    Add("picture", {x, y, picture.Width(), picture.Height()}, "", false);
  }
  void DrawRotatedText(const std::string& text, int x, int y, const std::string& font, double size,
                       Color fill, double radians) override {
    char angle[32];
    // Six fixed decimals keep the recorded angle stable for exact string comparison; rotated text
    // records its own fill colour, not the foreground.
    std::snprintf(angle, sizeof angle, "%.6f", radians);
    calls.push_back("rotated(" + std::to_string(x) + "," + std::to_string(y) + ") " + text + " " +
                    font + " " + std::to_string(static_cast<int>(size)) + " " + Hex(fill) + " " +
                    angle);
  }

  // Calls whose text starts with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& c : calls) {
      // compare(0, n, prefix) is 0 only when the call begins with the prefix; an empty prefix
      // matches every call.
      if (c.compare(0, prefix.size(), prefix) == 0) found.push_back(c);
    }
    return found;
  }

  std::vector<std::string> calls;

 private:
  static std::string Hex(Color c) {
    char buffer[16];
    // Pads to six hex digits, so 0xFF prints as #0000FF.
    std::snprintf(buffer, sizeof buffer, "#%06X", c.rgb);
    return buffer;
  }
  void Add(const char* op, std::initializer_list<int> numbers, const std::string& text = "",
           bool withColor = true) {
    // For example, Add("rect", {0,0,100,80}) with a black foreground gives "rect(0,0,100,80)
    // #000000"; any non-empty text follows after a space.
    std::string line = op;
    line += "(";
    bool first = true;
    for (int n : numbers) {
      if (!first) line += ",";
      line += std::to_string(n);
      first = false;
    }
    line += ")";
    if (withColor) line += " " + Hex(ForeColor());
    if (!text.empty()) line += " " + text;
    calls.push_back(line);
  }
};

}  // namespace tamrix::testing

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Color.h"

namespace tamrix {

class Graphics;
class Picture;

// One plotted data point of the graph canvas: a disc in its set's colour with
// a black outline, a square box for the pointer test, and a label picture
// with the point's two values shown beside the pointer.
class GraphNode {
 public:
  GraphNode(std::string labelx, std::string labely, int32_t x, int32_t y, int32_t w, Color col);
  virtual ~GraphNode() = default;

  // Draws the disc and its outline; leaves g's fore colour black.
  virtual void paint(Graphics& g);
  // The disc of a node whose box is the w by w square at (x, y), in `col`
  // with a black outline; leaves g's fore colour black.
  static void PaintDisc(Graphics& g, int32_t x, int32_t y, int32_t w, Color col);
  // True when the pointer lies in the box, both edges included.
  virtual bool over(int32_t pointerX, int32_t pointerY);
  // The label picture "x, y", built on the first call and kept; `ratio`:
  // device pixels per pixel of the screen it is shown on (Picture).
  virtual std::shared_ptr<Picture> composedLabel(double ratio = 1);

  int32_t left() const { return x; }
  int32_t top() const { return y; }
  int32_t size() const { return w; }
  Color colour() const { return col; }
  const std::string& xText() const { return labelx; }
  const std::string& yText() const { return labely; }

 protected:
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  std::string labelx;
  Color col;
  bool isOver = false;
  std::string labely;
  std::shared_ptr<Picture> composed;
};

}  // namespace tamrix

#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"

namespace tamrix {

class DataSet;
class Dictionary;
class FolderItem;
class Graphics;
class GraphNode;
class Picture;
class PlottedPoints;

// The graph control: draws an ordered list of data sets with axes, ticks,
// captions, legend and title into an off-screen picture of its own size (at
// the screen's device pixel ratio), shows
// that picture, and draws over it a crosshair through the pointer and the
// label of the data point under the pointer. The chart is drawn again only
// when it has been marked for redrawing or the control's size has changed;
// every other paint only copies the picture and draws the overlay.
//
// Each set is drawn as a line through its points, broken where the set has
// a gap or a value is not finite, with a marker on every point. What a later
// drawing covers wholly is left out (a marker or tick drawn again on the
// same pixels later) and a run of points in one pixel column is drawn as its
// first, lowest, highest and last point, so the picture is the one that
// drawing every segment, marker and tick would give. The node under the
// pointer is made on demand from where the points were plotted.
//
// The window that holds the canvas hooks its two events:
//   FormatValue(canvas, value, isY) -> text of a tick or point value; an empty
//     text (or no handler) means the default pattern "-#.##". Raised for the
//     labelled ticks while the chart is drawn and for the point under the
//     pointer when its node is made.
//   Paint(canvas, g) -> raised at the end of every paint, after the picture
//     and the overlay, with g's fore colour the crosshair grey.
class GraphCanvas : public QWidget {
 public:
  explicit GraphCanvas(QWidget* parent = nullptr);
  ~GraphCanvas() override;

  std::function<std::string(GraphCanvas& canvas, double value, bool isY)> FormatValue;
  std::function<void(GraphCanvas& canvas, Graphics& g)> Paint;

  // Number of labelled tick intervals on an axis; 0 or less labels only the
  // first and the last tick.
  int32_t tickMarks = 0;

  virtual void Event_MouseExit();
  virtual void Event_MouseMove(int32_t x, int32_t y);
  virtual void Event_Open();
  virtual void Event_Paint(Graphics& g);
  // Appends the set and marks the chart for redrawing, without a refresh; a
  // null set is ignored.
  virtual void addSet(std::shared_ptr<DataSet> set);
  // Plots one set at its own scale; the set needs at least one point.
  virtual void drawSet(const std::shared_ptr<DataSet>& set, Graphics& g, bool axes);
  virtual int32_t mapy(double value, int32_t size, double min, double max, int32_t offset);
  // Plots one set against the given ranges, spacing ticks for n points; with
  // `axes` it also draws the axes, ticks, tick labels and captions. A tick
  // stands at every point while ticks stay at least 5 pixels apart, else at
  // every so many points, so that their number is bounded by the size of
  // the control whatever the data. Values are mapped to pixels in double
  // precision; the tick labels show the values of the ranges themselves,
  // spread evenly between their ends, each kept whole inside the control.
  virtual void drawSet(const std::shared_ptr<DataSet>& set, Graphics& g, double miny, double maxy,
                       double minx, double maxx, int32_t n, bool axes);
  virtual int32_t mapx(double value, int32_t size, double min, double max, int32_t offset);
  // Empties the sets and the three captions.
  virtual void reset();
  // Draws the whole chart into g.
  virtual void repaint(Graphics& g);
  // The off-screen picture itself, as of the last drawing of the chart.
  virtual std::shared_ptr<Picture> getPicture();
  virtual std::string graphName() const;
  virtual void graphName(const std::string& text);
  virtual std::string xLabel() const;
  virtual void xLabel(const std::string& text);
  virtual std::string yLabel() const;
  virtual void yLabel(const std::string& text);
  // Marks the chart for redrawing and asks for a paint.
  virtual void forceUpdate();
  virtual Color axisColor() const;
  virtual void axisColor(Color colour);
  virtual Color labelColor() const;
  virtual void labelColor(Color colour);
  // The live list of sets (not a copy).
  virtual std::vector<std::shared_ptr<DataSet>>& getSets();
  // Removes the set at a 0-based index; an index outside the list does nothing.
  virtual void removeSet(int32_t index);
  virtual int32_t maxCount() const;
  // The graph as a dictionary: "objType" "graphCanvas", "axesColor",
  // "labelColor", "graphName", "xlabel", "ylabel", "tickMarks" and "sets".
  virtual std::shared_ptr<Dictionary> dictValue() const;
  // Replaces the colours, captions, tick-mark count and sets from an XML
  // dictionary file; false, with the canvas unchanged, when the file cannot
  // be read or does not hold a complete graph.
  virtual bool load(const std::shared_ptr<FolderItem>& file);
  // Writes the graph as an XML dictionary file (the own dialect); a file
  // that cannot be written is left as it was.
  virtual void save(const std::shared_ptr<FolderItem>& file);
  virtual void showCaptions(bool on);
  virtual bool showCaptions() const;
  virtual bool showZero() const;
  virtual void showZero(bool on);

  // The node of the last point drawn whose box holds (x, y): made with the
  // point's value texts on first demand, the same node again while it stays
  // the one found and the chart is not drawn anew; null where there is none.
  virtual std::shared_ptr<GraphNode> nodeAt(int32_t x, int32_t y);

  // The pointer position of the overlay ((-1, -1) while outside) and the
  // node under the pointer.
  int32_t pointerX() const { return ox; }
  int32_t pointerY() const { return oy; }
  std::shared_ptr<GraphNode> hoveredNode() const { return overNode; }
  // How many points the last drawing of the chart plotted.
  int64_t plottedPointCount() const;
  bool needsRepaint() const { return shouldRepaint; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Device pixels per pixel of the screen the canvas shows on: the chart's
  // picture is drawn at that resolution, so that it shows sharp at any
  // scale factor.
  virtual double PixelRatio() const;

  std::vector<std::shared_ptr<DataSet>> data;
  std::string _graphName;
  std::shared_ptr<Picture> buffer;
  int32_t ox = 0;
  int32_t oy = 0;
  bool shouldRepaint = false;
  // Where the points were plotted, in drawing order; emptied at the start of
  // every repaint.
  std::unique_ptr<PlottedPoints> nodes;
  std::shared_ptr<GraphNode> overNode;
  Color _axisColor;
  Color _labelColor;
  std::string _xLabel;
  std::string _yLabel;
  int32_t maxItems = 0;
  bool _showCaptions = false;
  bool _showZero = false;
  // Off: every segment, marker and tick is drawn as it comes, without the
  // reductions that leave the picture as it is.
  bool reduceDrawing = true;

 private:
  // True while Event_Paint draws the chart into the picture.
  bool drawingChart_ = false;
  // The node made last, kept for as long as the pointer stays over its
  // point, with the point's place in the drawing order and the drawing.
  std::shared_ptr<GraphNode> madeNode_;
  int64_t madeOrder_ = -1;
  uint64_t madeGeneration_ = 0;
  std::string FormattedValue(double value, bool isY);
  // Stores a property and marks the chart for redrawing.
  template <typename T>
  void Assign(T& field, const T& value) {
    field = value;
    forceUpdate();
  }
};

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Color.h"

namespace tamrix {

class Dictionary;

// One named series of (x, y) points with a line colour, drawn by the graph
// canvas. Points keep the order in which they were added; the extremes leave
// out values that are not finite. The line through the points can have gaps:
// it does not join a point to the one before it where a value was missing.
class DataSet {
 public:
  DataSet() = default;
  DataSet(const std::string& name, Color colour);
  // Builds a set from its dictionary form (see dictValue). Throws
  // std::invalid_argument, having built nothing, when a key is missing or
  // holds a value of the wrong kind, or the point keys do not run from "0"
  // upward without a gap.
  explicit DataSet(const Dictionary& d);
  virtual ~DataSet() = default;

  virtual void addValue(double x, double y);
  // The smallest and largest finite value; std::out_of_range when the set
  // holds none.
  virtual double miny() const;
  virtual double maxy() const;
  virtual void name(const std::string& text);
  virtual std::string name() const;
  virtual int32_t count() const;
  // The value at `index`; 0 outside 0 .. count - 1.
  virtual double xvalue(int32_t index) const;
  virtual double yvalue(int32_t index) const;
  virtual Color getColor() const;
  virtual double maxx() const;
  virtual double minx() const;
  virtual void setColor(Color colour);
  // Set the value at `index`; outside 0 .. count - 1 nothing changes.
  virtual void xvalue(int32_t index, double value);
  virtual void yvalue(int32_t index, double value);
  // Removes the point; a gap on either side of it stays between its
  // neighbours.
  virtual void removeRow(int32_t index);
  // "lineCol" (colour), "name" (string), "xvalues" and "yvalues"
  // (dictionaries keyed "0", "1", ... holding doubles).
  virtual std::shared_ptr<Dictionary> dictValue() const;
  // Ends the line at the last point added: the next point added starts a
  // new piece. Gaps are not part of the dictionary form.
  virtual void addGap();
  // True when the line does not join the point at `index` to the one
  // before it.
  virtual bool gapBefore(int32_t index) const;

 protected:
  // Appends every element of source, in order, to the end of target.
  virtual void dupArray(const std::vector<double>& source, std::vector<double>& target) const;

  std::string _name;
  std::vector<double> xvalues;
  std::vector<double> yvalues;
  Color lineCol;
  // Indexes of the points that the line does not join to the point before
  // them, ascending; the point count itself marks a gap before the next
  // point added.
  std::vector<int32_t> gaps;

 private:
  // The smallest and largest finite value of `values`.
  std::pair<double, double> FiniteRange(const std::vector<double>& values) const;
  bool InRange(int32_t index) const;
};

}  // namespace tamrix

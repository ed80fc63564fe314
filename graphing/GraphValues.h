#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Color.h"

namespace tamrix {

class DataSet;
class Graphics;

// The result of one graph computation: the X samples, the Y value of each of
// the four Y rows at each sample with a flag saying whether it was computed,
// the sample count, the four row colours and labels, and the X variable's
// name. Shared by reference between a document window and its graph windows.
class GraphValues {
 public:
  static constexpr int kRows = 4;

  virtual ~GraphValues() = default;

  // Draws the computed rows as plain lines with two axes and a frame; a
  // row's line breaks where a sample was not computed.
  virtual void DrawGraph(Graphics& g);
  // Copies the samples, flags, labels, count and X name of `source` into
  // this record's own arrays; the colours stay as they are.
  virtual void CopyFrom(const GraphValues& source);
  // A new record (four black colours) holding a copy of this one.
  virtual std::shared_ptr<GraphValues> copy() const;

  // The number of samples that can be read: `nvalues` (0 when negative)
  // bounded by the size of `xvalues`.
  int32_t SampleCount() const;
  // Whether the Y of `row` at `sample` was computed; false for a row or
  // sample that the arrays do not hold.
  bool Computed(int row, int32_t sample) const;
  // The data set that shows `row` on a graph canvas: named by the row's
  // label, in the row's colour, holding the row's computed points in sweep
  // order, its line broken wherever a sample was not computed. Null for an
  // unused row (empty label) or a row outside 0 .. 3.
  std::shared_ptr<DataSet> RowSet(int row) const;

  std::vector<double> xvalues;
  std::array<std::vector<double>, kRows> yvalues;  // (row, sample)
  int32_t nvalues = 0;
  std::array<Color, kRows> colors{};
  std::array<std::vector<bool>, kRows> have;  // (row, sample)
  std::array<std::string, kRows> ystrings;    // empty: the row is unused
  std::string xstring;
};

}  // namespace tamrix

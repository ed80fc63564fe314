/*
 * Stores the result of one graph computation and gives bounded reads of it: SampleCount and
 * Computed guard every index, so X and Y arrays shorter than `nvalues`, or rows of unequal length,
 * are never read past their ends. RowSet turns one row into a DataSet for a graph canvas.
 * DrawGraph plots every row directly on a Graphics context. CopyFrom and copy give a record arrays
 * of its own. Each loop step calls BackgroundTasks.
 */
#include "graphing/GraphValues.h"

#include <algorithm>
#include <cmath>

#include "formats/DataSet.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"
#include "platform/ui/Graphics.h"

namespace tamrix {

int32_t GraphValues::SampleCount() const {
  // Widened to 64 bits so the comparison with the vector size cannot overflow; e.g. nvalues 10
  // with 7 X samples gives 7, and nvalues -3 gives 0.
  const int64_t n = std::max<int64_t>(0, nvalues);
  return static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(xvalues.size())));
}

bool GraphValues::Computed(int row, int32_t sample) const {
  if (row < 0 || row >= kRows || sample < 0) return false;
  const auto j = static_cast<size_t>(sample);
  // Both the flag row and the Y row must reach the sample, so a flag set past the end of the Y row
  // still reads as not computed.
  return j < have[row].size() && j < yvalues[row].size() && have[row][j];
}

std::shared_ptr<DataSet> GraphValues::RowSet(int row) const {
  if (row < 0 || row >= kRows || ystrings[row].empty()) return nullptr;
  // The colour given to the constructor is replaced at once by the row's colour.
  auto set = std::make_shared<DataSet>(ystrings[row], Color(0xFFFFFF));
  set->setColor(colors[row]);
  for (int32_t j = 0; j < SampleCount(); ++j) {
    BackgroundTasks();
    if (Computed(row, j)) {
      set->addValue(xvalues[static_cast<size_t>(j)], yvalues[row][static_cast<size_t>(j)]);
    } else {
      // An uncomputed sample still occupies its place as a gap, so the set's points stay in sweep
      // order and its line breaks there.
      set->addGap();
    }
  }
  return set;
}

void GraphValues::DrawGraph(Graphics& g) {
  const int32_t left = 5;
  const int32_t top = 5;
  // A 5-pixel margin on every side of the plot.
  const int32_t plotWidth = g.Width() - 10;
  const int32_t plotHeight = g.Height() - 10;

  g.SetForeColor(Color(0xFFFFFF));
  g.FillRect(0, 0, g.Width(), g.Height());

  const int32_t n = SampleCount();
  // With fewer than two samples, only the white background, the two axes and the frame are drawn.
  if (n >= 2) {
    // The X ends are the first and last samples, not the smallest and largest, so the first sample
    // always lands on the left edge and the last on the right edge.
    const double xmin = xvalues[0];
    const double xmax = xvalues[static_cast<size_t>(n - 1)];

    // The Y range of the computed samples of each row; non-finite values
    // are neither measured nor drawn.
    std::array<bool, kRows> hasSamples{};
    std::array<double, kRows> low{};
    std::array<double, kRows> high{};
    for (int i = 0; i < kRows; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        BackgroundTasks();
        if (!Computed(i, j)) continue;
        const double v = yvalues[i][static_cast<size_t>(j)];
        if (!std::isfinite(v)) continue;
        if (hasSamples[i]) {
          low[i] = std::min(low[i], v);
          high[i] = std::max(high[i], v);
        } else {
          low[i] = high[i] = v;
          hasSamples[i] = true;
        }
      }
    }
    // Both ends start at 0, so the Y range always includes zero; e.g. rows from 2 to 8 give 0 ..
    // 8, while rows from -3 to 5 give -3 .. 5.
    double ymin = 0;
    double ymax = 0;
    for (int i = 0; i < kRows; ++i) {
      BackgroundTasks();
      if (!hasSamples[i]) continue;
      ymin = std::min(ymin, low[i]);
      ymax = std::max(ymax, high[i]);
    }

    // A zero or non-finite span puts every value on the plot's left or
    // bottom edge.
    const double xspan = xmax - xmin;
    const double yspan = ymax - ymin;
    // For example, X ends of -1e308 and 1e308 give an infinite span, so every sample goes to the
    // left edge.
    const bool xUsable = xspan != 0 && std::isfinite(xspan);
    const bool yUsable = yspan != 0 && std::isfinite(yspan);

    // A row's line joins consecutive computed samples; a sample that was
    // not computed, or whose value is not finite, breaks it.
    std::array<bool, kRows> plotted{};
    std::array<int32_t, kRows> lastX{};
    std::array<int32_t, kRows> lastY{};
    for (int32_t j = 0; j < n; ++j) {
      BackgroundTasks();
      const double x = xvalues[static_cast<size_t>(j)];
      if (!std::isfinite(x)) {
        // A non-finite X breaks the line of every row at once.
        plotted.fill(false);
        continue;
      }
      // With left 5, plotWidth 576 and X from 0 to 10, the sample x = 5 lands at 5 + 5 * 576 / 10
      // = 293.
      const int32_t px = xUsable ? ToInt32(left + (x - xmin) * plotWidth / xspan) : left;
      for (int i = 0; i < kRows; ++i) {
        if (!hasSamples[i]) continue;
        const bool computed = Computed(i, j);
        const double y = computed ? yvalues[i][static_cast<size_t>(j)] : 0.0;
        if (!computed || !std::isfinite(y)) {
          plotted[i] = false;
          continue;
        }
        // Pixel rows grow downwards, so the value is flipped. With height 100, plotHeight 90 and Y
        // from 0 to 8, y = 8 gives 100 - (5 + 90) = 5 (the top) and y = 0 gives 95 (the bottom).
        const int32_t py = yUsable ? ToInt32(g.Height() - (top + (y - ymin) * plotHeight / yspan))
                                   : g.Height() - top;
        // A segment is drawn only from the previous plotted sample, so a lone computed sample
        // between two gaps draws nothing.
        if (plotted[i]) {
          g.SetForeColor(colors[i]);
          g.DrawLine(lastX[i], lastY[i], px, py);
        }
        plotted[i] = true;
        lastX[i] = px;
        lastY[i] = py;
      }
    }
  }

  // The axes mark the plot's bottom and left edges, not the lines where X or Y is zero, and are
  // drawn over the rows' lines.
  g.SetForeColor(Color(0x000000));
  g.DrawLine(left, g.Height() - top, left + plotWidth, g.Height() - top);
  g.DrawLine(left, top, left, top + plotHeight);
  g.DrawRect(0, 0, g.Width(), g.Height());
}

void GraphValues::CopyFrom(const GraphValues& source) {
  // Everything is read into locals before any member is assigned, so copying a record into itself
  // still works.
  const int32_t n = source.SampleCount();
  std::vector<double> x(static_cast<size_t>(n));
  std::array<std::vector<double>, kRows> y;
  std::array<std::vector<bool>, kRows> flags;
  for (int i = 0; i < kRows; ++i) {
    y[i].assign(static_cast<size_t>(n), 0.0);
    flags[i].assign(static_cast<size_t>(n), false);
  }
  for (int32_t j = 0; j < n; ++j) {
    BackgroundTasks();
    const auto at = static_cast<size_t>(j);
    x[at] = source.xvalues[at];
    for (int i = 0; i < kRows; ++i) {
      // A Y that the source row does not hold stays 0, and its flag, taken from Computed, is
      // false.
      if (at < source.yvalues[i].size()) y[i][at] = source.yvalues[i][at];
      flags[i][at] = source.Computed(i, j);
    }
  }
  const std::array<std::string, kRows> labels = source.ystrings;
  const std::string xname = source.xstring;

  xvalues = std::move(x);
  yvalues = std::move(y);
  have = std::move(flags);
  ystrings = labels;
  // The count equals the size of the new X array, so SampleCount gives the same value afterwards.
  nvalues = n;
  xstring = xname;
}

std::shared_ptr<GraphValues> GraphValues::copy() const {
  // The new record's colours are not copied, because CopyFrom leaves them as they are.
  auto record = std::make_shared<GraphValues>();
  record->CopyFrom(*this);
  return record;
}

}  // namespace tamrix

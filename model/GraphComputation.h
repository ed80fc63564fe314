#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/EquationSet.h"
#include "model/DocumentContents.h"

namespace tamrix {

// What one graph computation found: the X of each sample, the Y of each Y
// row at each sample with a flag saying whether it was computed, the sample
// count, the row labels (empty for a row without a Y expression) and the X
// variable's name. Every array holds `nvalues` samples.
struct GraphSamples {
  std::vector<double> xvalues;
  std::array<std::vector<double>, kGraphRows> yvalues;  // (row, sample)
  std::array<std::vector<bool>, kGraphRows> have;       // (row, sample)
  int32_t nvalues = 0;
  std::array<std::string, kGraphRows> ystrings;
  std::string xstring;
};

// The outcome of one computation. On failure `message` is what to tell the
// user (empty after a cancel) and the caller keeps its previous values.
struct GraphOutcome {
  bool ok = false;
  bool cancelled = false;
  std::string message;
};

// The most points one computation sweeps.
inline constexpr int32_t kMaxGraphPoints = 100000;

// Missing fields: the text shown when there is no X variable or no first Y
// expression.
inline constexpr const char* kGraphFieldsMissing =
    "To create a graph, specify the X variable and at least one Y expression";

// The number of points of the sweep from start to finish (already ordered)
// by step: (finish - start) / step + 1, rounded to a whole number; 0 when
// that is not a finite positive number (a step of the wrong sign, 0 / 0).
int32_t GraphPointCount(double start, double finish, double step);

// Sweeps the X variable of `settings` over its range for every used Y row,
// solving a private copy of `equations` at each point as the window solves
// the set (SolveCycle::Run, with X given the point's value over any Input of
// its own), and writes X values, Y values, flags,
// labels, the X name and the point count into `result` (the colours of
// `settings` play no part). Never changes `equations`. Reports its progress
// as points solved of all points of the used rows; the solves of single
// points report nothing.
GraphOutcome ComputeGraphValues(const EquationSet& equations, const GraphSettings& settings,
                                const std::vector<VariableRow>& variableRows, GraphSamples& result);

// The internal variable that holds row `row`'s Y expression ("$$Y2$$").
std::string GraphRowVariable(int row);

}  // namespace tamrix

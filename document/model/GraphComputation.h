#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/EquationSet.h"
#include "graphing/GraphValues.h"

namespace tamrix {

// What the graphing tab asks for, as the texts of its fields.
struct GraphRequest {
  std::string xVbl;
  std::string xStart;
  std::string xFinish;
  std::string xStep;
  std::array<std::string, GraphValues::kRows> yExpression;
  std::array<std::string, GraphValues::kRows> yConstraintVbl;
  std::array<std::string, GraphValues::kRows> yConstraintExpr;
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

// Sweeps the X variable over the range for every used Y row, solving a
// private copy of `equations` at each point, and writes X values, Y values,
// flags, labels, the X name and the point count into `result` (whose colours
// are left alone). `snarf` copies the variables table into a copy's values.
// Never changes `equations`.
GraphOutcome ComputeGraphValues(const EquationSet& equations, const GraphRequest& request,
                                const std::function<void(EquationSet&)>& snarf,
                                GraphValues& result);

// The internal variable that holds row `row`'s Y expression ("$$Y2$$").
std::string GraphRowVariable(int row);

}  // namespace tamrix

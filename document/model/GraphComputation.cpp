/*
 * Turns the graphing tab's fields into X and Y series by solving private copies of an equation
 * set. ComputeGraphValues first orders the range and counts the points, then builds and parses one
 * copy per used Y row, each with that row's expression as an extra equation. Only after every row
 * parses does it size the result arrays and sweep X across each copy. A cancel or a parse error
 * returns early with `ok` false.
 */
#include "document/GraphComputation.h"

#include <cmath>
#include <utility>

#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

// Row 2 gives "$$Y2$$".
std::string GraphRowVariable(int row) { return "$$Y" + Str(row) + "$$"; }

// For example, start 0, finish 10 and step 0.5 give 10 / 0.5 + 1 = 21 points.
int32_t GraphPointCount(double start, double finish, double step) {
  const double count = (finish - start) / step + 1.0;
  if (std::isnan(count) || count < 1.0) return 0;
  // Returning one past the cap, rather than the true count, lets the caller see the limit was
  // exceeded without overflowing int32.
  if (count > static_cast<double>(kMaxGraphPoints) + 1.0) return kMaxGraphPoints + 1;
  return std::max(ToInt32(count), 0);
}

GraphOutcome ComputeGraphValues(const EquationSet& equations, const GraphRequest& request,
                                const std::function<void(EquationSet&)>& snarf,
                                GraphValues& result) {
  GraphOutcome outcome;
  // Row 0's expression is required even when later rows are filled.
  if (request.xVbl.empty() || request.yExpression[0].empty()) {
    outcome.message = kGraphFieldsMissing;
    return outcome;
  }
  result.xstring = request.xVbl;

  double start = Val(request.xStart);
  double finish = Val(request.xFinish);
  if (finish < start) std::swap(start, finish);
  double step = Val(request.xStep);
  // A zero step gives 21 points: (f - s) / ((f - s) / 20) + 1. When start equals finish this is 0
  // / 0, which GraphPointCount turns into 0 points.
  if (step == 0.0) step = (finish - start) / 20.0;
  const int32_t n = GraphPointCount(start, finish, step);
  if (n > kMaxGraphPoints) {
    outcome.message = "The graph would have more than " + Str(kMaxGraphPoints) +
                      " points: choose a larger step or a smaller range";
    return outcome;
  }

  struct Row {
    std::shared_ptr<EquationSet> copy;
  };
  std::array<Row, GraphValues::kRows> rows;
  for (int i = 0; i < GraphValues::kRows; ++i) {
    BackgroundTasks();
    const auto index = static_cast<size_t>(i);
    const std::string& expression = request.yExpression[index];
    if (expression.empty()) {
      result.ystrings[index].clear();
      continue;
    }
    auto copy = equations.copy();
    // Lines of the source are separated by '\r', so the row's hidden equation and any constraint
    // become lines of their own after the user's equations.
    std::string text = copy->source + "\r" + GraphRowVariable(i) + " = " + expression + "\r";
    std::string label = expression;
    const std::string& extraVbl = request.yConstraintVbl[index];
    const std::string& extraExpr = request.yConstraintExpr[index];
    if (!extraExpr.empty()) {
      if (!extraVbl.empty()) {
        text += extraVbl + " = " + extraExpr + "\r";
        label += ", with " + extraVbl + " = " + extraExpr;
      } else {
        text += extraExpr + "\r";
        label += ", with " + extraExpr;
      }
    }
    result.ystrings[index] = label;
    const std::string parsed = copy->Parse(text);
    if (!parsed.empty()) {
      outcome.message = parsed;
      return outcome;
    }
    rows[index].copy = std::move(copy);
  }

  const auto count = static_cast<size_t>(n);
  result.xvalues.assign(count, 0.0);
  for (int i = 0; i < GraphValues::kRows; ++i) {
    result.yvalues[static_cast<size_t>(i)].assign(count, 0.0);
    result.have[static_cast<size_t>(i)].assign(count, false);
  }

  for (int i = 0; i < GraphValues::kRows; ++i) {
    const auto index = static_cast<size_t>(i);
    EquationSet* copy = rows[index].copy.get();
    if (!copy) continue;
    // The variables table is loaded into the copy before its X and Y values are looked up and
    // swept.
    snarf(*copy);
    ValuePtr x = copy->variables ? copy->variables->Lookup(request.xVbl) : nullptr;
    ValuePtr y = copy->variables ? copy->variables->Lookup(GraphRowVariable(i)) : nullptr;
    double xValue = start;
    for (size_t j = 0; j < count; ++j) {
      // A point whose solve needs no Newton iteration never asks whether the
      // user cancelled: ask here, so that Escape stops any sweep.
      if (UserCancelled()) {
        outcome.cancelled = true;
        return outcome;
      }
      result.xvalues[j] = xValue;
      // Triggers are cleared at each point so the solve starts afresh from the new X input.
      copy->ResetTriggers();
      if (x) x->SetNumberInput(xValue);
      copy->IterativeSolve();
      if (copy->hasBeenCancelled) {
        outcome.cancelled = true;
        return outcome;
      }
      // A point whose Y has no number is kept but flagged false.
      result.have[index][j] = false;
      if (y && y->HasNumberValue(true)) {
        result.yvalues[index][j] = y->numberval;
        result.have[index][j] = true;
      }
      xValue += step;
      BackgroundTasks();
    }
    BackgroundTasks();
  }
  // The point count is set only once every sweep has finished.
  result.nvalues = n;
  outcome.ok = true;
  return outcome;
}

}  // namespace tamrix

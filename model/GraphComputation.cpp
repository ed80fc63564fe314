/*
 * Computes graph samples by giving each used Y row its own copy of the equation set. Each copy is
 * extended with a line that sets the row's internal variable to its expression, plus an optional
 * extra equation. Every copy is then swept from the X start to the finish by the step. At each
 * point the copy is prepared from the variables table with X given, then solved, and the Y value
 * is kept where one was computed. Progress counts one unit per solved point across all rows, and
 * Escape or a cancelled solve ends the sweep.
 */
#include "model/GraphComputation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "model/SolveCycle.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

// Row 2 gives "$$Y2$$".
std::string GraphRowVariable(int row) { return "$$Y" + Str(row) + "$$"; }

int32_t GraphPointCount(double start, double finish, double step) {
  // 0 to 10 by 0.5 gives 21 points. A NaN count (zero range and zero step) or a count below 1
  // gives none. Anything over the cap returns the cap plus one, which the caller refuses.
  const double count = (finish - start) / step + 1.0;
  if (std::isnan(count) || count < 1.0) return 0;
  if (count > static_cast<double>(kMaxGraphPoints) + 1.0) return kMaxGraphPoints + 1;
  return std::max(ToInt32(count), 0);
}

GraphOutcome ComputeGraphValues(const EquationSet& equations, const GraphSettings& settings,
                                const std::vector<VariableRow>& variableRows,
                                GraphSamples& result) {
  GraphOutcome outcome;
  if (settings.xVbl.empty() || settings.rows[0].expression.empty()) {
    outcome.message = kGraphFieldsMissing;
    return outcome;
  }
  result.xstring = settings.xVbl;

  double start = Val(settings.xStart);
  double finish = Val(settings.xFinish);
  if (finish < start) std::swap(start, finish);
  double step = Val(settings.xStep);
  // A zero step becomes a twentieth of the range: 0 to 10 gives step 0.5 and 21 points.
  if (step == 0.0) step = (finish - start) / 20.0;
  const int32_t n = GraphPointCount(start, finish, step);
  if (n > kMaxGraphPoints) {
    outcome.message = "The graph would have more than " + Str(kMaxGraphPoints) +
                      " points: choose a larger step or a smaller range";
    return outcome;
  }

  // One copy of the equations per used Y row, with the row's equations added.
  std::array<std::shared_ptr<EquationSet>, kGraphRows> copies;
  for (int i = 0; i < kGraphRows; ++i) {
    BackgroundTasks();
    const auto index = static_cast<size_t>(i);
    const GraphRow& row = settings.rows[index];
    const std::string& expression = row.expression;
    if (expression.empty()) {
      result.ystrings[index].clear();
      continue;
    }
    auto copy = equations.copy();
    // Lines are separated by "\r"; for row 0 with expression sin(x) this appends "$$Y0$$ =
    // sin(x)". An extra equation a = 2 adds ", with a = 2" to the label.
    std::string text = copy->source + "\r" + GraphRowVariable(i) + " = " + expression + "\r";
    std::string label = expression;
    const std::string& extraVbl = row.constraintVbl;
    const std::string& extraExpr = row.constraintExpr;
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
    // A parse error in any row ends the whole computation before anything is solved.
    if (!parsed.empty()) {
      outcome.message = parsed;
      return outcome;
    }
    copies[index] = std::move(copy);
  }

  const auto count = static_cast<size_t>(n);
  result.xvalues.assign(count, 0.0);
  for (int i = 0; i < kGraphRows; ++i) {
    result.yvalues[static_cast<size_t>(i)].assign(count, 0.0);
    result.have[static_cast<size_t>(i)].assign(count, false);
  }

  long long used = 0;
  for (const auto& copy : copies) used += copy ? 1 : 0;
  // For example, two used rows of 21 points report progress out of 42.
  const long long total = used * static_cast<long long>(count);
  long long done = 0;
  ReportProgress(0, total);

  for (int i = 0; i < kGraphRows; ++i) {
    const auto index = static_cast<size_t>(i);
    EquationSet* copy = copies[index].get();
    if (!copy) continue;
    ValuePtr x = copy->variables ? copy->variables->Lookup(settings.xVbl) : nullptr;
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
      // Each point is solved as the window solves the set, from the Input
      // column with X given: bisection where a variable has a range, else
      // Newton's method from the guesses.
      SolveCycle::Prepare(*copy, variableRows);
      if (x) {
        // Given, as a number typed into its Input is.
        x->SetNumberInput(xValue);
        x->hasGuess = false;
        x->hasRange = false;
      }
      {
        QuietProgress quiet;
        SolveCycle::SolvePrepared(*copy);
      }
      ReportProgress(++done, total);
      if (copy->hasBeenCancelled) {
        outcome.cancelled = true;
        return outcome;
      }
      result.have[index][j] = false;
      // A point without a computed Y keeps have false and a Y of 0.
      if (y && y->HasNumberValue(true)) {
        result.yvalues[index][j] = y->ShownNumber();
        result.have[index][j] = true;
      }
      // X grows by repeated addition, so each point carries the rounding of all the steps before
      // it.
      xValue += step;
      BackgroundTasks();
    }
    BackgroundTasks();
  }
  // nvalues and ok are set only when every row's sweep has reached its end.
  result.nvalues = n;
  outcome.ok = true;
  return outcome;
}

}  // namespace tamrix

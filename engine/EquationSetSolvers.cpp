// The iterative solvers' entry points on an equation set: each hands the
// work to the class that does that job (NewtonSolver, RetryWalk,
// Bisection; the matrix routines are MatrixInversion's).

#include <cmath>

#include "engine/EquationSet.h"
#include "engine/solvers/Bisection.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

bool EquationSet::IsNumericValue(double x) const { return std::isfinite(x); }

void EquationSet::CollectErrorValues(const std::string& label, int32_t n,
                                     const std::vector<ValuePtr>& values,
                                     const std::vector<double>& numbers, int32_t& count,
                                     std::vector<ValuePtr>& residuals) {
  ResetTriggers();
  for (int32_t k = 0; k < n; ++k) {
    BackgroundTasks();
    values[k]->SetNumberInput(numbers[k]);
  }
  Solve(false);
  count = 0;
  std::vector<ValuePtr> found;
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    Operator& node = *operations[i];
    if (!node.overdetermined) continue;
    if (node.errorValue && !TextEquals(node.errorValue->claimedBy, label)) continue;
    auto residual = MakeShared<Value>();
    residual->claimedBy = label;
    node.errorValue = residual;
    found.push_back(std::move(residual));
    ++count;
  }
  if (count > 0) residuals = std::move(found);
}

std::string EquationSet::IterativeSolve() {
  const UnderWay solving(*this);
  return walk_.Run(*this);
}

std::string EquationSet::InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                                     bool damped) {
  const UnderWay solving(*this);
  NewtonSolver solver(*this, newton_, n, unknowns, damped);
  return solver.Solve();
}

std::string EquationSet::TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                                         int32_t depth) {
  const UnderWay solving(*this);
  return walk_.TryWithRemoving(*this, n, unknowns, depth);
}

std::string EquationSet::BisectionSolve(int32_t start) {
  const UnderWay solving(*this);
  return Bisection(*this).Solve(start);
}

}  // namespace tamrix

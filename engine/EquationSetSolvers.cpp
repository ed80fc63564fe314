// The iterative solvers' entry points on an equation set: each hands the
// work to the class that does that job (NewtonSolver, RetryWalk,
// Bisection).

#include "engine/EquationSet.h"
#include "engine/solvers/Bisection.h"

namespace tamrix {

std::string EquationSet::IterativeSolve() {
  const Propagator::UnderWay solving(solve_);
  return walk_.Run(solve_, *this);
}

NewtonOutcome EquationSet::InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                                       NewtonAttempt attempt) {
  const Propagator::UnderWay solving(solve_);
  NewtonSolver solver(solve_, newton_, n, unknowns, attempt);
  return solver.Solve();
}

std::string EquationSet::TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                                         int32_t depth) {
  const Propagator::UnderWay solving(solve_);
  return walk_.TryWithRemoving(solve_, *this, n, unknowns, depth);
}

std::string EquationSet::BisectionSolve(int32_t start) {
  const Propagator::UnderWay solving(solve_);
  return Bisection(solve_, *this).Solve(start);
}

}  // namespace tamrix

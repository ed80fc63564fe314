#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/Value.h"

namespace tamrix {

// The solves the solvers start on the set they work on: the retry walk
// starts Newton attempts and deeper retries, a bisection level the Newton
// solve of the guesses and the next level.
class SolverCalls {
 public:
  virtual std::string InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                                  bool damped = false) = 0;
  virtual std::string TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                                      int32_t depth) = 0;
  virtual std::string IterativeSolve() = 0;
  virtual std::string BisectionSolve(int32_t start) = 0;
  // Whether the last Newton attempt ran out of iterations with its steps
  // still shrinking.
  virtual bool NewtonRanOutClosingIn() const = 0;

 protected:
  ~SolverCalls() = default;
};

}  // namespace tamrix

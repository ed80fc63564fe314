#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/Value.h"

namespace tamrix {

// How a Newton attempt goes: plain; plain, giving up once its residuals
// stop falling (the damped attempt follows from the same guesses); or damped
// by a trust region first.
enum class NewtonAttempt : uint8_t { kPlain, kPlainBeforeDamped, kDamped };

// How a Newton attempt that did not solve ended, where that says more than
// its answer: out of iterations with its steps still shrinking, or given up
// as its residuals stopped falling.
enum class NewtonEnd : uint8_t { kOther, kRanOutClosingIn, kGaveUp };

// What a Newton attempt answers: "Solved", or why not, and how it ended.
struct NewtonOutcome {
  std::string text;
  NewtonEnd end = NewtonEnd::kOther;
};

// The solves the solvers start on the set they work on: the retry walk
// starts Newton attempts and deeper retries, a bisection level the Newton
// solve of the guesses and the next level.
class SolverCalls {
 public:
  virtual NewtonOutcome InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                                    NewtonAttempt attempt = NewtonAttempt::kPlain) = 0;
  virtual std::string TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                                      int32_t depth) = 0;
  virtual std::string IterativeSolve() = 0;
  virtual std::string BisectionSolve(int32_t start) = 0;

 protected:
  ~SolverCalls() = default;
};

}  // namespace tamrix

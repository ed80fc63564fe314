#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/expressions/SolveContext.h"
#include "engine/expressions/Value.h"
#include "engine/solvers/SolverCalls.h"
#include "engine/solvers/SolverTexts.h"

namespace tamrix {

class Propagator;

// Newton's method over the guessed variables propagation left undetermined,
// retrying with some of them left to propagation: the first attempt with
// every guess, then (InnerSolver failing) an attempt damped by a trust
// region from the same guesses, then each guess left out in turn, up to
// the set's maxToRemove of them. A set of guesses whose leaving out failed is not
// tried again in the same walk. Each attempt is counted and reported as
// progress.
class RetryWalk {
 public:
  // IterativeSolve: "Solved", or why not.
  std::string Run(Propagator& set, SolverCalls& calls);
  // One attempt: InnerSolver, counted and reported; it succeeds only when
  // every guessed variable has a number afterwards.
  NewtonOutcome Attempt(SolverCalls& calls, int32_t n, const std::vector<ValuePtr>& unknowns,
                        NewtonAttempt attempt = NewtonAttempt::kPlain);
  // The retries below the first attempt (TryWithRemoving).
  std::string TryWithRemoving(Propagator& set, SolverCalls& calls, int32_t n,
                              const std::vector<ValuePtr>& unknowns, int32_t depth);

  // The most guessed unknowns the damped attempt takes on: its trust region
  // factors a dense matrix of that order between two cancel checks (some
  // tenths of a second at 500).
  static constexpr int32_t kDampedAttemptLimit = 500;

 private:
  int32_t GuessedWithNumbers() const;
  // The attempt with every guess made (counted and reported first).
  NewtonOutcome FirstAttempt(Propagator& set, SolverCalls& calls,
                             const std::vector<ValuePtr>& unknowns, NewtonAttempt attempt);
  // The first attempt again, running all its iterations, after it gave up
  // and the damped attempt failed.
  NewtonOutcome FinishFirstAttempt(SolverCalls& calls, const std::vector<ValuePtr>& unknowns);
  // Why the attempt with every guess failed numerically (noted for the
  // unknowns should nothing else succeed).
  static Stopped WhyFailed(const NewtonOutcome& outcome);
  // What an attempt that answered `result` comes to (see Attempt).
  std::string Settle(const std::string& result, int32_t n, const std::vector<ValuePtr>& unknowns);
  // The damped attempt after the first one failed.
  std::string DampedAttempt(SolverCalls& calls, const std::vector<ValuePtr>& unknowns,
                            const std::string& result);
  // After a walk that solved nothing: no trial number left behind as if
  // the user had given it, but what an attempt solved stays.
  void KeepPartialSolution(Propagator& set, const std::vector<ValuePtr>& unknowns);
  // One retry of TryWithRemoving's first pass: the unknowns but `shorter`'s
  // left out, unless that set of guesses failed already. False when it was
  // skipped.
  bool Retry(Propagator& set, SolverCalls& calls, int32_t n, const std::vector<ValuePtr>& shorter,
             std::string& result);

  // The guessed variables IterativeSolve set out to solve; an attempt
  // succeeds only when every one of them ends with a number.
  std::vector<ValuePtr> guessed_;
  // The attempt of the walk that solved its unknowns yet left the most
  // guessed variables (and at least one) with a number, not all of them:
  // its unknowns and the point it found. A walk in which no attempt
  // succeeds ends with what this one found.
  struct PartialSolution {
    int32_t determined = 0;
    std::vector<ValuePtr> unknowns;
    std::vector<double> point;
  };
  PartialSolution partial_;
  // The Newton attempts of the walk: made, and allowed in all.
  long long attemptsMade_ = 0;
  long long attemptsAllowed_ = 0;
  // The sets of guesses (indexes into guessed_, ascending) whose leaving
  // out failed in this walk. The walk comes to each set once for every
  // order of its members; an attempt gives the same whatever came before
  // it, so a set that failed is not tried again (it is counted).
  std::set<std::vector<int32_t>> failedLeftOut_;
};

}  // namespace tamrix

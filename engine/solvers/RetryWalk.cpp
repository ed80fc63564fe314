#include "engine/solvers/RetryWalk.h"

#include <limits>

#include "engine/propagation/Propagator.h"
#include "engine/solvers/SolverCalls.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

// The Newton attempts that the retry walk makes when every one fails, with
// u unknowns and at most d of them left out: T(u, d) = u + u T(u - 1, d - 1),
// that is u + u (u - 1) + ... + u (u - 1) ... (u - d + 1). Saturates.
long long RetryAttempts(int32_t u, int32_t d) {
  constexpr long long kMost = std::numeric_limits<long long>::max();
  long long total = 0;
  long long term = 1;
  for (int32_t k = 0; k < d && k < u; ++k) {
    const long long factor = u - k;
    if (term > kMost / factor) return kMost;
    term *= factor;
    if (total > kMost - term) return kMost;
    total += term;
  }
  return total;
}

}  // namespace

int32_t RetryWalk::GuessedWithNumbers() const {
  int32_t count = 0;
  for (const ValuePtr& value : guessed_) {
    if (value->HasNumberValue(true)) ++count;
  }
  return count;
}

std::string RetryWalk::Run(Propagator& set, SolverCalls& calls) {
  std::vector<ValuePtr> unknowns;
  const int32_t nvars = set.nodes.variables ? set.nodes.variables->nvariables : 0;
  for (int32_t i = 0; i < nvars; ++i) {
    BackgroundTasks();
    const ValuePtr& value = set.nodes.variables->variables[i]->value;
    if (value->IsOpenGuess()) unknowns.push_back(value);
  }
  const auto n = static_cast<int32_t>(unknowns.size());
  if (n == 0) {
    // Nothing to iterate on: the answer is that of a numeric propagation.
    set.ResetTriggers();
    return set.Solve(true);
  }
  // Where the damped attempt follows, the first one gives up as soon as
  // its residuals stop falling: from a start where plain Newton wanders,
  // the damped one finds its way at a small part of the cost of the
  // iterations left.
  const bool dampedFollows = n <= kDampedAttemptLimit;
  const NewtonOutcome first =
      FirstAttempt(set, calls, unknowns,
                   dampedFollows ? NewtonAttempt::kPlainBeforeDamped : NewtonAttempt::kPlain);
  Stopped why = WhyFailed(first);
  std::string result = first.text;
  // Before any guess is left out, the damped attempt solves the set as it
  // stands from the same guesses: where plain Newton overshoots from a poor
  // start it finds its way, at a small part of the cost of the walk.
  if (!TextEquals(result, kSolved) && !set.hasBeenCancelled() && dampedFollows) {
    result = DampedAttempt(calls, unknowns, result);
    // Where that fails too, the first attempt that gave up runs on for all
    // its iterations (from the guesses again): the walk starts only where
    // it would have started anyway.
    if (first.end == NewtonEnd::kGaveUp && !TextEquals(result, kSolved) &&
        !set.hasBeenCancelled()) {
      const NewtonOutcome full = FinishFirstAttempt(calls, unknowns);
      why = WhyFailed(full);
      result = full.text;
    }
  }
  if (!TextEquals(result, kSolved))
    result = calls.TryWithRemoving(n, unknowns, set.settings().maxToRemove);
  if (!TextEquals(result, kSolved) && !set.hasBeenCancelled() && why != Stopped::kNothingNoted) {
    for (const ValuePtr& value : unknowns) set.NoteStopped(value.get(), why);
  }
  if (!TextEquals(result, kSolved)) KeepPartialSolution(set, unknowns);
  guessed_.clear();
  partial_ = {};
  failedLeftOut_.clear();
  return result;
}

NewtonOutcome RetryWalk::FirstAttempt(Propagator& set, SolverCalls& calls,
                                      const std::vector<ValuePtr>& unknowns,
                                      NewtonAttempt attempt) {
  const auto n = static_cast<int32_t>(unknowns.size());
  // The walk reports its attempts: the first solve, then the retries.
  guessed_ = unknowns;
  partial_ = {};
  failedLeftOut_.clear();
  attemptsMade_ = 0;
  // The first attempt, the damped attempt, and the retries.
  const long long retries = RetryAttempts(n, set.settings().maxToRemove);
  const long long others = attempt == NewtonAttempt::kPlainBeforeDamped ? 2 : 1;
  attemptsAllowed_ =
      retries < std::numeric_limits<long long>::max() - others ? retries + others : retries;
  ReportProgress(0, attemptsAllowed_);
  return Attempt(calls, n, unknowns, attempt);
}

NewtonOutcome RetryWalk::FinishFirstAttempt(SolverCalls& calls,
                                            const std::vector<ValuePtr>& unknowns) {
  // (Part of the first attempt: not counted again.)
  for (const ValuePtr& value : unknowns) value->SetUndefined();
  const auto n = static_cast<int32_t>(unknowns.size());
  NewtonOutcome outcome = calls.InnerSolver(n, unknowns);
  outcome.text = Settle(outcome.text, n, unknowns);
  return outcome;
}

Stopped RetryWalk::WhyFailed(const NewtonOutcome& outcome) {
  // Why the attempt with every guess failed numerically, should nothing
  // else succeed (a mismatch of equations and guesses is no such failure:
  // what would determine the variables says more).
  const std::string& result = outcome.text;
  if (TextEquals(result, kNotConverged)) {
    return outcome.end == NewtonEnd::kRanOutClosingIn ? Stopped::kNotSettled
                                                      : Stopped::kNotConverged;
  }
  if (TextEquals(result, kNonNumeric) || TextEquals(result, kInversionError))
    return Stopped::kNotConverged;
  return Stopped::kNothingNoted;
}

std::string RetryWalk::DampedAttempt(SolverCalls& calls, const std::vector<ValuePtr>& unknowns,
                                     const std::string& result) {
  // Plain Newton overshoots from a poor start: one more attempt from the
  // guesses, damped by a trust region.
  for (const ValuePtr& value : unknowns) value->SetUndefined();
  const std::string damped =
      calls.InnerSolver(static_cast<int32_t>(unknowns.size()), unknowns, NewtonAttempt::kDamped)
          .text;
  ++attemptsMade_;
  ReportProgress(attemptsMade_, attemptsAllowed_);
  if (TextEquals(damped, kSolved) &&
      GuessedWithNumbers() == static_cast<int32_t>(guessed_.size())) {
    return kSolved;
  }
  if (TextEquals(damped, kUserCancelled)) return kUserCancelled;
  return result;
}

void RetryWalk::KeepPartialSolution(Propagator& set, const std::vector<ValuePtr>& unknowns) {
  for (const ValuePtr& value : unknowns) value->SetUndefined();
  set.ResetTriggers();
  const auto solved = static_cast<int32_t>(partial_.unknowns.size());
  for (int32_t i = 0; i < solved; ++i) partial_.unknowns[i]->SetNumberInput(partial_.point[i]);
  set.Solve(true);
  if (solved > 0) {
    for (int32_t i = 0; i < solved; ++i) {
      partial_.unknowns[i]->SetNumberValue(partial_.point[i]);
      partial_.unknowns[i]->tag = kOutputTag;
    }
    set.Solve(true);
  }
}

NewtonOutcome RetryWalk::Attempt(SolverCalls& calls, int32_t n,
                                 const std::vector<ValuePtr>& unknowns, NewtonAttempt attempt) {
  NewtonOutcome outcome = calls.InnerSolver(n, unknowns, attempt);
  ++attemptsMade_;
  ReportProgress(attemptsMade_, attemptsAllowed_);
  outcome.text = Settle(outcome.text, n, unknowns);
  return outcome;
}

std::string RetryWalk::Settle(const std::string& result, int32_t n,
                              const std::vector<ValuePtr>& unknowns) {
  // Leaving variables out succeeds only when propagation then computes
  // them: a guessed variable without a value is not solved. The attempt
  // that gave the most of them values is kept, should none succeed.
  if (!TextEquals(result, kSolved)) return result;
  const int32_t determined = GuessedWithNumbers();
  if (determined == static_cast<int32_t>(guessed_.size())) return result;
  if (determined > partial_.determined && n > 0) {
    partial_.determined = determined;
    partial_.unknowns = unknowns;
    partial_.point.clear();
    for (const ValuePtr& value : unknowns) partial_.point.push_back(value->numberval);
  }
  return kGuessesWithoutValue;
}

bool RetryWalk::Retry(Propagator& set, SolverCalls& calls, int32_t n,
                      const std::vector<ValuePtr>& shorter, std::string& result) {
  // The guesses this attempt leaves out.
  std::vector<int32_t> leftOut;
  for (size_t g = 0, k = 0; g < guessed_.size(); ++g) {
    if (k < shorter.size() && shorter[k] == guessed_[g]) ++k;
    else leftOut.push_back(static_cast<int32_t>(g));
  }
  if (failedLeftOut_.count(leftOut) > 0) {
    ++attemptsMade_;
    ReportProgress(attemptsMade_, attemptsAllowed_);
    return false;
  }
  result = Attempt(calls, n, shorter).text;
  if (!TextEquals(result, kSolved) && !set.hasBeenCancelled()) failedLeftOut_.insert(leftOut);
  return true;
}

std::string RetryWalk::TryWithRemoving(Propagator& set, SolverCalls& calls, int32_t n,
                                       const std::vector<ValuePtr>& unknowns, int32_t depth) {
  if (set.hasBeenCancelled()) return kUserCancelled;
  if (depth < 1 || n < 1) return kTooDeep;
  std::vector<ValuePtr> shorter(static_cast<size_t>(n - 1));
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t p = 0; p < n; ++p) {
      BackgroundTasks();
      if (set.hasBeenCancelled()) return kUserCancelled;
      for (int32_t i = 0, k = 0; i < n; ++i) {
        if (i != p) shorter[k++] = unknowns[i];
      }
      for (const ValuePtr& value : unknowns) value->SetUndefined();
      std::string result;
      if (pass == 0) {
        if (!Retry(set, calls, n - 1, shorter, result)) continue;
      } else {
        result = calls.TryWithRemoving(n - 1, shorter, depth - 1);
      }
      if (TextEquals(result, kSolved)) return kSolved;
    }
  }
  return set.hasBeenCancelled() ? kUserCancelled : "";
}

}  // namespace tamrix

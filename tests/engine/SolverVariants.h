#pragma once

// Test-only variants of the Newton solver and the retry walk, each doing one
// job the way the engine did before it settled on its present way: every
// residual reading from a fresh propagation pass (no replay of a recorded
// pass), every Newton step by the product of the Jacobian's explicit inverse
// and the residuals (no LU factors), no damped attempt, the damped attempt
// after the walk instead of before it, and a walk that tries each set of
// guesses left out again (no skipping of one that failed). The differential
// tests run the engine's way beside these and compare what the solves give.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PlainInversion.h"
#include "engine/EquationSet.h"
#include "engine/propagation/Recording.h"
#include "engine/solvers/NewtonSolver.h"
#include "engine/solvers/SolverTexts.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix::testing {

struct SolverVariant {
  bool replay = true;
  bool inverseSteps = false;
  bool dampedAttempt = true;
  bool dampedAfterTheWalk = false;
  bool skipFailedRetries = true;
  // The first attempt runs all its iterations even where the damped one
  // follows.
  bool firstRunsOut = false;
};

class VariantNewton : public NewtonSolver {
 public:
  VariantNewton(Propagator& set, NewtonWorkspace& workspace, int32_t n,
                const std::vector<ValuePtr>& unknowns, NewtonAttempt attempt,
                const SolverVariant& variant, std::vector<double>& readings)
      : NewtonSolver(set, workspace, n, unknowns, attempt),
        variant_(variant),
        readings_(readings) {}

 protected:
  bool Evaluate(const std::vector<double>& point, int32_t shifted, double h) override {
    if (variant_.replay) {
      if (!NewtonSolver::Evaluate(point, shifted, h)) return false;
    } else {
      BackgroundTasks();
      if (Cancelled()) return false;
      PassAt(point, shifted, h, false);
      if (damped_) recording().Commit();
    }
    for (int32_t k = 0; k < n_; ++k) readings_.push_back(Reading(k));
    return true;
  }

  const char* Factor() override {
    if (!variant_.inverseSteps) return NewtonSolver::Factor();
    const auto size = static_cast<size_t>(n_);
    inverse_.assign(size, std::vector<double>(size, 0.0));
    for (size_t k = 0; k < size; ++k) {
      for (size_t j = 0; j < size; ++j) inverse_[k][j] = jacobian_[j * size + k];
    }
    if (InvertByRows(inverse_, n_) < 0) return kInversionError;
    for (const auto& row : inverse_) {
      for (const double entry : row) {
        if (!std::isfinite(entry)) return kInversionError;
      }
    }
    return nullptr;
  }

  void StepFrom() override {
    if (!variant_.inverseSteps) return NewtonSolver::StepFrom();
    for (int32_t i = 0; i < n_; ++i) {
      double change = 0.0;
      for (int32_t j = 0; j < n_; ++j) change += inverse_[i][j] * f_[j];
      next_[i] = change;
    }
  }

 private:
  const SolverVariant& variant_;
  std::vector<double>& readings_;
  Matrix inverse_;
};

// An equation set solving by the variant given; `readings` collects the
// residual readings of every evaluation the Newton solver makes, in
// residual order.
class VariantSet : public EquationSet {
 public:
  explicit VariantSet(const SolverVariant& variant) : variant_(variant) {}
  std::vector<double> readings;

 protected:
  NewtonOutcome InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                            NewtonAttempt attempt) override {
    // Without the damped attempt the walk's end is as it stands; after the
    // walk, it is made where the walk ends (below), not before it.
    const bool damped = attempt == NewtonAttempt::kDamped;
    if (damped && (!variant_.dampedAttempt || (variant_.dampedAfterTheWalk && !walkEnded_)))
      return {kNotConverged};
    // The first attempt gives up early only before a damped one.
    if (attempt == NewtonAttempt::kPlainBeforeDamped &&
        (variant_.firstRunsOut || !variant_.dampedAttempt || variant_.dampedAfterTheWalk))
      attempt = NewtonAttempt::kPlain;
    VariantNewton solver(Solving(), Workspace(), n, unknowns, attempt, variant_, readings);
    return solver.Solve();
  }

  std::string TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                              int32_t depth) override {
    if (variant_.dampedAfterTheWalk && !inWalk_) {
      // The whole walk, then the damped attempt from the guesses, as the
      // walk's end made it.
      inWalk_ = true;
      std::string result = Walk(n, unknowns, depth);
      inWalk_ = false;
      if (TextEquals(result, kSolved) || hasBeenCancelled() || n > RetryWalk::kDampedAttemptLimit)
        return result;
      for (const ValuePtr& value : unknowns) value->SetUndefined();
      walkEnded_ = true;
      const std::string damped = InnerSolver(n, unknowns, NewtonAttempt::kDamped).text;
      walkEnded_ = false;
      bool all = true;
      for (const ValuePtr& value : unknowns) all = all && value->HasNumberValue(true);
      if (TextEquals(damped, kSolved) && all) return kSolved;
      if (TextEquals(damped, kUserCancelled)) return kUserCancelled;
      return result;
    }
    return Walk(n, unknowns, depth);
  }

 private:
  std::string Walk(int32_t n, const std::vector<ValuePtr>& unknowns, int32_t depth) {
    if (variant_.skipFailedRetries) return EquationSet::TryWithRemoving(n, unknowns, depth);
    // The walk trying every set of guesses left out, as often as it comes
    // to it.
    if (hasBeenCancelled()) return kUserCancelled;
    if (depth < 1 || n < 1) return kTooDeep;
    std::vector<ValuePtr> shorter(static_cast<size_t>(n - 1));
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (int32_t p = 0; p < n; ++p) {
        BackgroundTasks();
        if (hasBeenCancelled()) return kUserCancelled;
        for (int32_t i = 0, k = 0; i < n; ++i) {
          if (i != p) shorter[k++] = unknowns[i];
        }
        for (const ValuePtr& value : unknowns) value->SetUndefined();
        const std::string result =
            pass == 0 ? Attempt(n - 1, shorter) : TryWithRemoving(n - 1, shorter, depth - 1);
        if (TextEquals(result, kSolved)) return kSolved;
      }
    }
    return hasBeenCancelled() ? kUserCancelled : "";
  }

  SolverVariant variant_;
  bool inWalk_ = false;
  bool walkEnded_ = false;
};

}  // namespace tamrix::testing

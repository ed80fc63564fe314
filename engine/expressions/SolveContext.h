#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/expressions/EquationNodes.h"
#include "engine/expressions/PassContext.h"
#include "engine/expressions/SolverSettings.h"
#include "engine/expressions/Value.h"

namespace tamrix {

// What the solve drivers answer when they succeed, and what propagation
// answers when it found an equation contradicted.
inline constexpr char kSolved[] = "Solved";
inline constexpr char kOverdeterminedResult[] = "Equations are overdetermined";
// The error text of a line whose equation a propagation found contradicted.
inline constexpr char kLineOverdetermined[] = "Overdetermined";

// Why the last solve left a guessed or ranged variable's value without a
// number, as far as a solver knows: its range holds no sign change of its
// equation, or bisection ran out of iterations before its digits settled;
// Newton's method did not converge from the guesses, or came close but ran
// out of iterations before the digits settled (as near a multiple root).
enum class Stopped : uint8_t {
  kNothingNoted,
  kNoSignChange,
  kBisectionLimit,
  kNotConverged,
  kNotSettled,
};

// The working state of the solves of one equation set, over the nodes a
// parse made and the set's settings: what a pass shares with the rules and
// the integral and derivative evaluations, the cancel flag, the sample
// budget, whether an equation turned out contradicted, and what the
// solvers and the explanations noted. The jobs of solving get it instead
// of the set; a propagation of the whole set (Propagate) is the one thing
// they ask of the level above.
class SolveContext {
 public:
  SolveContext(EquationNodes& parsed, const SolverSettings& settings)
      : nodes(parsed), settings_(settings) {}
  virtual ~SolveContext() = default;
  SolveContext(const SolveContext&) = delete;
  SolveContext& operator=(const SolveContext&) = delete;

  // Propagation until nothing fires; with `watch` given, stops as soon as
  // that value holds a number (a sample of an integral or derivative needs
  // no more). "Solved", "Equations are overdetermined", or the error text
  // of a limit that stopped an integral or derivative.
  virtual std::string Propagate(bool numeric, const Value* watch) = 0;

  EquationNodes& nodes;
  const SolverSettings& settings() const { return settings_; }
  PassContext& Pass() { return pass_; }
  const PassContext& Pass() const { return pass_; }

  // Raised when a cancel request of the user is seen during a solve.
  bool hasBeenCancelled() const { return cancelled_; }
  // Asks whether the user cancels now, and notes it when so.
  bool PollCancel();
  // Lowers the flag (a new solve or search), or puts back what a snapshot
  // held.
  void ClearCancel() { SetCancelled(false); }
  void RestoreCancel(bool raised) { SetCancelled(raised); }

  // The samples one integral or derivative evaluated from the top may take,
  // its nested evaluations included, per interval of the integration steps:
  // enough for five nested integrals at the default 24 steps, and a bound on
  // the work whatever the steps and the nesting.
  int64_t SamplesPerStep() const { return samplesPerStep_; }
  void SetSamplesPerStep(int64_t samples) { samplesPerStep_ = samples; }

  // Set by a propagation when a node turned out overdetermined, cleared by
  // a reset of the triggers.
  bool overDetermined = false;

  // Why the last solve left `value` undetermined, as a solver noted it (the
  // last note counts).
  Stopped WhyStopped(const Value* value) const;
  void NoteStopped(const Value* value, Stopped why);
  void ClearStopped() { stopped_.clear(); }
  const std::vector<std::pair<const Value*, Stopped>>& StoppedNotes() const { return stopped_; }

 private:
  void SetCancelled(bool raised) { cancelled_ = raised; }

  const SolverSettings& settings_;
  PassContext pass_;
  bool cancelled_ = false;
  int64_t samplesPerStep_ = int64_t{1} << 19;
  std::vector<std::pair<const Value*, Stopped>> stopped_;
};

}  // namespace tamrix

#include "engine/solvers/NewtonSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/propagation/Propagator.h"
#include "engine/propagation/Recording.h"
#include "engine/solvers/DampedSearch.h"
#include "engine/solvers/SolverTexts.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

// The units of rounding in a residual whose effect on the unknowns, through
// the Jacobian, must leave the digits shown as they are.
constexpr double kUncertaintyUnits = 4.0;
// While polishing, an earlier point's factors serve a step that comes out
// at most this fraction of the step before it.
constexpr double kReuseContraction = 0.25;
// A plain attempt before a damped one gives up after this many iterations
// in which its sum of squares did not fall below this fraction of the
// least it had reached, at one in which it did not fall below this
// fraction of the sum before.
constexpr int32_t kPatience = 8;
constexpr double kGain = 0.5;

double Norm(const std::vector<double>& v) {
  double largest = 0.0;
  for (const double c : v) largest = std::max(largest, std::fabs(c));
  return largest;
}

bool Numeric(const std::vector<double>& point) {
  return std::all_of(point.begin(), point.end(), [](double c) { return std::isfinite(c); });
}

}  // namespace

NewtonWorkspace::NewtonWorkspace() = default;
NewtonWorkspace::~NewtonWorkspace() = default;
NewtonWorkspace::NewtonWorkspace(const NewtonWorkspace&) {}

NewtonSolver::NewtonSolver(Propagator& set, NewtonWorkspace& workspace, int32_t n,
                           const std::vector<ValuePtr>& unknowns, NewtonAttempt attempt)
    : set_(set),
      workspace_(workspace),
      n_(n),
      unknowns_(unknowns),
      damped_(attempt == NewtonAttempt::kDamped),
      givesUp_(attempt == NewtonAttempt::kPlainBeforeDamped),
      jacobian_(workspace.jacobian),
      f_(workspace.f),
      next_(workspace.next),
      tested_(workspace.tested),
      x_(workspace.x),
      moved_(workspace.moved),
      kept_(workspace.kept),
      keptF_(workspace.keptF),
      keptMoved_(workspace.keptMoved),
      keptStep_(std::numeric_limits<double>::infinity()),
      keptStepInto_(std::numeric_limits<double>::infinity()) {}

NewtonSolver::~NewtonSolver() = default;

bool NewtonSolver::Cancelled() {
  set_.PollCancel();
  return set_.hasBeenCancelled();
}

bool NewtonSolver::FindResiduals(std::string& failure) {
  const auto size = static_cast<size_t>(n_);
  x_.resize(size);
  for (int32_t i = 0; i < n_; ++i) x_[i] = unknowns_[i]->guess;
  int32_t count = 0;
  set_.CollectErrorValues(kInnerSolverLabel, n_, unknowns_, x_, count, residuals_);
  if (count != n_) {
    failure = Str(count) + " errors and " + Str(n_) + " variables cannot be solved";
    return false;
  }
  // The operators whose residuals these are (in operator order, as the
  // residuals are).
  tested_.clear();
  for (int32_t i = 0, k = 0; i < set_.nodes.noperations && k < n_; ++i) {
    if (set_.nodes.operations[i]->errorValue == residuals_[k]) {
      tested_.push_back(i);
      ++k;
    }
  }
  return true;
}

NewtonOutcome NewtonSolver::Solve() {
  if (Cancelled()) return {kUserCancelled};
  std::string result;
  if (!FindResiduals(result)) return {result};

  // Whatever way the solve ends, the set is left as the last pass would
  // have left it.
  if (!workspace_.recording) workspace_.recording = std::make_unique<Recording>();
  recording().Clear();
  struct CommitOnExit {
    Recording& recording;
    ~CommitOnExit() { recording.Commit(); }
  } commitOnExit{recording()};

  // Residual k is judged by the terms of its node, or in the damped
  // attempt by those of its equation, whose own residual it reads: the
  // node's can be the same equation divided by an unknown (which loses a
  // far start's way to the root), or measured on another branch of an
  // inverse with several answers than the root lies on (which leaves it
  // short of zero there).
  judged_.assign(tested_.begin(), tested_.end());
  if (damped_) {
    parents_ = NodeParents(set_.nodes);
    for (int32_t k = 0; k < n_; ++k) {
      int32_t at = tested_[k];
      while (parents_[at].node >= 0) at = parents_[at].node;
      if (set_.nodes.operations[at]->IsEqualSign()) judged_[k] = at;
    }
  }
  // After the damped search, whose end is already close to a root, the
  // difference fraction is the square root of the machine precision (as
  // the search's own differences): a coarser one can swamp the Jacobian's
  // smaller entries and lead the iteration away again.
  fraction_ = damped_ ? std::sqrt(std::numeric_limits<double>::epsilon())
                      : set_.settings().derivativeFraction;
  const auto size = static_cast<size_t>(n_);
  f_.assign(size, 0.0);
  next_.assign(size, 0.0);
  // (Every entry is written before it is read: each build writes every column.)
  jacobian_.resize(size * size);
  // The sum of squares below the tolerance only admits a point: Newton goes
  // on from it while its steps still shrink and the sum still falls, and the
  // point where it cannot go on is solved only when every residual there is
  // as small as rounding (or the accuracy of an integral or derivative in
  // the set) allows. A simple root thus gets every digit shown; a point
  // merely inside the tolerance, far from a root, does not pass.
  roundingLevel_ = std::max(kResidualRoundingUnits * std::numeric_limits<double>::epsilon(),
                            ApproximationAccuracy(set_));
  moved_.assign(size, 0.0);
  kept_.assign(size, 0.0);
  keptF_.assign(size, 0.0);
  keptMoved_.assign(size, 0.0);
  levels_.resize(size);
  uncertainty_.resize(size);
  snapped_.resize(size);

  if (damped_) {
    DampedSearch search(
        n_,
        [this](const std::vector<double>& point, int32_t shifted, double h) {
          return Evaluate(point, shifted, h);
        },
        [this](int32_t k) { return ResidualOf(k); }, workspace_.jacobiansBuilt);
    if (!search.Run(x_) || set_.hasBeenCancelled()) return {kUserCancelled};
  }
  while (Iterate(result) == Next::kGoOn) {
  }
  return {result, end_};
}

void NewtonSolver::PassAt(const std::vector<double>& point, int32_t shifted, double h,
                          bool record) {
  Recording& recorded = recording();
  recorded.Commit();
  set_.ResetTriggers();
  for (int32_t i = 0; i < n_; ++i) {
    unknowns_[i]->SetNumberInput(i == shifted ? point[i] + h : point[i]);
  }
  for (int32_t k = 0; k < n_; ++k) residuals_[k]->numberval = Unwritten();
  if (!record) {
    set_.Solve(true);
    return;
  }
  recorded.Begin(set_, unknowns_, residuals_);
  struct RecordingScope {
    Propagator& set;
    ~RecordingScope() { set.Pass().recording = nullptr; }
  } scope{set_};
  set_.Pass().recording = &recorded;
  set_.Solve(true);
  recorded.End();
}

bool NewtonSolver::Evaluate(const std::vector<double>& point, int32_t shifted, double h) {
  BackgroundTasks();
  if (Cancelled()) return false;
  if (recording().Replay(point, shifted, h)) {
    ++workspace_.replayedPasses;
  } else {
    PassAt(point, shifted, h, true);
  }
  // The equations' own residuals are read off the set's values.
  if (damped_) recording().Commit();
  return true;
}

double NewtonSolver::Reading(int32_t k) const { return residuals_[k]->numberval; }

double NewtonSolver::ResidualOf(int32_t k) const {
  const double reading = residuals_[k]->numberval;
  if (!damped_ || IsUnwritten(reading)) return reading;
  return EquationResidual(set_.nodes, tested_[k], reading, parents_);
}

bool NewtonSolver::Read(std::vector<double>& readings, double& sum) const {
  sum = 0.0;
  for (int32_t k = 0; k < n_; ++k) {
    readings[k] = ResidualOf(k);
    if (IsUnwritten(readings[k])) return false;
    sum += readings[k] * readings[k];
  }
  return true;
}

double NewtonSolver::DifferenceStep(double coordinate) const {
  const double h = fraction_ * coordinate;
  return h != 0 ? h : fraction_;
}

const char* NewtonSolver::BuildJacobian() {
  ++workspace_.jacobiansBuilt;
  const auto size = static_cast<size_t>(n_);
  for (int32_t j = 0; j < n_; ++j) {
    const double h = DifferenceStep(x_[j]);
    if (!Evaluate(x_, j, h)) return kUserCancelled;
    double* column = jacobian_.data() + static_cast<size_t>(j) * size;
    // (A residual the shift leaves as it was, as most of a sparse
    // Jacobian's are, needs no division.)
    for (int32_t k = 0; k < n_; ++k) {
      const double change = ResidualOf(k) - f_[k];
      column[k] = change == 0 ? 0.0 : change / h;
    }
  }
  return Factor();
}

const char* NewtonSolver::Factor() {
  const auto outcome = workspace_.factors.FactorColumns(
      jacobian_.data(), n_, [this] { return set_.CancelledBetweenPivots(); });
  if (outcome == LuFactorization::Outcome::kFactored) return nullptr;
  return outcome == LuFactorization::Outcome::kCancelled ? kUserCancelled : kInversionError;
}

void NewtonSolver::StepFrom() { workspace_.factors.Solve(f_.data(), next_.data()); }

void NewtonSolver::Sensitivity(const std::vector<double>& point, std::vector<double>& out) const {
  std::fill(out.begin(), out.begin() + n_, 0.0);
  const auto size = static_cast<size_t>(n_);
  for (int32_t j = 0; j < n_; ++j) {
    const double* column = jacobian_.data() + static_cast<size_t>(j) * size;
    for (int32_t k = 0; k < n_; ++k) {
      const double term = std::fabs(column[k] * point[j]);
      if (std::isfinite(term)) out[k] += term;
    }
  }
}

bool NewtonSolver::SolvedAt(const std::vector<double>& point, const std::vector<double>& readings,
                            const std::vector<double>& sensitivities, bool settled) {
  // A pass there leaves every residual within its rounding level and
  // contradicts no equation; the set is left as that pass leaves it.
  // `settled`: the Newton step from the point, by an accurate Jacobian,
  // was too small to change a digit shown, which stands for the residuals'
  // test (see where the damped attempt lands on a point it cannot
  // evaluate).
  cancelledThere_ = !Evaluate(point, -1, 0.0);
  if (cancelledThere_) return false;
  recording().Commit();
  for (int32_t k = 0; k < n_; ++k) {
    // (In the damped attempt the equation's own residual says all: its
    // sides are computed forward, where an inverse with several answers
    // cannot have taken another branch than the root's.)
    const Operator& node = *set_.nodes.operations[tested_[k]];
    if (node.overdetermined && !damped_) return false;
    levels_[k] =
        roundingLevel_ * (TermSize(set_.nodes, judged_[k], readings[k]) + sensitivities[k]);
    if (!settled && !(std::fabs(readings[k]) <= levels_[k])) return false;
  }
  return !damped_ || SettledByUncertainty(point);
}

bool NewtonSolver::SettledByUncertainty(const std::vector<double>& point) {
  // After the damped search, which ends wherever the sum of squares is
  // smallest, a point whose residuals are merely as small as rounding is
  // not enough: near a multiple root that holds far from it. What a few
  // units of rounding in the residuals leave of the unknowns, through the
  // Jacobian in hand, must change no digit shown. (A Jacobian too singular
  // to factor says the same.)
  if (workspace_.factors.Order() != n_) return false;
  for (int32_t k = 0; k < n_; ++k) levels_[k] *= kUncertaintyUnits / kResidualRoundingUnits;
  workspace_.factors.Solve(levels_.data(), uncertainty_.data());
  const double largest = Norm(point);
  for (int32_t i = 0; i < n_; ++i) {
    if (!(std::fabs(uncertainty_[i]) <= kSettledStep * largest)) return false;
  }
  return true;
}

void NewtonSolver::PassWithInputs(const std::vector<double>& point) {
  recording().Commit();
  set_.ResetTriggers();
  for (int32_t i = 0; i < n_; ++i) unknowns_[i]->SetNumberInput(point[i]);
  set_.Solve(true);
}

bool NewtonSolver::HoldsEverywhereAt(const std::vector<double>& point) {
  PassWithInputs(point);
  return HoldsEverywhere(set_.nodes);
}

bool NewtonSolver::HoldsAtZero(const std::vector<double>& point, bool& tried) {
  // A coordinate that is negligible beside the scale of the problem (the
  // guesses and the point), where the equations hold as well with it at 0,
  // is 0: Newton closing in on a root at 0 gets ever closer without
  // reaching it (1e-170 beside values of order 1 has no digit right).
  double scale = 0.0;
  for (int32_t i = 0; i < n_; ++i) {
    scale = std::max({scale, std::fabs(point[i]), std::fabs(unknowns_[i]->guess)});
  }
  tried = false;
  for (int32_t i = 0; i < n_; ++i) {
    snapped_[i] = point[i];
    if (point[i] != 0 && std::fabs(point[i]) <= kSettledStep * scale) {
      snapped_[i] = 0.0;
      tried = true;
    }
  }
  return tried && HoldsEverywhereAt(snapped_);
}

std::string NewtonSolver::FinishWith(const std::vector<double>& point) {
  recording().Commit();
  for (int32_t i = 0; i < n_; ++i) {
    unknowns_[i]->SetNumberValue(point[i]);
    unknowns_[i]->tag = kOutputTag;
  }
  set_.Solve(true);
  return kSolved;
}

std::string NewtonSolver::FinishAt(const std::vector<double>& point) {
  bool tried = false;
  if (HoldsAtZero(point, tried)) return FinishWith(snapped_);
  // Back to the pass at the point itself.
  if (tried) PassWithInputs(point);
  return FinishWith(point);
}

NewtonSolver::Next NewtonSolver::OutOfIterations(std::string& result) {
  if (polishing_) end_ = NewtonEnd::kRanOutClosingIn;
  // Out of iterations while still moving: the last point measured is
  // solved only when its step was too small to change a digit shown.
  result = kNotConverged;
  if (!haveKept_) return Next::kEnd;
  const bool settled = keptStep_ <= kSettledStep * Norm(kept_);
  if (settled && SolvedAt(kept_, keptF_, keptMoved_)) {
    result = FinishAt(kept_);
  } else if (cancelledThere_) {
    result = kUserCancelled;
  } else {
    // Closing in on a root at 0 (a double one approaches it only by
    // halves) that the equations hold at exactly.
    bool tried = false;
    if (polishing_ && HoldsAtZero(kept_, tried)) result = FinishWith(snapped_);
  }
  return Next::kEnd;
}

NewtonSolver::Next NewtonSolver::Unreadable(std::string& result) {
  // Where the equations meet can move at an exact root (at 0, a product
  // with a factor 0 determines nothing), and the residuals are not read
  // there: a pass that completes every equation, each to rounding, says
  // all the same that the point is solved.
  if (HoldsEverywhereAt(x_)) {
    result = FinishAt(x_);
    return Next::kEnd;
  }
  // The equations cannot be evaluated at this point (a value on the way
  // to a residual divides by zero there, say). After the damped search a
  // step from a point already admitted can land on such a point at the
  // root itself (an exact root can make a divisor on the way zero): Newton
  // cannot go on, and the point before is judged.
  if (damped_ && polishing_ && haveKept_) {
    const bool settled = keptStep_ <= kSettledStep * Norm(kept_);
    if (SolvedAt(kept_, keptF_, keptMoved_, settled)) {
      result = FinishAt(kept_);
      return Next::kEnd;
    }
    if (cancelledThere_) {
      result = kUserCancelled;
      return Next::kEnd;
    }
  }
  // Otherwise, step off it.
  for (int32_t i = 0; i < n_; ++i) x_[i] += DifferenceStep(x_[i]);
  haveKept_ = false;
  polishing_ = false;
  haveFactors_ = false;
  return Next::kGoOn;
}

NewtonSolver::Next NewtonSolver::AllZero(std::string& result) {
  // Every residual exactly zero (not merely a sum too small to tell): the
  // point is solved unless an equation is contradicted there (a test that
  // fails whatever its residual says, as a negative square root does), and
  // then Newton has nowhere to go from it.
  recording().Commit();
  const bool contradicted = std::any_of(tested_.begin(), tested_.end(), [this](int32_t node) {
    return set_.nodes.operations[node]->overdetermined;
  });
  if (contradicted) {
    result = kNotConverged;
  } else if (!damped_) {
    result = FinishAt(x_);
  } else if (const char* failed = BuildJacobian()) {
    result = failed;
  } else {
    // Residuals can cancel to exactly 0 near a multiple root too: after
    // the damped search the point is judged as any other.
    Sensitivity(x_, moved_);
    if (SolvedAt(x_, f_, moved_)) result = FinishAt(x_);
    else result = cancelledThere_ ? kUserCancelled : kNotConverged;
  }
  return Next::kEnd;
}

NewtonSolver::Next NewtonSolver::NoBetter(double& sum, double& stepInto, bool& fresh,
                                          std::string& result) {
  if (reused_) {
    // Back to the point before, for a step with its own Jacobian.
    x_ = kept_;
    f_ = keptF_;
    sum = keptSum_;
    stepInto = keptStepInto_;
  } else {
    // The step made things no better: Newton cannot go on from the point
    // before it. Unless that point is solved, solve on from here.
    if (SolvedAt(kept_, keptF_, keptMoved_)) {
      result = FinishAt(kept_);
      return Next::kEnd;
    }
    if (cancelledThere_) {
      result = kUserCancelled;
      return Next::kEnd;
    }
    polishing_ = false;
  }
  fresh = true;
  if (!Evaluate(x_, -1, 0.0)) {
    result = kUserCancelled;
    return Next::kEnd;
  }
  return Next::kGoOn;
}

NewtonSolver::Next NewtonSolver::TakeStep(bool& fresh, double stepInto, double& stepSize,
                                          bool& stuck, std::string& result) {
  while (true) {
    if (fresh) {
      if (const char* failed = BuildJacobian()) {
        haveFactors_ = false;
        result = failed;
        if (failed == kUserCancelled || !polishing_) return Next::kEnd;
        // No step from here (a singular Jacobian): the point is judged as
        // it stands.
        Sensitivity(x_, moved_);
        if (SolvedAt(x_, f_, moved_)) result = FinishAt(x_);
        else if (cancelledThere_) result = kUserCancelled;
        return Next::kEnd;
      }
      haveFactors_ = true;
      Sensitivity(x_, moved_);
    }
    StepFrom();
    stepSize = Norm(next_);
    stuck = true;
    for (int32_t i = 0; i < n_; ++i) stuck = stuck && x_[i] - next_[i] == x_[i];
    if (fresh || !polishing_) return Next::kGoOn;
    if (stuck) {
      // Too small to move x: done if x is solved, else a step of its own
      // says more.
      if (SolvedAt(x_, f_, moved_)) {
        result = FinishAt(x_);
        return Next::kEnd;
      }
      if (cancelledThere_) {
        result = kUserCancelled;
        return Next::kEnd;
      }
    } else if (stepSize < kReuseContraction * stepInto) {
      return Next::kGoOn;
    }
    // A step with earlier factors that does not shrink well is taken again
    // with this point's own Jacobian.
    fresh = true;
  }
}

NewtonSolver::Next NewtonSolver::JudgeStep(bool stuck, double stepSize, double stepInto,
                                           std::string& result) {
  if (!stuck && !(polishing_ && !(stepSize < stepInto))) return Next::kGoOn;
  // A step too small to move x, or no smaller than the one before: x is as
  // close as Newton gets.
  if (SolvedAt(x_, f_, moved_)) {
    result = FinishAt(x_);
    return Next::kEnd;
  }
  if (cancelledThere_ || stuck) {
    result = cancelledThere_ ? kUserCancelled : kNotConverged;
    return Next::kEnd;
  }
  polishing_ = false;
  return Next::kGoOn;
}

void NewtonSolver::Advance(double sum, double stepSize, double stepInto, bool fresh) {
  if (sum < set_.settings().IterationTolerance) polishing_ = true;
  kept_ = x_;
  keptF_ = f_;
  keptMoved_ = moved_;
  keptSum_ = sum;
  keptStep_ = stepSize;
  keptStepInto_ = stepInto;
  haveKept_ = true;
  reused_ = !fresh;
  for (int32_t i = 0; i < n_; ++i) {
    // A coordinate smaller than the smallest normal number carries fewer
    // digits than are shown: Newton closing in on a root at 0 lands on it.
    x_[i] -= next_[i];
    if (std::fabs(x_[i]) < std::numeric_limits<double>::min()) x_[i] = 0.0;
  }
}

bool NewtonSolver::StoppedGaining(double sum) {
  if (!givesUp_) return false;
  const double previous = previousSum_;
  previousSum_ = sum;
  if (iteration_ == 1 || sum < kGain * leastSum_) {
    leastSum_ = sum;
    sinceGain_ = 0;
    return false;
  }
  // (An attempt still falling steadily towards the least is let go on.)
  return ++sinceGain_ >= kPatience && !polishing_ && !(sum < kGain * previous);
}

NewtonSolver::Next NewtonSolver::Iterate(std::string& result) {
  if (++iteration_ > set_.settings().maxIterations) return OutOfIterations(result);
  if (!Numeric(x_)) {
    result = kNonNumeric;
    return Next::kEnd;
  }
  if (!Evaluate(x_, -1, 0.0)) {
    result = kUserCancelled;
    return Next::kEnd;
  }
  double sum = 0.0;
  if (!Read(f_, sum)) return Unreadable(result);
  if (std::all_of(f_.begin(), f_.end(), [](double reading) { return reading == 0; })) {
    return AllZero(result);
  }
  if (StoppedGaining(sum)) {
    end_ = NewtonEnd::kGaveUp;
    result = kNotConverged;
    return Next::kEnd;
  }
  double stepInto = haveKept_ ? keptStep_ : std::numeric_limits<double>::infinity();
  bool fresh = !polishing_ || !haveFactors_;
  if (polishing_ && !(sum < keptSum_) && NoBetter(sum, stepInto, fresh, result) == Next::kEnd) {
    return Next::kEnd;
  }
  double stepSize = 0.0;
  bool stuck = false;
  if (TakeStep(fresh, stepInto, stepSize, stuck, result) == Next::kEnd) return Next::kEnd;
  if (JudgeStep(stuck, stepSize, stepInto, result) == Next::kEnd) return Next::kEnd;
  Advance(sum, stepSize, stepInto, fresh);
  return Next::kGoOn;
}

}  // namespace tamrix

#include "engine/solvers/Bisection.h"

#include <algorithm>
#include <cmath>

#include "engine/EquationSet.h"
#include "engine/expressions/Rules.h"
#include "engine/solvers/BracketSearch.h"
#include "engine/solvers/SolverTexts.h"
#include "platform/core/Hooks.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

// Steps along the chord that a settled bisection takes towards a root that
// holds to rounding.
constexpr int32_t kChordSteps = 3;

}  // namespace

std::string Bisection::SolveWithGuesses() {
  const std::string result = set_.Solve(true);
  if (set_.hasBeenCancelled || !set_.variables) return result;
  bool open = false;
  for (int32_t i = 0; i < set_.variables->nvariables && !open; ++i) {
    open = set_.variables->variables[i]->value->IsOpenGuess();
  }
  if (!open) return result;
  // (The walk's attempts are steps of one trial, not of the search.)
  QuietProgress quiet;
  return set_.IterativeSolve();
}

std::vector<int32_t> Bisection::Overdetermined(const std::string& label, const ValuePtr& v,
                                               double mid, const std::vector<Value*>& also) {
  set_.ResetTriggers();
  v->SetNumberInput(mid);
  for (Value* value : also) value->SetNumberInput(value->guess);
  set_.Solve(false);
  std::vector<int32_t> found;
  for (int32_t i = 0; i < set_.noperations; ++i) {
    const Operator& node = *set_.operations[i];
    if (node.overdetermined && (!node.errorValue || TextEquals(node.errorValue->claimedBy, label)))
      found.push_back(i);
  }
  for (Value* value : also) value->SetUndefined();
  return found;
}

int32_t Bisection::FirstNaming(const std::vector<int32_t>& closing, const ValuePtr& v) const {
  for (const int32_t i : closing) {
    const int32_t line = set_.oplineno[i];
    for (int32_t k = 0; k < set_.noperations; ++k) {
      if (set_.oplineno[k] != line) continue;
      const auto& held = set_.operations[k]->values;
      if (std::find(held.begin(), held.end(), v) != held.end()) return i;
    }
  }
  return -1;
}

int32_t Bisection::ClaimResidual(const std::string& label, const ValuePtr& v, double mid) {
  // The node a structural pass with v given finds overdetermined; where
  // there is none, and guessed variables stay undetermined, the one
  // equation that v completes once they are given too.
  int32_t chosen = -1;
  const std::vector<int32_t> alone = Overdetermined(label, v, mid, {});
  // The guessed values that pass left undetermined.
  std::vector<Value*> open;
  for (int32_t i = 0; i < set_.variables->nvariables; ++i) {
    Value& value = *set_.variables->variables[i]->value;
    if (value.IsOpenGuess()) open.push_back(&value);
  }
  if (alone.size() == 1) {
    chosen = alone[0];
  } else if (alone.empty() && !open.empty()) {
    // No equation holds the variable alone. With the guessed variables that
    // Newton's method solves in each trial given too, one equation more
    // than there are of them closes: the first that names the variable is
    // this level's, the others Newton's.
    const std::vector<int32_t> closing = Overdetermined(label, v, mid, open);
    if (closing.size() == open.size() + 1) chosen = FirstNaming(closing, v);
  }
  set_.ResetTriggers();
  if (chosen < 0) return -1;
  auto residual = MakeShared<Value>();
  residual->claimedBy = label;
  set_.operations[chosen]->errorValue = std::move(residual);
  return chosen;
}

std::string Bisection::Fail(const char* text) {
  if (TextEquals(text, kNoSignChange)) set_.NoteStopped(v_.get(), Stopped::kNoSignChange);
  if (TextEquals(text, kNotConverged)) set_.NoteStopped(v_.get(), Stopped::kBisectionLimit);
  v_->SetUndefined();
  set_.ResetTriggers();
  SolveWithGuesses();
  return text;
}

std::string Bisection::Succeed(double x) {
  v_->SetNumberOutput(x);
  return kSolved;
}

double Bisection::Trial(double x) {
  if (UserCancelled()) set_.hasBeenCancelled = true;
  if (set_.hasBeenCancelled) return Unwritten();
  set_.ResetTriggers();
  v_->SetNumberInput(x);
  residual_->numberval = Unwritten();
  set_.BisectionSolve(index_ + 1);
  double reading = residual_->numberval;
  terms_ = residual_->terms;
  if (own_) {
    // The equation's own residual: computed forward from the node where
    // propagation met, or, where the pass could not test that node because
    // a node of its line failed (the meeting point can divide by the
    // variable where the equation does not), from the equation's leaves.
    // (A line the pass computed a value from instead holds by itself.)
    if (!IsUnwritten(reading)) {
      reading = EquationResidual(set_, tested_, reading, parents_, &terms_);
    } else if (FailedOnLine()) {
      reading = ForwardResidual(set_, tested_, parents_, &terms_);
    }
  }
  if (IsUnwritten(reading)) {
    // Where the equations meet can move at an exact root (at 0 a factor
    // 0 determines nothing): a pass that completes every equation, each
    // to rounding, found one all the same.
    if (HoldsEverywhere(set_)) {
      terms_ = 0.0;
      return 0.0;
    }
  }
  return reading;
}

bool Bisection::FailedOnLine() const {
  const int32_t line = set_.oplineno[tested_];
  for (int32_t i = 0; i < set_.noperations; ++i) {
    if (set_.oplineno[i] == line && !set_.operations[i]->errorMessage.empty()) return true;
  }
  return false;
}

bool Bisection::Zero(double reading) const {
  return std::isfinite(terms_) && std::fabs(reading) <= rules::Noise(terms_);
}

bool Bisection::Broken(double reading) const {
  return set_.hasBeenCancelled || IsUnwritten(reading) || std::isnan(reading);
}

std::string Bisection::Solve(int32_t start) {
  const int32_t nvars = set_.variables ? set_.variables->nvariables : 0;
  index_ = std::max<int32_t>(start, 0);
  for (; index_ < nvars; ++index_) {
    const Value& value = *set_.variables->variables[index_]->value;
    if (value.hasRange && value.tag.Is(kUndefinedTag)) break;
    BackgroundTasks();
  }
  if (index_ >= nvars) return SolveWithGuesses();

  const VariablePtr variable = set_.variables->variables[index_];
  v_ = variable->value;
  const double low = std::min(v_->guess, v_->guess2);
  const double high = std::max(v_->guess, v_->guess2);
  tested_ = ClaimResidual(kBisectionLabel + variable->name, v_, (low + high) * 0.5);
  if (tested_ < 0) return Fail(kNoSignChange);
  residual_ = set_.operations[tested_]->errorValue;

  while (true) {
    if (auto ended = Search(low, high)) return *ended;
    if (!brokeInside_) {
      if (auto ended = ChordSteps()) return *ended;
      // Otherwise the midpoint is the root, unless the equation disagrees
      // there (the sign changed across a pole, not a root).
      const double mid = (lower_ + upper_) * 0.5;
      const double reading = Trial(mid);
      if (set_.hasBeenCancelled) return Fail(kUserCancelled);
      if (!Broken(reading) && !Disagrees(reading)) return Succeed(mid);
    }
    // The residual where propagation met could not be read inside the
    // range, or changed sign across a pole of its own (it can divide by the
    // variable where the equation does not): the equation's own is read
    // over the whole range.
    if (own_) return Fail(kNoSignChange);
    own_ = true;
    parents_ = NodeParents(set_);
  }
}

std::optional<std::string> Bisection::Search(double low, double high) {
  brokeInside_ = false;
  if (auto ended = ReadEnds(low, high)) return *ended;
  if (Broken(lowerReading_) && Broken(upperReading_)) return Fail(kNoSignChange);
  if (Broken(lowerReading_) || Broken(upperReading_)) {
    if (auto ended = BracketFromBrokenEnd()) return *ended;
  }
  if ((lowerReading_ > 0) == (upperReading_ > 0)) return Fail(kNoSignChange);
  return Converge();
}

bool Bisection::Disagrees(double reading) const {
  // The node's own test, where the pass made it; and the equation's own
  // residual against the size of its terms, as a node's test compares its
  // two sides.
  if (set_.operations[tested_]->overdetermined) return true;
  return own_ && !(std::fabs(reading) <= set_.constraintTolerance * terms_);
}

std::optional<std::string> Bisection::ReadEnds(double low, double high) {
  double lowReading = 0.0;
  double highReading = 0.0;
  for (int32_t reading = 0; reading < 2; ++reading) {
    lowReading = Trial(low);
    if (set_.hasBeenCancelled) return Fail(kUserCancelled);
    if (!Broken(lowReading) && Zero(lowReading)) return Succeed(low);
    highReading = Trial(high);
    if (set_.hasBeenCancelled) return Fail(kUserCancelled);
    if (!Broken(highReading) && Zero(highReading)) return Succeed(high);
    const bool change =
        !Broken(lowReading) && !Broken(highReading) && (lowReading > 0) != (highReading > 0);
    if (change || own_ || (Broken(lowReading) != Broken(highReading))) break;
    own_ = true;
    parents_ = NodeParents(set_);
  }
  lower_ = low;
  upper_ = high;
  lowerReading_ = lowReading;
  upperReading_ = highReading;
  return std::nullopt;
}

std::optional<std::string> Bisection::BracketFromBrokenEnd() {
  // At one end the equation cannot be evaluated (a pole, say): move
  // towards it from the other end while the readings keep that end's
  // sign; the first of the other sign closes a bracket.
  const bool lowBroken = Broken(lowerReading_);
  double bad = lowBroken ? lower_ : upper_;
  double good = lowBroken ? upper_ : lower_;
  double goodReading = lowBroken ? upperReading_ : lowerReading_;
  for (int32_t step = 1; step <= set_.maxIterations &&
                         !BracketSearch::Settled(std::min(bad, good), std::max(bad, good));
       ++step) {
    const double mid = (bad + good) * 0.5;
    const double reading = Trial(mid);
    if (set_.hasBeenCancelled) return Fail(kUserCancelled);
    if (Broken(reading)) {
      bad = mid;
    } else if (Zero(reading)) {
      return Succeed(mid);
    } else if ((reading > 0) == (goodReading > 0)) {
      good = mid;
      goodReading = reading;
    } else {
      lower_ = std::min(mid, good);
      upper_ = std::max(mid, good);
      lowerReading_ = lower_ == mid ? reading : goodReading;
      upperReading_ = upper_ == mid ? reading : goodReading;
      return std::nullopt;
    }
    BackgroundTasks();
  }
  return Fail(kNoSignChange);
}

void Bisection::Narrow(double at, double reading) {
  if ((reading > 0) == (lowerReading_ > 0)) {
    lower_ = at;
    lowerReading_ = reading;
  } else {
    upper_ = at;
    upperReading_ = reading;
  }
}

std::optional<std::string> Bisection::Converge() {
  // Within the bracket, points chosen by BracketSearch until the ends
  // agree to the digits shown, each a step counted against maxIterations.
  brokeInside_ = false;
  BracketSearch search(lower_, lowerReading_, upper_, upperReading_);
  for (int32_t step = 1; !search.Settled(); ++step) {
    if (step > set_.maxIterations) return Fail(kNotConverged);
    const double x = search.Next();
    const double reading = Trial(x);
    if (set_.hasBeenCancelled) return Fail(kUserCancelled);
    if (Broken(reading)) {
      // (Where the equation's own residual cannot be read at 0, at which
      // the bracket is split first, the search goes on around it.)
      if (x != 0 || !own_) {
        brokeInside_ = true;
        return std::nullopt;
      }
      search.SkipZero();
      continue;
    }
    if (Zero(reading)) return Succeed(x);
    search.Take(x, reading);
    BackgroundTasks();
  }
  lower_ = search.lower();
  upper_ = search.upper();
  lowerReading_ = search.lowerReading();
  upperReading_ = search.upperReading();
  return std::nullopt;
}

std::optional<std::string> Bisection::ChordSteps() {
  // The bracket is settled to the digits shown. A root compared with 0
  // (`f(x) - g(x) = 0`) holds to rounding only a little closer: a few steps
  // along the chord between the ends (which the bracket keeps around the
  // root) take it there, where the equation agrees as rounding allows.
  for (int32_t step = 0; step < kChordSteps; ++step) {
    const double x = lower_ - lowerReading_ * ((upper_ - lower_) / (upperReading_ - lowerReading_));
    if (!(lower_ < x && x < upper_)) break;
    const double reading = Trial(x);
    if (set_.hasBeenCancelled) return Fail(kUserCancelled);
    if (Broken(reading)) break;
    // Towards a root the readings shrink; beside a pole they grow, and one
    // rounding has made all noise is no root.
    const bool shrinks =
        std::fabs(reading) < std::max(std::fabs(lowerReading_), std::fabs(upperReading_));
    if (shrinks && Zero(reading)) return Succeed(x);
    Narrow(x, reading);
  }
  return std::nullopt;
}

}  // namespace tamrix

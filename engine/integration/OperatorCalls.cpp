// Integral and derivative calls: their rule and their evaluation by
// re-solving the set at sample points.
#include "engine/expressions/Operator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/expressions/OperatorRules.h"
#include "engine/expressions/Rules.h"
#include "engine/expressions/SolveContext.h"
#include "engine/expressions/Trace.h"
#include "engine/integration/GaussKronrod.h"
#include "engine/integration/TriggerState.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

using namespace operator_rules;

// One integral or derivative evaluation under way on a set: counts the
// depth, gives the outermost one the sample budget, tells nested passes which
// body is being sampled, and when a limit stopped the work, gives the
// outermost call the limit's error text.
class Operator::Evaluation {
 public:
  Evaluation(const Operator& call, SolveContext& set, std::string& failure)
      : set_(set),
        previous_(set.Pass().evaluating),
        failure_(failure),
        outermost_(set.Pass().evaluationDepth == 0) {
    if (outermost_) {
      int64_t steps = std::max<int32_t>(set.settings().integrationSteps, 2);
      if (steps % 2 == 1) ++steps;
      set.Pass().samplesLeft = set.SamplesPerStep() * (steps + 2);
      set.Pass().limitText = nullptr;
    }
    ++set.Pass().evaluationDepth;
    set.Pass().evaluating = &call;
    if (set.Pass().evaluationDepth > kMaxEvaluationDepth && !set.Pass().limitText)
      set.Pass().limitText = kNestedTooDeeply;
  }
  ~Evaluation() {
    --set_.Pass().evaluationDepth;
    set_.Pass().evaluating = previous_;
    if (outermost_) {
      if (set_.Pass().limitText && failure_.empty()) {
        failure_ = set_.Pass().limitText;
        set_.Pass().stoppedByLimit = set_.Pass().limitText;
      }
      set_.Pass().limitText = nullptr;
    }
  }
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;

  // The evaluation cannot go on: the user cancelled, or a limit stopped it.
  bool Stopped() const { return set_.hasBeenCancelled() || set_.Pass().limitText; }
  // Takes one sample from the budget; false when none is left.
  bool TakeSample() {
    if (--set_.Pass().samplesLeft >= 0) return true;
    if (!set_.Pass().limitText) set_.Pass().limitText = kTooManySamples;
    return false;
  }

 private:
  SolveContext& set_;
  const Operator* previous_;
  std::string& failure_;
  bool outermost_;
};

bool Operator::SolveCall(bool isIntegral, bool numeric, SolveContext& set, bool aKnown, bool bKnown,
                         bool rKnown, double A, double B, double R) {
  const int32_t slots = static_cast<int32_t>(values.size());
  auto slot = [&](int32_t i) -> Value* { return i < slots ? values[i].get() : nullptr; };
  Value* pr = slot(noperands);
  auto fail = [&](Value* value, const char* text) {
    Need(value).SetErrorValue(text);
    errorMessage = text;
  };
  // A call with the wrong number of arguments, or whose variable is not a
  // name, has no bound variable: it never samples anything.
  const bool wellFormed = noperands == (isIntegral ? 5 : 4) && slot(1) && slot(2);
  if (!wellFormed) {
    fail(pr, isIntegral ? kWrongIntegral : kWrongDerivative);
    return false;
  }
  if (nesting_ > kMaxNesting) {
    fail(pr, kNestedTooDeeply);
    if (set.Pass().evaluationDepth == 0) set.Pass().stoppedByLimit = kNestedTooDeeply;
    return true;
  }
  if (!aKnown || (isIntegral && !bKnown)) return false;
  if (set.Pass().holdEvaluations && call_) {
    // The driver evaluates it once its passes have settled.
    deferred_ = true;
    return false;
  }
  triggered = true;
  // (The evaluation's passes visit other nodes.)
  const int32_t self = set.Pass().visitingNode;
  double result = 0.0;
  double error = 0.0;
  std::string failure;
  const bool determined =
      isIntegral ? DoIntegral(values[1], values[2], A, B, result, numeric, set, failure, &error)
                 : DoDerivative(values[1], values[2], A, result, numeric, set, failure, &error);
  if (!failure.empty()) {
    fail(pr, failure.c_str());
  } else if (determined) {
    const double scale = ApproximationScale(result, error, tolerance);
    Trace* trace = numeric && set.Pass().evaluationDepth == 0 ? set.Pass().trace : nullptr;
    if (rKnown) {
      overdetermined = IsOverdetermined(result, R, numeric, scale, pr->scale);
      if (trace) trace->GivenTest(pr, result, error, self);
    } else {
      Need(pr).SetNumberOutput(result);
      if (numeric) pr->scale = scale;
      if (numeric && !std::isfinite(result)) RefuseResult(*pr);
      else if (trace) trace->Given(pr, result, error, self);
    }
  } else {
    // Not determined (yet: its body may need the bound variable of a call
    // around it, or values not known so far), or cancelled: the result
    // stays undetermined and the driver decides whether to ask again.
    triggered = false;
    return false;
  }
  return true;
}

bool Operator::TrialPass(const ValuePtr& body, const ValuePtr& variable, double point, bool numeric,
                         SolveContext& set, TriggerState& state, Evaluation& evaluation,
                         const char* failurePrefix, std::string& failure, bool& answer) {
  state.SaveState(set.nodes);
  variable->SetNumberInput(point);
  answer = false;
  // The pass stops once the body has its number: what the rest of the set
  // would compute at this point is not the call's business.
  const bool solved =
      evaluation.TakeSample() && TextEquals(set.Propagate(true, body.get()), kSolved);
  if (!solved || evaluation.Stopped()) {
    state.RestoreState(set.nodes);
    return false;
  }
  if (!body->HasNumberValue(numeric)) {
    // An error at the trial point is a failure of the call; a body that is
    // merely undetermined may be determined later.
    if (numeric && body->type.Is(kErrorType)) {
      // A call inside stopped by a limit: this one is stopped by it too.
      const bool limit =
          TextEquals(body->error, kNestedTooDeeply) || TextEquals(body->error, kTooManySamples);
      failure = limit ? body->error.str() : failurePrefix + Str(point);
      answer = true;
    }
    state.RestoreState(set.nodes);
    return false;
  }
  if (!numeric) {
    state.RestoreState(set.nodes);
    answer = true;
    return false;
  }
  // The trial point is a sample too: the user-cancel query is asked at it.
  if (set.PollCancel()) {
    state.RestoreState(set.nodes);
    return false;
  }
  return true;
}

Operator::SampleOutcome Operator::Sample(const ValuePtr& body, const ValuePtr& variable, double x,
                                         int32_t index, SolveContext& set, TriggerState& state,
                                         Evaluation& evaluation) {
  state.RestoreState(set.nodes);
  variable->SetNumberInput(x);
  if (!evaluation.TakeSample()) return SampleOutcome::kStopped;
  set.Propagate(true, body.get());
  if (evaluation.Stopped()) return SampleOutcome::kStopped;
  if (index % 10 == 0 && set.PollCancel()) {
    return SampleOutcome::kStopped;
  }
  return IsNumber(*body) ? SampleOutcome::kTaken : SampleOutcome::kFailed;
}

bool Operator::DoIntegral(const ValuePtr& body, const ValuePtr& variable, double lower,
                          double upper, double& result, bool numeric, SolveContext& set,
                          std::string& failure, double* error) {
  if (!body || !variable) throw MissingRole();
  if (body->HasNumberValue(numeric)) {
    result = (upper - lower) * body->numberval;
    return true;
  }
  const bool exchanged = upper < lower;
  if (exchanged) std::swap(lower, upper);
  if (numeric && !std::isfinite(upper - lower)) {
    failure = kInaccurateIntegral;
    return true;
  }
  Evaluation evaluation(*this, set, failure);
  if (evaluation.Stopped()) return false;
  TriggerState state;
  bool answer = false;
  // The trial pass samples the centre of the range, the first sample the
  // rule takes (the ends are never sampled).
  const double trialPoint = GaussKronrod::Nodes(lower, upper)[0];
  if (!TrialPass(body, variable, trialPoint, numeric, set, state, evaluation, kIntegrandFailure,
                 failure, answer)) {
    return answer;
  }
  const double trialValue = body->numberval;

  // Adaptive Gauss-Kronrod over pieces of the range, each measured by
  // sampling the rule's points on it. The trial pass started from the state
  // every sample starts from, so at its point its number is that sample's.
  int32_t index = 0;
  double failedAt = 0.0;
  auto measure = [&](double a, double b, GaussKronrod::Panel& panel) {
    const std::array<double, GaussKronrod::kPoints> x = GaussKronrod::Nodes(a, b);
    std::array<double, GaussKronrod::kPoints> samples{};
    for (int32_t i = 0; i < GaussKronrod::kPoints; ++i) {
      if (SameNumber(x[i], trialPoint)) {
        samples[i] = trialValue;
        continue;
      }
      const SampleOutcome outcome = Sample(body, variable, x[i], ++index, set, state, evaluation);
      if (outcome == SampleOutcome::kStopped) return GaussKronrod::Measurement::kStopped;
      if (outcome == SampleOutcome::kFailed) {
        failedAt = x[i];
        return GaussKronrod::Measurement::kFailed;
      }
      samples[i] = body->numberval;
      BackgroundTasks();
    }
    panel = GaussKronrod::Combine(a, b, samples);
    return GaussKronrod::Measurement::kMeasured;
  };
  const GaussKronrod::PanelSource source(measure);
  const int32_t steps = std::max<int32_t>(set.settings().integrationSteps, 1);
  const auto mostPieces = static_cast<int32_t>(
      std::min<int64_t>(int64_t{kPiecesPerStep} * steps, std::numeric_limits<int32_t>::max()));
  const GaussKronrod::Integration integration =
      GaussKronrod::Integrate(lower, upper, CallAccuracy(set), steps, mostPieces, source);
  state.RestoreState(set.nodes);
  using Outcome = GaussKronrod::Integration::Outcome;
  switch (integration.outcome) {
    case Outcome::kAccurate: break;
    case Outcome::kInaccurate: failure = kInaccurateIntegral; return true;
    case Outcome::kFailed: failure = kIntegrandFailure + Str(failedAt); return true;
    // A cancel or a limit: the caller sees that.
    case Outcome::kStopped: return false;
  }
  result = exchanged ? -integration.integral : integration.integral;
  if (error) *error = std::fabs(integration.error);
  return true;
}

double Operator::ApproximationScale(double result, double error, double tolerance) {
  // What rules::Disagree allows of the size added covers the error.
  const double allowed = std::max(0.5 * tolerance, rules::Noise(1.0));
  const double scale = std::fabs(result) + std::fabs(error) / allowed;
  return std::isfinite(scale) && scale <= std::numeric_limits<double>::max() ? scale
                                                                             : std::fabs(result);
}

double Operator::DerivativeAgreement(const SolveContext& set) const {
  const int32_t height = call_ ? std::max<int32_t>(call_->height, 1) : 1;
  return std::pow(std::max(set.settings().IterationTolerance, 1e-300), 1.0 / height);
}

double Operator::CallAccuracy(const SolveContext& set) const {
  if (!call_) return 0.0;
  if (ClassifyRule() == kRuleDerivative) return DerivativeAgreement(set);
  // An integral is as accurate as asked, unless a derivative inside its
  // body is less so.
  double accuracy = kIntegralAccuracy;
  const int32_t last = std::min(call_->self, set.nodes.noperations);
  for (int32_t i = std::max(call_->bodyFirst, 0); i < last; ++i) {
    const Operator& node = *set.nodes.operations[i];
    if (node.call_ && node.ClassifyRule() == kRuleDerivative) {
      accuracy = std::max(accuracy, node.DerivativeAgreement(set));
    }
  }
  return accuracy;
}

// The derivative's search (see DoDerivative): central differences over
// steps halved one after the other, in runs, extrapolated to a step of zero.
class Operator::DerivativeSearch {
 public:
  DerivativeSearch(Operator& call, const ValuePtr& body, const ValuePtr& variable, double point,
                   SolveContext& set, TriggerState& state, Evaluation& evaluation)
      : call_(call),
        body_(body),
        variable_(variable),
        point_(point),
        set_(set),
        state_(state),
        evaluation_(evaluation),
        steps_(std::clamp<int32_t>(set.settings().integrationSteps, 2, kMaxDerivativeSteps)),
        magnitude_(std::fabs(body->numberval)) {
    const int32_t height = call.call_ ? std::max<int32_t>(call.call_->height, 1) : 1;
    const double fraction = set.settings().derivativeFraction;
    h_ = std::pow(kNestedStepFactor, height - 1) *
         std::max({fraction, std::fabs(fraction * point), 1e-8});
  }

  // Runs until the estimates agree to `agreement` (then `agreed`, with the
  // answer in `result` and the estimate of its error in `error`), or no
  // smaller step is worth taking; false when a cancel or a limit stopped
  // the sampling.
  bool Run(double agreement, double& result, double* error, bool& agreed) {
    agreed = false;
    while (refinable_ && !agreed && pairs_ < kDerivativeRuns * steps_) {
      const double runStep = h_;
      best_ = 0.0;
      error_ = std::numeric_limits<double>::infinity();
      int32_t taken = 0;
      if (!RunSteps(taken)) return false;
      // Agreement: relative to the answer, or within what rounding leaves
      // of a difference quotient of values this large (a derivative near 0).
      const double resolution = 1e3 * kEpsilon * magnitude_ / runStep;
      if (taken >= 2 && error_ <= std::max(agreement * std::fabs(best_), resolution)) {
        agreed = true;
        result = best_;
        if (error) *error = std::max(error_, resolution);
      }
    }
    return true;
  }

 private:
  static constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  enum class Step { kTaken, kSkipped, kRunEnds, kStopped };

  // One run of steps, each half the one before, from the step in hand;
  // `taken` counts the quotients entered. False when stopped.
  bool RunSteps(int32_t& taken) {
    bool flat = true;
    for (; taken < steps_ && pairs_ < kDerivativeRuns * steps_; h_ *= 0.5) {
      const Step step = TakeStep(taken, flat);
      if (step == Step::kStopped) return false;
      if (step == Step::kSkipped) continue;
      if (step == Step::kRunEnds) return true;
      Extrapolate(taken);
      ++taken;
      BackgroundTasks();
      if (taken > 1 && std::fabs(table_[taken - 1][taken - 1] - table_[taken - 2][taken - 2]) >=
                           kDerivativeSafety * error_) {
        h_ *= 0.5;
        return true;
      }
    }
    return true;
  }

  // The difference quotient at step h into row 0 of the tableau.
  Step TakeStep(int32_t taken, bool& flat) {
    const double above = point_ + h_;
    const double below = point_ - h_;
    // A step the point cannot resolve measures nothing; nor can a smaller.
    if (!(above != point_) || !(below != point_)) {
      refinable_ = false;
      return Step::kRunEnds;
    }
    ++pairs_;
    double samples[2];
    bool failed = false;
    for (int32_t side = 0; side < 2 && !failed; ++side) {
      const SampleOutcome outcome = call_.Sample(body_, variable_, side == 0 ? above : below,
                                                 ++index_, set_, state_, evaluation_);
      if (outcome == SampleOutcome::kStopped) return Step::kStopped;
      failed = outcome == SampleOutcome::kFailed;
      if (!failed) samples[side] = body_->numberval;
    }
    if (failed) {
      // Outside the body's domain on one side: a smaller first step may
      // stay inside it; a later step ends the run.
      if (taken == 0) return Step::kSkipped;
      h_ *= 0.5;
      return Step::kRunEnds;
    }
    const double difference = samples[0] - samples[1];
    const double size = std::max(std::fabs(samples[0]), std::fabs(samples[1]));
    magnitude_ = std::max(magnitude_, size);
    // Never a step whose difference rounding alone could make (a body
    // flat at every step so far is flat, not rounded away).
    if (difference == 0 ? !flat : std::fabs(difference) <= kRoundingUnits * kEpsilon * size) {
      refinable_ = false;
      return Step::kRunEnds;
    }
    flat = flat && difference == 0;
    table_[0][taken] = difference / (above - below);
    return Step::kTaken;
  }

  // Column j of the tableau removes the error term in h^(2j); the best
  // estimate of the run is the entry whose neighbours agree best.
  void Extrapolate(int32_t taken) {
    double factor = 4.0;
    for (int32_t j = 1; j <= taken; ++j) {
      table_[j][taken] =
          (table_[j - 1][taken] * factor - table_[j - 1][taken - 1]) / (factor - 1.0);
      factor *= 4.0;
      const double estimate = std::max(std::fabs(table_[j][taken] - table_[j - 1][taken]),
                                       std::fabs(table_[j][taken] - table_[j - 1][taken - 1]));
      if (estimate <= error_) {
        error_ = estimate;
        best_ = table_[j][taken];
      }
    }
  }

  Operator& call_;
  const ValuePtr& body_;
  const ValuePtr& variable_;
  const double point_;
  SolveContext& set_;
  TriggerState& state_;
  Evaluation& evaluation_;
  const int32_t steps_;
  double h_ = 0.0;
  std::array<std::array<double, kMaxDerivativeSteps>, kMaxDerivativeSteps> table_{};
  double magnitude_;
  int32_t index_ = 0;
  int32_t pairs_ = 0;
  bool refinable_ = true;
  // The run's best estimate and the disagreement of its neighbours.
  double best_ = 0.0;
  double error_ = 0.0;
};

bool Operator::DoDerivative(const ValuePtr& body, const ValuePtr& variable, double point,
                            double& result, bool numeric, SolveContext& set, std::string& failure,
                            double* error) {
  if (!body || !variable) throw MissingRole();
  if (body->HasNumberValue(numeric)) {
    result = 0.0;
    return true;
  }
  Evaluation evaluation(*this, set, failure);
  if (evaluation.Stopped()) return false;
  TriggerState state;
  bool answer = false;
  if (!TrialPass(body, variable, point, numeric, set, state, evaluation, kDerivativeFailure,
                 failure, answer)) {
    return answer;
  }
  // Central differences over steps halved one after the other, extrapolated
  // to a step of zero (Richardson's tableau, as in Ridders' method): each
  // entry of column j removes the error term in h^(2j). The answer is the
  // entry whose neighbours agree best, once that agreement is within the
  // tolerance; a derivative inside the body of this one is itself only that
  // accurate, so the tolerance is wider for each level of calls inside. A
  // run of steps that ends without agreement (the first steps too large for
  // the body's scale) is followed by another from the next smaller step.
  DerivativeSearch search(*this, body, variable, point, set, state, evaluation);
  bool agreed = false;
  const bool finished = search.Run(DerivativeAgreement(set), result, error, agreed);
  state.RestoreState(set.nodes);
  if (!finished) return false;
  if (!agreed) failure = kDerivativeFailure + Str(point);
  return true;
}

}  // namespace tamrix

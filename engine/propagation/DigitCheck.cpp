#include "engine/propagation/DigitCheck.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/expressions/BigFloat.h"
#include "engine/expressions/OperatorRules.h"
#include "engine/expressions/Rules.h"
#include "engine/propagation/Propagator.h"

namespace tamrix {

namespace {

using rules::Row;
using Slopes = DigitCheck::Slopes;
using Extended = DigitCheck::Extended;
constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();

// How the number x a computing row gives moves with each of its roles.
Slopes RowSlopes(Row row, Extended A, Extended B, Extended R, Extended x) {
  switch (row) {
    case Row::kEqualA: return {0, 1, 0};
    case Row::kEqualB:
    case Row::kGroupR: return {1, 0, 0};
    case Row::kGroupA: return {0, 0, 1};
    case Row::kNegateA: return {0, 0, -1};
    case Row::kNegateR: return {-1, 0, 0};
    case Row::kPlusA: return {0, -1, 1};
    case Row::kPlusB: return {-1, 0, 1};
    case Row::kPlusR: return {1, 1, 0};
    case Row::kMinusA: return {0, 1, 1};
    case Row::kMinusB: return {1, 0, -1};
    case Row::kMinusR: return {1, -1, 0};
    case Row::kTimesA: return {0, -x / B, 1 / B};
    case Row::kTimesB: return {-x / A, 0, 1 / A};
    case Row::kTimesR: return {B, A, 0};
    case Row::kDivideA: return {0, R, B};
    case Row::kDivideB: return {1 / R, 0, -x / R};
    case Row::kDivideR: return {1 / B, -x / B, 0};
    case Row::kPowerA: return {0, -x * std::log(std::fabs(x)) / B, x / (B * R)};
    case Row::kPowerB:
      // A negative base takes the nearest integer exponent, which stays.
      if (!(A > 0)) return {};
      return {-x / (A * std::log(A)), 0, 1 / (R * std::log(A))};
    case Row::kPowerR:
      // (At a base of 0 the power does not move with the exponent.)
      if (A == 0) return {Extended(B == 1), 0, 0};
      return {B * x / A, x * std::log(std::fabs(A)), 0};
    case Row::kSinA: return {0, 0, 1 / std::cos(x)};
    case Row::kSinR: return {std::cos(A), 0, 0};
    case Row::kCosA: return {0, 0, -1 / std::sin(x)};
    case Row::kCosR: return {-std::sin(A), 0, 0};
    case Row::kExpA: return {0, 0, 1 / R};
    case Row::kExpR: return {x, 0, 0};
    case Row::kLnA:
    case Row::kLogA: return {0, 0, x};
    case Row::kLnR:
    case Row::kLogR: return {1 / A, 0, 0};
    case Row::kSqrtA: return {0, 0, 2 * R};
    case Row::kSqrtZero:
    case Row::kSqrtRoot: return {1 / (2 * x), 0, 0};
    case Row::kArctanA: return {0, 0, 1 + x * x};
    case Row::kArctanR: return {1 / (1 + A * A), 0, 0};
    case Row::kAtanA: return {0, 1 / std::tan(R), -B / (std::sin(R) * std::sin(R))};
    case Row::kAtanB: return {std::tan(R), 0, A / (std::cos(R) * std::cos(R))};
    case Row::kAtanR: return {-B / (A * A + B * B), A / (A * A + B * B), 0};
    default: return {};
  }
}

// How the difference of the two quantities a test row compares (see
// rules::Compared) moves with each role; `a` is the first quantity.
Slopes TestSlopes(Row row, Extended A, Extended B, Extended R, Extended a) {
  switch (row) {
    case Row::kEqualTest: return {1, -1, 0};
    case Row::kGroupTest: return {1, 0, -1};
    case Row::kNegateTest: return {1, 0, 1};
    case Row::kSqrtTest: return {1, 0, -2 * R};
    default: {
      const Slopes forward = RowSlopes(rules::ForwardOf(row), A, B, R, a);
      return {forward.a, forward.b, -1};
    }
  }
}

// Units of rounding of its own a row's number carries: none for a copy,
// one for a correctly rounded operation, a few for a function.
double OwnUnits(Row row) {
  switch (row) {
    case Row::kEqualA:
    case Row::kEqualB:
    case Row::kGroupA:
    case Row::kGroupR:
    case Row::kNegateA:
    case Row::kNegateR:
    case Row::kEqualTest:
    case Row::kGroupTest:
    case Row::kNegateTest:
    case Row::kSqrtTest:
    case Row::kSqrtZero: return 0;
    case Row::kPlusA:
    case Row::kPlusB:
    case Row::kPlusR:
    case Row::kMinusA:
    case Row::kMinusB:
    case Row::kMinusR:
    case Row::kTimesA:
    case Row::kTimesB:
    case Row::kTimesR:
    case Row::kDivideA:
    case Row::kDivideB:
    case Row::kDivideR:
    case Row::kSqrtA:
    case Row::kSqrtRoot: return 1;
    case Row::kPowerA:
    case Row::kPowerB:
    case Row::kAtanA:
    case Row::kAtanB: return 2 * quad::kFunctionUnits;
    default: return quad::kFunctionUnits;
  }
}

// The size of a slope (or an adjoint) times a size: none when the size is
// none, whatever the slope (a bound `e` on an exact role, the contribution
// of a given 0); not a number counts as infinite.
Extended Through(Extended slope, Extended e) {
  if (e == 0) return 0;
  const Extended moved = std::fabs(slope) * e;
  return std::isnan(moved) ? kInfinity : moved;
}

// Where an inverse function is flat (a square root at 0, asin at 1, an even
// root at 0) a small change of its operand moves it by about a root of the
// change, however steep the slope there: a bound on what a bound `e` on
// the operand leaves.
Extended FlatBound(Row row, Extended B, Extended e) {
  switch (row) {
    case Row::kSqrtZero:
    case Row::kSqrtRoot: return std::sqrt(e);
    case Row::kSinA:
    case Row::kCosA: return 1.5 * std::sqrt(2 * e);
    case Row::kPowerA: return std::fabs(B) > 1 ? 2 * std::pow(e, 1 / std::fabs(B)) : kInfinity;
    default: return kInfinity;
  }
}

constexpr const char* kNegativeRootText = operator_rules::kNegativeRoot;
constexpr const char* kNoRealSolutionText = operator_rules::kNoRealSolution;
constexpr const char* kTooLargeText = operator_rules::kTooLarge;
constexpr const char* kTooSmallText = operator_rules::kTooSmall;

// Why a row has no real number where it computed none.
const char* NoRealValue(Row row) {
  return row == Row::kSqrtZero || row == Row::kSqrtRoot ? kNegativeRootText : kNoRealSolutionText;
}

// The number in a long double.
Extended AsExtended(const BigFloat& x) {
  return static_cast<Extended>(mpfr_get_ld(x.get(), MPFR_RNDN));
}

bool IsRoot(const Value& value) {
  return (value.hasGuess || value.hasRange) && value.type.Is(kNumberType) &&
         value.tag.Is(kOutputTag);
}

}  // namespace

DigitCheck::DigitCheck(Propagator& set, Trace& trace)
    : set_(set), trace_(trace), steps_(trace.Steps()) {}

const DigitCheck::Shadow& DigitCheck::Role(int32_t slot) const {
  return slot >= 0 ? slots_[slot] : none_;
}

void DigitCheck::Start() {
  const std::vector<Value*>& values = trace_.Values();
  leaves_.assign(values.size(), Shadow{});
  roots_.clear();
  rootNumbers_.clear();
  judging_ = false;
  std::vector<uint8_t>& written = written_;
  written.assign(values.size(), 0);
  for (const Trace::Step& step : steps_) {
    if (step.out >= 0) written[step.out] = 1;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& value = *values[i];
    Shadow& leaf = leaves_[i];
    leaf.Set(trace_.Numbers()[i], value.numberval);
    if (!value.typedText.empty()) {
      // Within a unit of the Quad nearest the typed number, and of the
      // Double nearest what the Double leaves of it.
      leaf.rounding = 0x1p-112L * std::fabs(value.numberval) +
                      0x1p-52L * std::fabs(value.typedRest) +
                      std::numeric_limits<double>::denorm_min();
    }
    if (!written[i] && IsRoot(value)) {
      roots_.push_back(static_cast<int32_t>(i));
      rootNumbers_.push_back(leaf.number);
    }
  }
  residuals_.clear();
  residualStep_.assign(steps_.size(), 0);
  for (size_t j = 0; j < steps_.size(); ++j) {
    if (steps_[j].kind != Trace::Kind::kTest) continue;
    const Operator& node = *set_.nodes.operations[steps_[j].node];
    if (node.errorValue && !node.errorValue->claimedBy.empty()) {
      residuals_.push_back(j);
      residualStep_[j] = 1;
    }
  }
  // The steps that read each slot, listed by slot.
  readersStart_.assign(values.size() + 1, 0);
  for (const Trace::Step& step : steps_) {
    for (const int32_t slot : {step.a, step.b, step.r}) {
      if (slot >= 0) ++readersStart_[static_cast<size_t>(slot) + 1];
    }
  }
  for (size_t slot = 1; slot <= values.size(); ++slot)
    readersStart_[slot] += readersStart_[slot - 1];
  readers_.resize(readersStart_.back());
  std::vector<size_t>& filled = filled_;
  filled.assign(readersStart_.begin(), readersStart_.end() - 1);
  for (size_t j = 0; j < steps_.size(); ++j) {
    for (const int32_t slot : {steps_[j].a, steps_[j].b, steps_[j].r}) {
      if (slot >= 0) readers_[filled[slot]++] = j;
    }
  }
  shown_.assign(values.size(), 0);
  const int32_t count = set_.nodes.variables ? set_.nodes.variables->nvariables : 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = trace_.Find(set_.nodes.variables->variables[i]->value.get());
    if (slot >= 0) shown_[slot] = 1;
  }
  slopes_.assign(steps_.size(), Slopes{});
  own_.assign(steps_.size(), 0.0);
  differences_.assign(steps_.size(), 0);
  contradicted_.assign(steps_.size(), 0);
}

void DigitCheck::Evaluate() {
  slots_ = leaves_;
  for (size_t k = 0; k < roots_.size(); ++k) {
    slots_[roots_[k]].Set(rootNumbers_[k], static_cast<double>(rootNumbers_[k]));
  }
  for (size_t j = 0; j < steps_.size(); ++j) {
    switch (steps_[j].kind) {
      case Trace::Kind::kPut: EvaluatePut(j); break;
      case Trace::Kind::kTest: EvaluateTest(j); break;
      case Trace::Kind::kGiven: {
        Shadow& out = slots_[steps_[j].out];
        out = Shadow{};
        out.Set(steps_[j].number, steps_[j].number);
        out.approximation = steps_[j].error;
        if (judging_) Judge(j, out);
        break;
      }
      case Trace::Kind::kGivenTest: EvaluateGivenTest(j); break;
      case Trace::Kind::kDecision: {
        // Decided by numbers rounding leaves open: more bits settle them.
        const Trace::Step& step = steps_[j];
        const bool open =
            Role(step.a).rounding > 0 || Role(step.b).rounding > 0 || Role(step.r).rounding > 0;
        if (judging_ && open) pendingDecisions_.push_back(j);
        break;
      }
    }
  }
}

void DigitCheck::Bounds(const Trace::Step& step, const Slopes& slopes, Extended own,
                        Shadow& out) const {
  const Shadow& A = Role(step.a);
  const Shadow& B = Role(step.b);
  const Shadow& R = Role(step.r);
  // The operand of an inverse that can be flat.
  const bool flatA = step.row == Row::kSqrtZero || step.row == Row::kSqrtRoot;
  const bool flatR = step.row == Row::kSinA || step.row == Row::kCosA || step.row == Row::kPowerA;
  const Extended b = B.near;
  auto through = [&](Extended slope, Extended e, bool flat) {
    const Extended moved = Through(slope, e);
    return flat ? std::min(moved, FlatBound(step.row, b, e)) : moved;
  };
  out.rounding = through(slopes.a, A.rounding, flatA) + through(slopes.b, B.rounding, false) +
                 through(slopes.r, R.rounding, flatR) + own;
  out.approximation = through(slopes.a, A.approximation, flatA) +
                      through(slopes.b, B.approximation, false) +
                      through(slopes.r, R.approximation, flatR);
}

void DigitCheck::EvaluatePut(size_t index) {
  const Trace::Step& step = steps_[index];
  const Shadow& A = Role(step.a);
  const Shadow& B = Role(step.b);
  const Shadow& R = Role(step.r);
  Shadow result;
  Quad x = 0;
  const char* failure = nullptr;
  const bool root = step.row == Row::kSqrtZero || step.row == Row::kSqrtRoot;
  // Below zero by more than its bound: no real root after all.
  if (root && A.number < 0 && -A.number > A.rounding + A.approximation) failure = kNegativeRootText;
  const Quad* corrected = corrections_ ? trace_.Correction(trace_.Values()[step.out]) : nullptr;
  if (fromPass_) {
    // The roots as the solver left them: what the pass worked out.
    x = trace_.Numbers()[step.out];
  } else if (corrected) {
    x = *corrected;
  } else if (root) {
    x = A.number > 0 ? quad::Sqrt(A.number) : Quad(0);
  } else if (rules::MayHaveSeveralAnswers(step.row)) {
    // The answer the pass chose, computed again.
    x = rules::Nearest<Quad>(step.row, A.number, B.number, R.number, Quad(step.number));
  } else {
    x = rules::Computed<Quad>(step.row, A.number, B.number, R.number);
  }
  if (!failure && !quad::IsFinite(x)) failure = kNoRealSolutionText;
  if (A.refused || B.refused || R.refused || failure) {
    // No real number here, or none for what it is computed from.
    result.refused = true;
    slots_[step.out] = result;
    if (judging_) Refuse(index, A.refused || B.refused || R.refused ? nullptr : failure);
    return;
  }
  // (The pass's own Double is as near as a slope needs, while the roots
  // are the solver's.)
  result.Set(x, fromPass_ ? step.number : static_cast<double>(x));
  slopes_[index] = RowSlopes(step.row, A.near, B.near, R.near, result.near);
  own_[index] = OwnUnits(step.row) * quad::kUnit * std::fabs(result.near);
  Bounds(step, slopes_[index], own_[index], result);
  // A correction is what the roles' numbers give to many more bits.
  if (corrected) result.rounding = quad::kUnit * std::fabs(result.near);
  slots_[step.out] = result;
  if (judging_) Judge(index, slots_[step.out]);
}

void DigitCheck::EvaluateTest(size_t index) {
  const Trace::Step& step = steps_[index];
  const Shadow& A = Role(step.a);
  const Shadow& B = Role(step.b);
  const Shadow& R = Role(step.r);
  Quad a = 0;
  Quad b = 0;
  rules::Compared<Quad>(step.row, A.number, B.number, R.number, a, b);
  const Quad d = a - b;
  differences_[index] = d;
  const auto da = static_cast<Extended>(a);
  slopes_[index] = TestSlopes(step.row, A.near, B.near, R.near, da);
  // A residual a solver solved is its business; a test of a number that
  // has none now finds nothing.
  contradicted_[index] = 0;
  if (A.refused || B.refused || R.refused || !judging_ || residualStep_[index]) return;
  own_[index] = quad::kUnit * (OwnUnits(rules::ForwardOf(step.row)) * std::fabs(da) +
                               (step.row == Row::kSqrtTest ? std::fabs(Extended(b)) : 0));
  Shadow bounds;
  Bounds(step, slopes_[index], own_[index], bounds);
  const Reach reach = ReachOfTest(index, slopes_[index]);
  const bool negativeRoot =
      step.row == Row::kSqrtTest && R.number < 0 && -R.number > R.rounding + R.approximation;
  // (Not a number, or not finite, disagrees, as in a search.)
  contradicted_[index] =
      negativeRoot || !quad::IsFinite(d) ||
      Judged(index, quad::Abs(d), set_.settings().constraintTolerance * reach.largest,
             std::min(bounds.rounding, reach.rounding),
             std::min(bounds.approximation, reach.approximation));
}

void DigitCheck::EvaluateGivenTest(size_t index) {
  const Trace::Step& step = steps_[index];
  const Shadow& R = Role(step.r);
  const Quad d = Quad(step.number) - R.number;
  differences_[index] = d;
  slopes_[index] = {0, 0, -1};
  contradicted_[index] = 0;
  if (R.refused || !judging_) return;
  const Reach reach = ReachOfTest(index, slopes_[index]);
  // The call's own value counts as given.
  const Extended largest = std::max<Extended>(reach.largest, std::fabs(step.number));
  contradicted_[index] = !quad::IsFinite(d) ||
                         Judged(index, quad::Abs(d), set_.settings().constraintTolerance * largest,
                                std::min(R.rounding, reach.rounding),
                                std::min(R.approximation, reach.approximation) + step.error);
}

bool DigitCheck::Judged(size_t index, Quad difference, Extended allowed, Extended rounding,
                        Extended approximation) {
  const auto d = static_cast<Extended>(difference);
  const Extended bound = rounding + approximation;
  if (!(d <= allowed + bound)) return true;
  // Within the tolerance or beyond it as rounding leaves it (or the size
  // it is relative to, through a slope that rounding made infinite): more
  // bits settle it (the estimates of integrals and derivatives stay as
  // they are).
  if ((!(d + bound <= allowed) || !(allowed < kInfinity)) && rounding > 0) {
    pendingTests_.push_back({index, approximation});
  }
  return false;
}

DigitCheck::Reach DigitCheck::Sweep(size_t from) {
  Reach reach;
  auto add = [this](int32_t slot, Extended adjoint) {
    if (slot >= 0) scratch_[slot] += adjoint;
  };
  auto note = [&reach](Extended adjoint, Extended number) {
    reach.largest = std::max(reach.largest, Through(adjoint, std::fabs(number)));
  };
  for (size_t j = from; j-- > 0;) {
    const Trace::Step& step = steps_[j];
    if (step.out < 0) continue;
    const Extended adjoint = scratch_[step.out];
    if (adjoint == 0) continue;
    scratch_[step.out] = 0;
    reach.rounding += Through(adjoint, own_[j]);
    if (step.kind == Trace::Kind::kGiven) {
      // An integral's or derivative's value counts as given.
      note(adjoint, step.number);
      reach.approximation += Through(adjoint, step.error);
      continue;
    }
    add(step.a, adjoint * slopes_[j].a);
    add(step.b, adjoint * slopes_[j].b);
    add(step.r, adjoint * slopes_[j].r);
  }
  for (size_t slot = 0; slot < scratch_.size(); ++slot) {
    const Extended adjoint = scratch_[slot];
    if (adjoint == 0) continue;
    const Shadow& given = slots_[slot];
    note(adjoint, given.near);
    reach.rounding += Through(adjoint, given.rounding);
    reach.approximation += Through(adjoint, given.approximation);
  }
  return reach;
}

DigitCheck::Reach DigitCheck::ReachOfValue(size_t index) {
  scratch_.assign(slots_.size(), 0);
  scratch_[steps_[index].out] = 1;
  return Sweep(index + 1);
}

DigitCheck::Reach DigitCheck::ReachOfTest(size_t index, const Slopes& slopes) {
  const Trace::Step& test = steps_[index];
  scratch_.assign(slots_.size(), 0);
  if (test.a >= 0) scratch_[test.a] += slopes.a;
  if (test.b >= 0) scratch_[test.b] += slopes.b;
  if (test.r >= 0) scratch_[test.r] += slopes.r;
  Reach reach = Sweep(index);
  reach.rounding += own_[index];
  return reach;
}

void DigitCheck::Judge(size_t index, Shadow& out) {
  const Quad x = out.number;
  // A node's result is no variable's: its digits show nowhere.
  if (!shown_[steps_[index].out]) return;
  Extended rounding = out.rounding;
  Extended approximation = out.approximation;
  const Extended magnitude = std::fabs(out.near);
  const bool decided = magnitude > rounding + approximation && rounding <= kDigitsKnown * magnitude;
  if (!decided) {
    const Reach reach = ReachOfValue(index);
    rounding = std::min(rounding, reach.rounding);
    approximation = std::min(approximation, reach.approximation);
    // 0 to the accuracy of an integral or derivative it is computed from
    // (whatever rounding left), or exactly.
    const bool zero = magnitude + rounding <= approximation && approximation < kInfinity;
    const bool known = magnitude > rounding + approximation && rounding <= kDigitsKnown * magnitude;
    if (zero) {
      decisions_.push_back({trace_.Values()[steps_[index].out], -1, 0.0, nullptr, false});
      return;
    }
    if (!known) {
      // Rounding leaves it open (0, or a number whose digits cancelled):
      // many more bits settle it.
      pending_.push_back({index, approximation});
      return;
    }
  }
  Show(index, static_cast<double>(x), x != 0);
}

void DigitCheck::Show(size_t index, double shown, bool nonzero) {
  const char* failure = nullptr;
  if (!std::isfinite(shown)) failure = kTooLargeText;
  else if (nonzero && !(std::fabs(shown) >= std::numeric_limits<double>::min()))
    failure = kTooSmallText;
  if (failure) {
    Refuse(index, failure);
    return;
  }
  decisions_.push_back({trace_.Values()[steps_[index].out], -1, shown, nullptr, false});
}

void DigitCheck::Refuse(size_t index, const char* message) {
  const Trace::Step& step = steps_[index];
  decisions_.push_back({trace_.Values()[step.out], step.node, 0.0, message, true});
}

void DigitCheck::WriteBack() {
  const std::vector<Value*>& values = trace_.Values();
  for (size_t k = 0; k < roots_.size(); ++k) {
    values[roots_[k]]->numberval = static_cast<double>(rootNumbers_[k]);
  }
  for (const Decision& decision : decisions_) {
    if (!decision.refuse) {
      decision.value->numberval = decision.number;
      continue;
    }
    decision.value->SetUndefined();
    if (decision.message && decision.node >= 0) {
      set_.nodes.operations[decision.node]->errorMessage = decision.message;
    }
  }
  // The lines of the tests, marked as the pass marks them.
  std::vector<uint8_t> marks(static_cast<size_t>(set_.nodes.nequations) + 1, 0);
  for (size_t j = 0; j < steps_.size(); ++j) {
    const Trace::Step& step = steps_[j];
    if (step.kind != Trace::Kind::kTest && step.kind != Trace::Kind::kGivenTest) continue;
    Operator& node = *set_.nodes.operations[step.node];
    if (!residualStep_[j]) node.overdetermined = contradicted_[j] != 0;
    const int32_t line = set_.nodes.oplineno[step.node];
    if (line < 1 || line > set_.nodes.nequations) continue;
    marks[line] = std::max<uint8_t>(marks[line], node.overdetermined ? 2 : 1);
  }
  for (int32_t line = 1; line <= set_.nodes.nequations; ++line) {
    if (!marks[line]) continue;
    std::string& text = set_.nodes.eqerrors[line - 1];
    if (marks[line] == 2) text = kLineOverdetermined;
    else if (static_cast<size_t>(line) <= set_.nodes.parseErrors.size())
      text = set_.nodes.parseErrors[line - 1];
    else text.clear();
  }
  set_.overDetermined = set_.IsOverdetermined();
}

void DigitCheck::Run(bool solved) {
  Start();
  corrections_ = !trace_.CorrectionsToMake().empty();
  fromPass_ = true;
  if (!roots_.empty()) Refine(solved);
  judging_ = true;
  decisions_.clear();
  pending_.clear();
  pendingTests_.clear();
  pendingDecisions_.clear();
  RefuseTinyRoots();
  Evaluate();
  Settle();
  WriteBack();
}

void DigitCheck::Settle() {
  if (pending_.empty() && pendingTests_.empty() && pendingDecisions_.empty()) return;
  // At every step, what is pending there (1 a number, 2 a test, with what
  // the estimates of integrals and derivatives leave of it).
  std::vector<uint8_t> open(steps_.size(), 0);
  std::vector<Extended> estimated(steps_.size(), 0);
  size_t last = 0;
  for (const Open& item : pending_) {
    open[item.index] = 1;
    estimated[item.index] = item.size;
    last = std::max(last, item.index);
  }
  for (const Open& item : pendingTests_) {
    open[item.index] = 2;
    estimated[item.index] = item.size;
    last = std::max(last, item.index);
  }
  for (const size_t index : pendingDecisions_) last = std::max(last, index);
  std::vector<BigFloat> big;
  std::vector<Extended> sizes;
  std::vector<uint8_t> none;
  SettleFrom(big, sizes, none);
  const BigFloat zero;
  auto role = [&](int32_t slot) -> const BigFloat& { return slot >= 0 ? big[slot] : zero; };
  auto size = [&](int32_t slot) { return slot >= 0 ? sizes[slot] : Extended(0); };
  auto missing = [&](int32_t slot) { return slot >= 0 && none[slot]; };
  // Far below what this many bits resolve of the size it was made from: 0.
  constexpr int kResolved = static_cast<int>(BigFloat::kBits) - 400;
  bool refused = false;
  for (size_t j = 0; j < steps_.size() && (j <= last || refused); ++j) {
    const Trace::Step& step = steps_[j];
    if (step.kind == Trace::Kind::kDecision) continue;
    const bool lacking = missing(step.a) || missing(step.b) || missing(step.r);
    if (j > last) {
      // After a number found to have no real value, what reads it has none.
      if (step.out >= 0 && lacking && !none[step.out]) Refuse(j, nullptr);
      if (step.out >= 0) none[step.out] = lacking;
      if (step.out < 0 && lacking) contradicted_[j] = 0;
      continue;
    }
    BigFloat x = Recompute(step, role(step.a), role(step.b), role(step.r));
    const bool lost = lacking || !IsFinite(x);
    const Extended made = step.out < 0 || step.kind == Trace::Kind::kGiven
                              ? std::fabs(AsExtended(x))
                              : rules::ComputedScale<Extended>(
                                    step.row, AsExtended(role(step.a)), AsExtended(role(step.b)),
                                    AsExtended(role(step.r)), size(step.a), size(step.b),
                                    size(step.r), AsExtended(x));
    if (!lost && made > 0 && x.Exponent() < std::ilogb(made) - kResolved) x = zero;
    if (step.out >= 0) {
      big[step.out] = x;
      sizes[step.out] = made;
      none[step.out] = lost;
      // What a Quad made otherwise of the Double a pass goes on from.
      if (!lost && !slots_[step.out].refused &&
          static_cast<double>(x) != static_cast<double>(slots_[step.out].number)) {
        trace_.CorrectionsToMake()[trace_.Values()[step.out]] = x.ToQuad();
      }
    }
    // The slopes there, for the sizes of the tests after it.
    if (!lost) SlopesAt(j, role(step.a), role(step.b), role(step.r), x);
    if (step.out < 0) {
      // (A test of a number found to have none finds nothing; one whose
      // difference is not finite disagrees, as in a search.)
      if (lacking) contradicted_[j] = 0;
      else if (open[j] == 2) contradicted_[j] = lost || Contradicts(j, x, estimated[j]);
    } else if (lost && (open[j] == 1 || !lacking)) {
      // No real number after all (the operand of a root below 0, of a
      // logarithm not above it), or none for what it is computed from.
      Refuse(j, lacking ? nullptr : NoRealValue(step.row));
      refused = true;
    } else if (lost) {
      Refuse(j, nullptr);
      refused = true;
    } else if (open[j] == 1 && estimated[j] > 0 && std::fabs(AsExtended(x)) <= estimated[j]) {
      // 0 to the accuracy of an integral or derivative it is computed from.
      Show(j, 0.0, false);
    } else if (open[j] == 1) {
      Show(j, static_cast<double>(x), x != zero);
    }
  }
}

void DigitCheck::SettleFrom(std::vector<BigFloat>& big, std::vector<Extended>& sizes,
                            std::vector<uint8_t>& none) {
  // The given numbers as typed, and the roots as refined, with the sizes
  // they are made from (rules::ComputedScale).
  const std::vector<Value*>& values = trace_.Values();
  big.clear();
  big.reserve(values.size());
  sizes.assign(values.size(), 0);
  none.assign(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& value = *values[i];
    big.push_back(value.typedText.empty() ? BigFloat(value.numberval) + BigFloat(value.typedRest)
                                          : BigFloat::FromText(value.typedText));
    none[i] = leaves_[i].refused;
  }
  for (size_t k = 0; k < roots_.size(); ++k) big[roots_[k]] = BigFloat(rootNumbers_[k]);
  for (size_t i = 0; i < values.size(); ++i) {
    sizes[i] = std::fabs(AsExtended(big[i]));
    slots_[i].Set(big[i].ToQuad(), static_cast<double>(big[i]));
  }
}

void DigitCheck::SlopesAt(size_t index, const BigFloat& A, const BigFloat& B, const BigFloat& R,
                          const BigFloat& x) {
  const Trace::Step& step = steps_[index];
  switch (step.kind) {
    case Trace::Kind::kPut:
      slopes_[index] =
          RowSlopes(step.row, AsExtended(A), AsExtended(B), AsExtended(R), AsExtended(x));
      break;
    case Trace::Kind::kTest: {
      BigFloat a;
      BigFloat b;
      rules::Compared<BigFloat>(step.row, A, B, R, a, b);
      slopes_[index] =
          TestSlopes(step.row, AsExtended(A), AsExtended(B), AsExtended(R), AsExtended(a));
      break;
    }
    default: break;
  }
  if (step.out >= 0) slots_[step.out].Set(x.ToQuad(), static_cast<double>(x));
}

bool DigitCheck::Contradicts(size_t index, const BigFloat& difference, Extended estimated) {
  const Trace::Step& step = steps_[index];
  Extended largest = ReachOfTest(index, slopes_[index]).largest;
  // An integral's or derivative's value counts as given.
  if (step.kind == Trace::Kind::kGivenTest)
    largest = std::max<Extended>(largest, std::fabs(step.number));
  const Extended d = AsExtended(Abs(difference));
  return d > set_.settings().constraintTolerance * largest + estimated;
}

BigFloat DigitCheck::Recompute(const Trace::Step& step, const BigFloat& A, const BigFloat& B,
                               const BigFloat& R) const {
  switch (step.kind) {
    case Trace::Kind::kGiven: return step.number;
    case Trace::Kind::kGivenTest: return BigFloat(step.number) - R;
    case Trace::Kind::kTest: {
      BigFloat a;
      BigFloat b;
      rules::Compared<BigFloat>(step.row, A, B, R, a, b);
      return a - b;
    }
    case Trace::Kind::kPut:
    case Trace::Kind::kDecision: break;
  }
  if (step.row == Row::kSqrtZero || step.row == Row::kSqrtRoot) {
    return A < 0 ? rules::math::NaN<BigFloat>() : Sqrt(A);
  }
  if (rules::MayHaveSeveralAnswers(step.row)) {
    return rules::Nearest<BigFloat>(step.row, A, B, R, BigFloat(step.number));
  }
  return rules::Computed<BigFloat>(step.row, A, B, R);
}

}  // namespace tamrix

#include "engine/propagation/DigitCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/EquationSet.h"
#include "engine/expressions/OperatorRules.h"
#include "engine/expressions/Rules.h"

namespace tamrix {

namespace {

using rules::Row;
using Slopes = DigitCheck::Slopes;
using Extended = DigitCheck::Extended;
constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();
// Newton steps that refine the solvers' roots: at most this many, until a
// step moves no root by more than this fraction of it.
constexpr int32_t kRefinements = 6;
constexpr double kRefined = 1e-30;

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

bool IsRoot(const Value& value) {
  return (value.hasGuess || value.hasRange) && value.type.Is(kNumberType) &&
         value.tag.Is(kOutputTag);
}

}  // namespace

DigitCheck::DigitCheck(EquationSet& set, const Trace& trace)
    : set_(set), trace_(trace), steps_(trace.Steps()) {}

const DigitCheck::Shadow& DigitCheck::Role(int32_t slot) const {
  return slot >= 0 ? slots_[slot] : none_;
}

void DigitCheck::Start() {
  const std::vector<Value*>& values = trace_.Values();
  leaves_.assign(values.size(), Shadow{});
  std::vector<uint8_t> written(values.size(), 0);
  for (const Trace::Step& step : steps_) {
    if (step.out >= 0) written[step.out] = 1;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& value = *values[i];
    Shadow& leaf = leaves_[i];
    leaf.number = Quad(value.numberval) + value.typedRest;
    if (!value.typedExact) {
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
    const Operator& node = *set_.operations[steps_[j].node];
    if (node.errorValue && !node.errorValue->claimedBy.empty()) {
      residuals_.push_back(j);
      residualStep_[j] = 1;
    }
  }
  shown_.assign(values.size(), 0);
  const int32_t count = set_.variables ? set_.variables->nvariables : 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = trace_.Find(set_.variables->variables[i]->value.get());
    if (slot >= 0) shown_[slot] = 1;
  }
  slopes_.assign(steps_.size(), Slopes{});
  own_.assign(steps_.size(), 0.0);
  differences_.assign(steps_.size(), 0);
  contradicted_.assign(steps_.size(), 0);
}

void DigitCheck::Evaluate() {
  slots_ = leaves_;
  for (size_t k = 0; k < roots_.size(); ++k) slots_[roots_[k]].number = rootNumbers_[k];
  for (size_t j = 0; j < steps_.size(); ++j) {
    switch (steps_[j].kind) {
      case Trace::Kind::kPut: EvaluatePut(j); break;
      case Trace::Kind::kTest: EvaluateTest(j); break;
      case Trace::Kind::kGiven: {
        Shadow& out = slots_[steps_[j].out];
        out = Shadow{};
        out.number = steps_[j].number;
        out.approximation = steps_[j].error;
        if (judging_) Judge(j, out);
        break;
      }
      case Trace::Kind::kGivenTest: EvaluateGivenTest(j); break;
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
  const auto b = static_cast<Extended>(B.number);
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
  if (step.row == Row::kSqrtZero || step.row == Row::kSqrtRoot) {
    // Below zero by more than its bound: no real root after all.
    if (A.number < 0 && -A.number > A.rounding + A.approximation) failure = kNegativeRootText;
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
  result.number = x;
  slopes_[index] =
      RowSlopes(step.row, static_cast<Extended>(A.number), static_cast<Extended>(B.number),
                static_cast<Extended>(R.number), static_cast<Extended>(x));
  own_[index] = OwnUnits(step.row) * quad::kUnit * std::fabs(static_cast<Extended>(x));
  Bounds(step, slopes_[index], own_[index], result);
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
  slopes_[index] = TestSlopes(step.row, static_cast<Extended>(A.number),
                              static_cast<Extended>(B.number), static_cast<Extended>(R.number), da);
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
  const Extended allowed = set_.constraintTolerance * reach.largest +
                           std::min(bounds.rounding, reach.rounding) +
                           std::min(bounds.approximation, reach.approximation);
  // (Not a number, or not finite, disagrees, as in a search.)
  contradicted_[index] = negativeRoot || !quad::IsFinite(d) || !(Extended(quad::Abs(d)) <= allowed);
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
  const Extended allowed = set_.constraintTolerance * largest +
                           std::min(R.rounding, reach.rounding) +
                           std::min(R.approximation, reach.approximation) + step.error;
  contradicted_[index] = !quad::IsFinite(d) || !(Extended(quad::Abs(d)) <= allowed);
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
    note(adjoint, static_cast<Extended>(given.number));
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
  Value& value = *trace_.Values()[steps_[index].out];
  const Quad x = out.number;
  const double shown = static_cast<double>(x);
  if (!shown_[steps_[index].out]) {
    // A node's result is no variable's: its digits show nowhere.
    value.numberval = shown;
    return;
  }
  Extended rounding = out.rounding;
  Extended approximation = out.approximation;
  const auto magnitude = static_cast<Extended>(quad::Abs(x));
  const bool decided = magnitude > rounding + approximation && rounding <= kDigitsKnown * magnitude;
  if (!decided) {
    const Reach reach = ReachOfValue(index);
    rounding = std::min(rounding, reach.rounding);
    approximation = std::min(approximation, reach.approximation);
  }
  const bool bounded = rounding + approximation < kInfinity;
  if (bounded && magnitude <= rounding + approximation) {
    // 0 to its bound.
    value.numberval = 0.0;
    return;
  }
  const char* failure = nullptr;
  if (!bounded || !(rounding <= kDigitsKnown * magnitude)) failure = kDigitsLost;
  else if (!std::isfinite(shown)) failure = kTooLargeText;
  else if (std::fabs(shown) < std::numeric_limits<double>::min()) failure = kTooSmallText;
  if (failure) {
    Refuse(index, failure);
    return;
  }
  value.numberval = shown;
}

void DigitCheck::Refuse(size_t index, const char* message) {
  const Trace::Step& step = steps_[index];
  trace_.Values()[step.out]->SetUndefined();
  if (message) set_.operations[step.node]->errorMessage = message;
}

bool DigitCheck::Jacobian() {
  const auto n = static_cast<int32_t>(roots_.size());
  const auto size = static_cast<size_t>(n);
  jacobian_.assign(size * size, 0.0);
  std::vector<int32_t> residualOf(steps_.size(), -1);
  for (size_t k = 0; k < residuals_.size(); ++k)
    residualOf[residuals_[k]] = static_cast<int32_t>(k);
  auto tangent = [this](int32_t slot) { return slot >= 0 ? scratch_[slot] : Extended(0); };
  for (size_t i = 0; i < size; ++i) {
    // How every number moves with root i.
    scratch_.assign(slots_.size(), 0);
    scratch_[roots_[i]] = 1;
    for (size_t j = 0; j < steps_.size(); ++j) {
      const Trace::Step& step = steps_[j];
      const Extended ta = tangent(step.a);
      const Extended tb = tangent(step.b);
      const Extended tr = tangent(step.r);
      Extended moved = 0;
      if (ta != 0 || tb != 0 || tr != 0) {
        moved = slopes_[j].a * ta + slopes_[j].b * tb + slopes_[j].r * tr;
      }
      if (step.out >= 0) {
        scratch_[step.out] = step.kind == Trace::Kind::kGiven ? 0 : moved;
      } else if (residualOf[j] >= 0) {
        jacobian_[i * size + static_cast<size_t>(residualOf[j])] = static_cast<double>(moved);
      }
    }
  }
  return factors_.FactorColumns(jacobian_.data(), n, [] { return false; }) ==
         LuFactorization::Outcome::kFactored;
}

void DigitCheck::Refine() {
  const size_t n = roots_.size();
  const std::vector<Quad> found = rootNumbers_;
  std::vector<double> step(n, 0.0);
  bool settled = false;
  for (int32_t iteration = 0; iteration < kRefinements && !settled; ++iteration) {
    Evaluate();
    if (!Jacobian()) break;
    for (size_t k = 0; k < n; ++k) step[k] = static_cast<double>(differences_[residuals_[k]]);
    factors_.Solve(step.data(), step.data());
    if (!std::all_of(step.begin(), step.end(), [](double c) { return std::isfinite(c); })) break;
    settled = true;
    for (size_t i = 0; i < n; ++i) {
      rootNumbers_[i] -= step[i];
      settled = settled && std::fabs(step[i]) <= kRefined * std::fabs(double(rootNumbers_[i]));
    }
  }
  // Roots Newton's steps do not settle (a multiple root, a singular
  // Jacobian) stay as the solver found them.
  if (!settled) rootNumbers_ = found;
}

void DigitCheck::WriteBack() {
  const std::vector<Value*>& values = trace_.Values();
  for (size_t k = 0; k < roots_.size(); ++k) {
    if (!leaves_[roots_[k]].refused) values[roots_[k]]->numberval = double(rootNumbers_[k]);
  }
  // The lines of the tests, marked as the pass marks them.
  std::vector<uint8_t> marks(static_cast<size_t>(set_.nequations) + 1, 0);
  for (size_t j = 0; j < steps_.size(); ++j) {
    const Trace::Step& step = steps_[j];
    if (step.out >= 0) continue;
    Operator& node = *set_.operations[step.node];
    if (!residualStep_[j]) node.overdetermined = contradicted_[j] != 0;
    const int32_t line = set_.oplineno[step.node];
    if (line < 1 || line > set_.nequations) continue;
    marks[line] = std::max<uint8_t>(marks[line], node.overdetermined ? 2 : 1);
  }
  for (int32_t line = 1; line <= set_.nequations; ++line) {
    if (!marks[line]) continue;
    std::string& text = set_.eqerrors[line - 1];
    if (marks[line] == 2) text = kLineOverdetermined;
    else if (static_cast<size_t>(line) <= set_.ParseErrors().size())
      text = set_.ParseErrors()[line - 1];
    else text.clear();
  }
  set_.overDetermined = set_.IsOverdetermined();
}

void DigitCheck::Run(bool solved) {
  Start();
  if (solved && !roots_.empty() && roots_.size() == residuals_.size()) Refine();
  // A root below the smallest normal Double holds fewer digits than shown:
  // the first line that reads it says so.
  for (size_t k = 0; k < roots_.size(); ++k) {
    const double number = static_cast<double>(rootNumbers_[k]);
    if (number == 0 || std::fabs(number) >= std::numeric_limits<double>::min()) continue;
    const int32_t slot = roots_[k];
    leaves_[slot].refused = true;
    trace_.Values()[slot]->SetUndefined();
    for (const Trace::Step& step : steps_) {
      if (step.a == slot || step.b == slot || step.r == slot) {
        set_.operations[step.node]->errorMessage = kTooSmallText;
        break;
      }
    }
  }
  judging_ = true;
  Evaluate();
  WriteBack();
}

}  // namespace tamrix

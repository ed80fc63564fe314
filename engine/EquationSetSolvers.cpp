// The iterative solvers of an equation set: Newton-Raphson over guessed
// variables (with retries that leave some of them to propagation), the
// matrix inversions it needs, and nested bisection over ranged variables.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>

#include <cminpack.h>

#include "engine/EquationSet.h"
#include "engine/Recording.h"
#include "engine/Rules.h"
#include "engine/ShortText.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

constexpr const char* kUserCancelled = "User Cancelled";
constexpr const char* kTooDeep = "Too deep";
constexpr const char* kNonNumeric = "Something went non-numeric";
constexpr const char* kInversionError = "Matrix inversion error";
constexpr const char* kNotConverged = "Solution did not converge";
constexpr const char* kNoSignChange = "No sign change in range";
constexpr const char* kGuessesWithoutValue = "Guessed variables left without a value";
// A residual within this many units of rounding of the size of the terms
// of its equation (and of what rounding of the unknowns moves it by) is as
// small as it can be.
constexpr double kRoundingUnits = 64.0;
// The units of rounding in a residual whose effect on the unknowns, through
// the Jacobian, must leave the digits shown as they are.
constexpr double kUncertaintyUnits = 4.0;
// A step no larger than this, relative to the point, changes none of the
// ten digits shown.
constexpr double kSettledStep = 1e-11;
// Steps along the chord that a settled bisection takes towards a root that
// holds to rounding.
constexpr int32_t kChordSteps = 3;
// While polishing, an earlier point's inverse serves a step that comes out
// at most this fraction of the step before it.
constexpr double kReuseContraction = 0.25;
// The most guessed unknowns the damped attempt takes on: its trust region
// factors a dense matrix of that order between two cancel checks (some
// tenths of a second at 500).
constexpr int32_t kDampedAttemptLimit = 500;
constexpr const char* kInnerSolverLabel = "inner solver";
constexpr const char* kBisectionLabel = "bisection solve - ";

// A residual reading that no propagation pass has written: a NaN with a
// payload of its own, which no arithmetic on the set's numbers produces.
constexpr uint64_t kUnwrittenBits = 0x7ff8'0000'dead'beefULL;
double Unwritten() { return std::bit_cast<double>(kUnwrittenBits); }
bool IsUnwritten(double reading) { return std::bit_cast<uint64_t>(reading) == kUnwrittenBits; }

}  // namespace

EquationSet::RecordingHolder::RecordingHolder() = default;
EquationSet::RecordingHolder::~RecordingHolder() = default;
EquationSet::RecordingHolder::RecordingHolder(const RecordingHolder&) {}

bool EquationSet::IsNumericValue(double x) const { return std::isfinite(x); }

void EquationSet::CollectErrorValues(const std::string& label, int32_t n,
                                     const std::vector<ValuePtr>& values,
                                     const std::vector<double>& numbers, int32_t& count,
                                     std::vector<ValuePtr>& residuals) {
  ResetTriggers();
  for (int32_t k = 0; k < n; ++k) {
    BackgroundTasks();
    values[k]->SetNumberInput(numbers[k]);
  }
  Solve(false);
  count = 0;
  std::vector<ValuePtr> found;
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    Operator& node = *operations[i];
    if (!node.overdetermined) continue;
    if (node.errorValue && !TextEquals(node.errorValue->claimedBy, label)) continue;
    auto residual = MakeShared<Value>();
    residual->claimedBy = label;
    node.errorValue = residual;
    found.push_back(std::move(residual));
    ++count;
  }
  if (count > 0) residuals = std::move(found);
}

namespace {

// The nodes whose rules add or subtract: their values are terms of one sum.
bool Adds(const Operator& node) {
  return TextEquals(node.operator_, "=") || TextEquals(node.operator_, "+") ||
         TextEquals(node.operator_, "-") || TextEquals(node.operator_, "u-");
}

// The node operand j of `node` stands for, looking through brackets and
// plus signs (which are not registered); nullptr for a leaf.
const Operator* Child(const Operator& node, int32_t j) {
  if (j >= static_cast<int32_t>(node.operands.size())) return nullptr;
  const Operand* operand = node.operands[j].get();
  while (operand && operand->kind.Is(kOperatorKind) && operand->operatorval &&
         (TextEquals(operand->operatorval->operator_, "u(") ||
          TextEquals(operand->operatorval->operator_, "u+")) &&
         !operand->operatorval->operands.empty()) {
    operand = operand->operatorval->operands[0].get();
  }
  return operand && operand->kind.Is(kOperatorKind) ? operand->operatorval.get() : nullptr;
}

void Largest(const Value* value, double& largest) {
  if (value && value->HasNumberValue(true) && std::isfinite(value->numberval)) {
    largest = std::max(largest, std::fabs(value->numberval));
  }
}

}  // namespace

double EquationSet::TermSize(int32_t index, double reading) const {
  // The terms of a residual: the two quantities its node compares, and when
  // the node is part of a sum (its result added to or subtracted from
  // others, up to the equal sign), every term of that sum, which the
  // compared quantities were worked out from. What a product or a function
  // is made of counts only through its result.
  const Operator& tested = *operations[index];
  double largest = 0.0;
  if (!Adds(tested)) {
    // It compares f(its operands) with its result: their difference is the
    // reading. (A square root compares its operand with the result's
    // square.)
    const int32_t slots = static_cast<int32_t>(tested.values.size());
    const Value* result =
        tested.noperands < slots ? tested.values[tested.noperands].get() : nullptr;
    if (result && result->HasNumberValue(true)) {
      const bool root = TextEquals(tested.operator_, "(") && !tested.operands.empty() &&
                        tested.operands[0] && TextEquals(tested.operands[0]->stringval, "sqrt");
      const double compared = root ? result->numberval * result->numberval : result->numberval;
      if (std::isfinite(compared) && std::isfinite(reading)) {
        largest = std::max(std::fabs(compared), std::fabs(compared + reading));
      }
    }
  }
  // The sum the node is part of: up through the nodes that add, then down
  // through all of them.
  int32_t first = index;
  int32_t last = index;
  while (first > 0 && oplineno[first - 1] == oplineno[index]) --first;
  while (last + 1 < noperations && oplineno[last + 1] == oplineno[index]) ++last;
  const Operator* top = &tested;
  for (bool climbed = true; climbed;) {
    climbed = false;
    for (int32_t i = first; i <= last && !climbed; ++i) {
      const Operator& parent = *operations[i];
      if (!Adds(parent)) continue;
      for (int32_t j = 0; j < parent.noperands; ++j) {
        if (Child(parent, j) == top) {
          top = &parent;
          climbed = true;
          break;
        }
      }
    }
  }
  if (!Adds(*top)) return largest;
  std::vector<const Operator*> open{top};
  while (!open.empty()) {
    const Operator& node = *open.back();
    open.pop_back();
    for (const ValuePtr& value : node.values) Largest(value.get(), largest);
    for (int32_t j = 0; j < node.noperands; ++j) {
      const Operator* child = Child(node, j);
      if (child && Adds(*child)) open.push_back(child);
    }
  }
  return largest;
}

std::vector<EquationSet::Parent> EquationSet::NodeParents() const {
  std::unordered_map<const Operator*, int32_t> index;
  index.reserve(static_cast<size_t>(noperations));
  for (int32_t i = 0; i < noperations; ++i) index.emplace(operations[i].get(), i);
  std::vector<Parent> parents(static_cast<size_t>(noperations));
  for (int32_t i = 0; i < noperations; ++i) {
    const Operator& node = *operations[i];
    for (int32_t j = 0; j < node.noperands; ++j) {
      const Operator* child = Child(node, j);
      if (!child) continue;
      const auto found = index.find(child);
      if (found != index.end()) parents[found->second] = {i, j};
    }
  }
  return parents;
}

double EquationSet::EquationResidual(int32_t index, double reading,
                                     const std::vector<Parent>& parents, double* terms) const {
  const Operator* node = operations[index].get();
  // (Where the residual is the node's own reading, so are its terms.)
  const double readingTerms = terms ? *terms : 0.0;
  if (node->IsEqualSign()) return reading;
  double forward = 0.0;
  double forwardTerms = 0.0;
  if (!node->ForwardValue(-1, 0.0, forward, &forwardTerms)) return reading;
  for (int32_t at = index; parents[at].node >= 0;) {
    const Parent parent = parents[at];
    const Operator& above = *operations[parent.node];
    if (above.IsEqualSign()) {
      // The other side, as the pass computed it forward.
      const int32_t other = parent.operand == 0 ? 1 : 0;
      if (other >= static_cast<int32_t>(above.values.size()) || !above.values[other] ||
          !above.values[other]->HasNumberValue(true))
        return reading;
      const double side = above.values[other]->numberval;
      if (terms) *terms = forwardTerms + above.values[other]->terms;
      return parent.operand == 0 ? forward - side : side - forward;
    }
    if (!above.ForwardValue(parent.operand, forward, forward, &forwardTerms)) break;
    at = parent.node;
  }
  if (terms) *terms = readingTerms;
  return reading;
}

double EquationSet::ApproximationAccuracy() const {
  double accuracy = 0.0;
  for (int32_t i = 0; i < noperations; ++i) {
    accuracy = std::max(accuracy, operations[i]->CallAccuracy(*this));
  }
  return accuracy;
}

int32_t EquationSet::GuessedWithNumbers() const {
  int32_t count = 0;
  for (const ValuePtr& value : guessedUnknowns_) {
    if (value->HasNumberValue(true)) ++count;
  }
  return count;
}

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

std::string EquationSet::IterativeSolve() {
  std::vector<ValuePtr> unknowns;
  const int32_t nvars = variables ? variables->nvariables : 0;
  for (int32_t i = 0; i < nvars; ++i) {
    BackgroundTasks();
    const ValuePtr& value = variables->variables[i]->value;
    if (value->hasGuess && value->tag.Is(kUndefinedTag)) unknowns.push_back(value);
  }
  const int32_t n = static_cast<int32_t>(unknowns.size());
  if (n == 0) {
    // Nothing to iterate on: the answer is that of a numeric propagation.
    ResetTriggers();
    return Solve(true);
  }
  // The walk reports its attempts: the first solve, then the retries.
  guessedUnknowns_ = unknowns;
  partial_ = {};
  failedLeftOut_.clear();
  attemptsMade_ = 0;
  // The first attempt, the retries, and the damped attempt.
  const long long retries = RetryAttempts(n, maxToRemove);
  const bool dampedToCome = dampedAttempt_ && n <= kDampedAttemptLimit;
  const long long others = dampedToCome ? 2 : 1;
  attemptsAllowed_ =
      retries < std::numeric_limits<long long>::max() - others ? retries + others : retries;
  ReportProgress(0, attemptsAllowed_);
  ranOutClosingIn_ = false;
  std::string result = Attempt(n, unknowns);
  // Why the attempt with every guess failed numerically, should nothing
  // else succeed (a mismatch of equations and guesses is no such failure:
  // what would determine the variables says more).
  Stopped why = Stopped::kNothingNoted;
  if (TextEquals(result, kNotConverged)) {
    why = ranOutClosingIn_ ? Stopped::kNotSettled : Stopped::kNotConverged;
  } else if (TextEquals(result, kNonNumeric) || TextEquals(result, kInversionError)) {
    why = Stopped::kNotConverged;
  }
  if (!TextEquals(result, kSolved)) result = TryWithRemoving(n, unknowns, maxToRemove);
  if (!TextEquals(result, kSolved) && !hasBeenCancelled && dampedToCome) {
    // Plain Newton overshoots from a poor start: one more attempt from the
    // guesses, damped by a trust region, before the set is given up.
    for (const ValuePtr& value : unknowns) value->SetUndefined();
    const std::string damped = InnerSolver(n, unknowns, true);
    ++attemptsMade_;
    ReportProgress(attemptsMade_, attemptsAllowed_);
    if (TextEquals(damped, kSolved) &&
        GuessedWithNumbers() == static_cast<int32_t>(guessedUnknowns_.size())) {
      result = kSolved;
    } else if (TextEquals(damped, kUserCancelled)) {
      result = kUserCancelled;
    }
  }
  if (!TextEquals(result, kSolved) && !hasBeenCancelled && why != Stopped::kNothingNoted) {
    for (const ValuePtr& value : unknowns) NoteStopped(value.get(), why);
  }
  if (!TextEquals(result, kSolved)) {
    // Leave no trial number behind as if the user had given it; but what an
    // attempt solved stays, as that attempt left it.
    for (const ValuePtr& value : unknowns) value->SetUndefined();
    ResetTriggers();
    const auto solved = static_cast<int32_t>(partial_.unknowns.size());
    for (int32_t i = 0; i < solved; ++i) partial_.unknowns[i]->SetNumberInput(partial_.point[i]);
    Solve(true);
    if (solved > 0) {
      for (int32_t i = 0; i < solved; ++i) {
        partial_.unknowns[i]->SetNumberValue(partial_.point[i]);
        partial_.unknowns[i]->tag = kOutputTag;
      }
      Solve(true);
    }
  }
  guessedUnknowns_.clear();
  partial_ = {};
  failedLeftOut_.clear();
  return result;
}

bool EquationSet::HoldsEverywhereAt(int32_t n, const std::vector<ValuePtr>& unknowns,
                                    const std::vector<double>& point) {
  if (newtonRecording_.recording) newtonRecording_.recording->Commit();
  ResetTriggers();
  for (int32_t i = 0; i < n; ++i) unknowns[i]->SetNumberInput(point[i]);
  Solve(true);
  return HoldsEverywhere();
}

bool EquationSet::HoldsEverywhere() const {
  for (int32_t i = 0; i < noperations; ++i) {
    BackgroundTasks();
    const Operator& node = *operations[i];
    if (!node.triggered || node.overdetermined || !node.errorMessage.empty() ||
        !node.HoldsToRounding(kRoundingUnits)) {
      return false;
    }
  }
  return true;
}

std::string EquationSet::Attempt(int32_t n, const std::vector<ValuePtr>& unknowns) {
  std::string result = InnerSolver(n, unknowns);
  ++attemptsMade_;
  ReportProgress(attemptsMade_, attemptsAllowed_);
  // Leaving variables out succeeds only when propagation then computes
  // them: a guessed variable without a value is not solved. The attempt
  // that gave the most of them values is kept, should none succeed.
  if (!TextEquals(result, kSolved)) return result;
  const int32_t determined = GuessedWithNumbers();
  if (determined == static_cast<int32_t>(guessedUnknowns_.size())) return result;
  if (determined > partial_.determined && n > 0) {
    partial_.determined = determined;
    partial_.unknowns = unknowns;
    partial_.point.clear();
    for (const ValuePtr& value : unknowns) partial_.point.push_back(value->numberval);
  }
  return kGuessesWithoutValue;
}

std::string EquationSet::InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                                     bool damped) {
  // The cancel query is asked before every pass and every Jacobian column.
  auto cancelled = [this] {
    if (UserCancelled()) hasBeenCancelled = true;
    return hasBeenCancelled;
  };
  if (cancelled()) return kUserCancelled;
  const auto size = static_cast<size_t>(n);
  NewtonArrays& arrays = newtonArrays_;
  std::vector<double>& x = arrays.x;
  x.resize(size);
  for (int32_t i = 0; i < n; ++i) x[i] = unknowns[i]->guess;

  int32_t count = 0;
  std::vector<ValuePtr> residuals;
  CollectErrorValues(kInnerSolverLabel, n, unknowns, x, count, residuals);
  if (count != n) {
    return Str(count) + " errors and " + Str(n) + " variables cannot be solved";
  }
  // The operators whose residuals these are (in operator order, as the
  // residuals are).
  std::vector<int32_t>& tested = arrays.tested;
  tested.clear();
  for (int32_t i = 0, k = 0; i < noperations && k < n; ++i) {
    if (operations[i]->errorValue == residuals[k]) {
      tested.push_back(i);
      ++k;
    }
  }

  // The passes are recorded and replayed where the replay gives what the
  // pass would (see Recording). Whatever way the solve ends, the set is
  // left as the last pass would have left it.
  if (!newtonRecording_.recording) newtonRecording_.recording = std::make_unique<Recording>();
  Recording& recording = *newtonRecording_.recording;
  recording.Clear();
  struct CommitOnExit {
    Recording& recording;
    ~CommitOnExit() { recording.Commit(); }
  } commitOnExit{recording};
  struct RecordingScope {
    Recording*& active;
    RecordingScope(Recording*& slot, Recording& recording) : active(slot) { active = &recording; }
    ~RecordingScope() { active = nullptr; }
  };

  // Gives the unknowns `point`, with coordinate `shifted` moved by h, and
  // runs a numeric pass. A residual that the pass could not evaluate reads
  // as the unwritten mark (not a number). False when the user cancelled.
  auto evaluate = [&](const std::vector<double>& point, int32_t shifted, double h) {
    BackgroundTasks();
    if (cancelled()) return false;
    if (replayNewtonPasses_ && recording.Replay(point, shifted, h)) {
      ++replayedPasses_;
    } else {
      recording.Commit();
      ResetTriggers();
      for (int32_t i = 0; i < n; ++i) {
        unknowns[i]->SetNumberInput(i == shifted ? point[i] + h : point[i]);
      }
      for (int32_t k = 0; k < n; ++k) residuals[k]->numberval = Unwritten();
      if (replayNewtonPasses_) {
        recording.Begin(*this, unknowns, residuals);
        RecordingScope scope(recording_, recording);
        Solve(true);
        recording.End();
      } else {
        Solve(true);
      }
    }
    if (newtonReadings_) {
      for (int32_t k = 0; k < n; ++k) newtonReadings_->push_back(residuals[k]->numberval);
    }
    // The equations' own residuals are read off the set's values.
    if (damped) recording.Commit();
    return true;
  };
  // Residual k of the last pass: where propagation met, or in the damped
  // attempt the equation's own (see EquationResidual). The damped attempt
  // works on the latter: the former can be the same equation divided by an
  // unknown (which loses a far start's way to the root), or measured on
  // another branch of an inverse with several answers than the root lies
  // on (which leaves it short of zero there).
  std::vector<Parent> parents;
  std::vector<int32_t> judged(tested.begin(), tested.end());
  if (damped) {
    parents = NodeParents();
    for (int32_t k = 0; k < n; ++k) {
      int32_t at = tested[k];
      while (parents[at].node >= 0) at = parents[at].node;
      if (operations[at]->IsEqualSign()) judged[k] = at;
    }
  }
  auto residualOf = [&](int32_t k) {
    const double reading = residuals[k]->numberval;
    if (!damped || IsUnwritten(reading)) return reading;
    return EquationResidual(tested[k], reading, parents);
  };
  // The residuals of the last pass and the sum of their squares; false when
  // one of them could not be evaluated.
  auto read = [&](std::vector<double>& readings, double& sum) {
    sum = 0.0;
    for (int32_t k = 0; k < n; ++k) {
      readings[k] = residualOf(k);
      if (IsUnwritten(readings[k])) return false;
      sum += readings[k] * readings[k];
    }
    return true;
  };
  // The forward-difference step of a coordinate; never 0.
  // After the damped search, whose end is already close to a root, the
  // fraction is the square root of the machine precision (as the search's
  // own differences): a coarser one can swamp the Jacobian's smaller
  // entries and lead the iteration away again.
  const double fraction =
      damped ? std::sqrt(std::numeric_limits<double>::epsilon()) : derivativeFraction;
  auto step = [&](double coordinate) {
    const double h = fraction * coordinate;
    return h != 0 ? h : fraction;
  };

  std::vector<double>& f = arrays.f;
  std::vector<double>& next = arrays.next;
  // The Jacobian by columns: J(k, j) at jacobian[j n + k], each column
  // written as the pass for it gives it.
  std::vector<double>& jacobian = arrays.jacobian;
  Matrix& inverse = arrays.inverse;
  f.assign(size, 0.0);
  next.assign(size, 0.0);
  // (Every entry is written before it is read: each build writes every column.)
  jacobian.resize(size * size);
  inverse.resize(luNewtonSteps_ ? 0 : size);
  for (size_t k = 0; k < size; ++k) {
    if (!luNewtonSteps_) inverse[k].assign(size, 0.0);
  }
  // The Jacobian at x, whose residuals are f, by forward differences, and
  // its factors (or its inverse): nullptr, or why there are none.
  LuFactorization& factors = arrays.factors;
  auto invertJacobian = [&]() -> const char* {
    ++jacobiansBuilt_;
    for (int32_t j = 0; j < n; ++j) {
      const double h = step(x[j]);
      if (!evaluate(x, j, h)) return kUserCancelled;
      double* column = jacobian.data() + static_cast<size_t>(j) * size;
      // (A residual the shift leaves as it was, as most of a sparse
      // Jacobian's are, needs no division.)
      for (int32_t k = 0; k < n; ++k) {
        const double change = residualOf(k) - f[k];
        column[k] = change == 0 ? 0.0 : change / h;
      }
    }
    if (luNewtonSteps_) {
      switch (
          factors.FactorColumns(jacobian.data(), n, [this] { return CancelledBetweenPivots(); })) {
        case LuFactorization::Outcome::kFactored: return nullptr;
        case LuFactorization::Outcome::kCancelled: return kUserCancelled;
        case LuFactorization::Outcome::kSingular: return kInversionError;
      }
    }
    for (int32_t k = 0; k < n; ++k) {
      for (int32_t j = 0; j < n; ++j) inverse[k][j] = jacobian[static_cast<size_t>(j) * size + k];
    }
    if (OtherMatrixInverter(inverse, n) < 0)
      return hasBeenCancelled ? kUserCancelled : kInversionError;
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        if (!IsNumericValue(inverse[i][j])) return kInversionError;
      }
    }
    return nullptr;
  };
  // The Newton step at x by the factors (or the inverse) in hand: the
  // change to subtract, into `next`.
  auto stepFrom = [&]() {
    if (luNewtonSteps_) {
      factors.Solve(f.data(), next.data());
      return;
    }
    for (int32_t i = 0; i < n; ++i) {
      double change = 0.0;
      for (int32_t j = 0; j < n; ++j) change += inverse[i][j] * f[j];
      next[i] = change;
    }
  };
  auto numeric = [this](const std::vector<double>& point) {
    return std::all_of(point.begin(), point.end(), [this](double c) { return IsNumericValue(c); });
  };

  // The sum of squares below the tolerance only admits a point: Newton goes
  // on from it while its steps still shrink and the sum still falls, and the
  // point where it cannot go on is solved only when every residual there is
  // as small as rounding (or the accuracy of an integral or derivative in
  // the set) allows. A simple root thus gets every digit shown; a point
  // merely inside the tolerance, far from a root, does not pass.
  const double roundingLevel =
      std::max(kRoundingUnits * std::numeric_limits<double>::epsilon(), ApproximationAccuracy());
  // What one unit of rounding in the unknowns moves each residual by, from
  // the Jacobian in hand: sum over j of |J(k, j) x(j)|.
  auto sensitivity = [&](const std::vector<double>& point, std::vector<double>& out) {
    std::fill(out.begin(), out.begin() + n, 0.0);
    for (int32_t j = 0; j < n; ++j) {
      const double* column = jacobian.data() + static_cast<size_t>(j) * size;
      for (int32_t k = 0; k < n; ++k) {
        const double term = std::fabs(column[k] * point[j]);
        if (std::isfinite(term)) out[k] += term;
      }
    }
  };
  std::vector<double>& moved = arrays.moved;
  std::vector<double>& kept = arrays.kept;
  std::vector<double>& keptF = arrays.keptF;
  std::vector<double>& keptMoved = arrays.keptMoved;
  moved.assign(size, 0.0);
  kept.assign(size, 0.0);
  keptF.assign(size, 0.0);
  keptMoved.assign(size, 0.0);
  auto norm = [](const std::vector<double>& v) {
    double largest = 0.0;
    for (const double c : v) largest = std::max(largest, std::fabs(c));
    return largest;
  };
  std::vector<double> levels(size);
  std::vector<double> uncertainty(size);
  // Whether the point, whose residuals f and sensitivities are given, is
  // solved: a pass there leaves every residual within its rounding level
  // and contradicts no equation. The set is left as that pass leaves it.
  // `settled`: the Newton step from the point, by an accurate Jacobian,
  // was too small to change a digit shown, which stands for the residuals'
  // test (see where the damped attempt lands on a point it cannot evaluate).
  auto solvedAt = [&](const std::vector<double>& point, const std::vector<double>& readings,
                      const std::vector<double>& sensitivities, bool& cancelledThere,
                      bool settled = false) {
    cancelledThere = !evaluate(point, -1, 0.0);
    if (cancelledThere) return false;
    recording.Commit();
    for (int32_t k = 0; k < n; ++k) {
      // (In the damped attempt the equation's own residual says all: its
      // sides are computed forward, where an inverse with several answers
      // cannot have taken another branch than the root's.)
      const Operator& node = *operations[tested[k]];
      if (node.overdetermined && !damped) return false;
      levels[k] = roundingLevel * (TermSize(judged[k], readings[k]) + sensitivities[k]);
      if (!settled && !(std::fabs(readings[k]) <= levels[k])) return false;
    }
    // After the damped search, which ends wherever the sum of squares is
    // smallest, a point whose residuals are merely as small as rounding is
    // not enough: near a multiple root that holds far from it. What a few
    // units of rounding in the residuals leave of the unknowns, through the
    // Jacobian in hand, must change no digit shown.
    if (damped) {
      // (A Jacobian too singular to factor says the same.)
      if (!luNewtonSteps_ || factors.Order() != n) return false;
      for (int32_t k = 0; k < n; ++k) levels[k] *= kUncertaintyUnits / kRoundingUnits;
      factors.Solve(levels.data(), uncertainty.data());
      const double largest = norm(point);
      for (int32_t i = 0; i < n; ++i) {
        if (!(std::fabs(uncertainty[i]) <= kSettledStep * largest)) return false;
      }
    }
    return true;
  };

  if (damped && !DampedSearch(n, x, evaluate, residualOf)) return kUserCancelled;

  int32_t iteration = 0;
  bool polishing = false;
  // The last point measured before x, with its residuals, sensitivities and
  // sum, and the size of the step from it to x (and of the step into it).
  bool haveKept = false;
  double keptSum = 0.0;
  double keptStep = std::numeric_limits<double>::infinity();
  double keptStepInto = std::numeric_limits<double>::infinity();
  // While polishing, steps reuse the inverse in hand (made at an earlier
  // point: each such step costs one pass); a step is taken with a Jacobian
  // of its own point before Newton is said not to go on.
  bool haveInverse = false;
  bool reused = false;  // x was reached by a step with an earlier point's inverse
  bool cancelledThere = false;
  // Ends the solve at `point`, which a pass has just measured: the unknowns
  // become computed values there.
  // A coordinate that is negligible beside the scale of the problem (the
  // guesses and the point), where the equations hold as well with it at 0,
  // is 0: Newton closing in on a root at 0 gets ever closer without
  // reaching it (1e-170 beside values of order 1 has no digit right).
  std::vector<double> snapped(size);
  // Whether `point` has a coordinate negligible beside the problem's scale
  // (into `snapped`, with those coordinates 0), and the equations hold at
  // that point; the set is left as its pass leaves it when one was made.
  auto holdsAtZero = [&](const std::vector<double>& point, bool& tried) {
    double scale = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      scale = std::max({scale, std::fabs(point[i]), std::fabs(unknowns[i]->guess)});
    }
    tried = false;
    for (int32_t i = 0; i < n; ++i) {
      snapped[i] = point[i];
      if (point[i] != 0 && std::fabs(point[i]) <= kSettledStep * scale) {
        snapped[i] = 0.0;
        tried = true;
      }
    }
    return tried && HoldsEverywhereAt(n, unknowns, snapped);
  };
  // Ends the solve at `point` (or the zeros of `snapped`), which a pass has
  // just measured: the unknowns become computed values there.
  auto finishWith = [&](const std::vector<double>& point) {
    recording.Commit();
    for (int32_t i = 0; i < n; ++i) {
      unknowns[i]->SetNumberValue(point[i]);
      unknowns[i]->tag = kOutputTag;
    }
    Solve(true);
    return std::string(kSolved);
  };
  auto finishAt = [&](const std::vector<double>& point) {
    bool tried = false;
    if (holdsAtZero(point, tried)) return finishWith(snapped);
    if (tried) {
      // Back to the pass at the point itself.
      ResetTriggers();
      for (int32_t i = 0; i < n; ++i) unknowns[i]->SetNumberInput(point[i]);
      Solve(true);
    }
    return finishWith(point);
  };
  while (true) {
    if (++iteration > maxIterations) {
      ranOutClosingIn_ = polishing;
      // Out of iterations while still moving: the last point measured is
      // solved only when its step was too small to change a digit shown.
      if (!haveKept) return kNotConverged;
      const bool settled = keptStep <= kSettledStep * norm(kept);
      if (settled && solvedAt(kept, keptF, keptMoved, cancelledThere)) return finishAt(kept);
      if (cancelledThere) return kUserCancelled;
      // Closing in on a root at 0 (a double one approaches it only by
      // halves) that the equations hold at exactly.
      bool tried = false;
      if (polishing && holdsAtZero(kept, tried)) return finishWith(snapped);
      return kNotConverged;
    }
    if (!numeric(x)) return kNonNumeric;
    if (!evaluate(x, -1, 0.0)) return kUserCancelled;
    double sum = 0.0;
    if (!read(f, sum)) {
      // Where the equations meet can move at an exact root (at 0, a
      // product with a factor 0 determines nothing), and the residuals are
      // not read there: a pass that completes every equation, each to
      // rounding, says all the same that the point is solved.
      if (HoldsEverywhereAt(n, unknowns, x)) return finishAt(x);
      // The equations cannot be evaluated at this point (a value on the way
      // to a residual divides by zero there, say). After the damped search
      // a step from a point already admitted can land on such a point at
      // the root itself (an exact root can make a divisor on the way
      // zero): Newton cannot go on, and the point before is judged.
      if (damped && polishing && haveKept) {
        const bool settled = keptStep <= kSettledStep * norm(kept);
        if (solvedAt(kept, keptF, keptMoved, cancelledThere, settled)) return finishAt(kept);
        if (cancelledThere) return kUserCancelled;
      }
      // Otherwise, step off it.
      for (int32_t i = 0; i < n; ++i) x[i] += step(x[i]);
      haveKept = false;
      polishing = false;
      haveInverse = false;
      continue;
    }
    // Every residual exactly zero (not merely a sum too small to tell): the
    // point is solved unless an equation is contradicted there (a test that
    // fails whatever its residual says, as a negative square root does),
    // and then Newton has nowhere to go from it.
    if (std::all_of(f.begin(), f.end(), [](double reading) { return reading == 0; })) {
      recording.Commit();
      const bool contradicted = std::any_of(tested.begin(), tested.end(), [&](int32_t node) {
        return operations[node]->overdetermined;
      });
      if (contradicted) return kNotConverged;
      if (!damped) return finishAt(x);
      // Residuals can cancel to exactly 0 near a multiple root too: after
      // the damped search the point is judged as any other.
      if (const char* failed = invertJacobian()) return failed;
      sensitivity(x, moved);
      if (solvedAt(x, f, moved, cancelledThere)) return finishAt(x);
      return cancelledThere ? kUserCancelled : kNotConverged;
    }
    double stepInto = haveKept ? keptStep : std::numeric_limits<double>::infinity();
    bool fresh = !polishing || !haveInverse;
    if (polishing && !(sum < keptSum)) {
      if (reused) {
        // Back to the point before, for a step with its own Jacobian.
        x = kept;
        f = keptF;
        sum = keptSum;
        stepInto = keptStepInto;
        if (!evaluate(x, -1, 0.0)) return kUserCancelled;
        fresh = true;
      } else {
        // The step made things no better: Newton cannot go on from the
        // point before it. Unless that point is solved, solve on from here.
        if (solvedAt(kept, keptF, keptMoved, cancelledThere)) return finishAt(kept);
        if (cancelledThere) return kUserCancelled;
        polishing = false;
        fresh = true;
        if (!evaluate(x, -1, 0.0)) return kUserCancelled;
      }
    }
    double stepSize = 0.0;
    bool stuck = false;
    while (true) {
      if (fresh) {
        if (const char* failed = invertJacobian()) {
          haveInverse = false;
          if (failed == kUserCancelled || !polishing) return failed;
          // No step from here (a singular Jacobian): the point is judged as
          // it stands.
          sensitivity(x, moved);
          if (solvedAt(x, f, moved, cancelledThere)) return finishAt(x);
          return cancelledThere ? kUserCancelled : failed;
        }
        haveInverse = true;
        sensitivity(x, moved);
      }
      stepFrom();
      stepSize = norm(next);
      stuck = true;
      for (int32_t i = 0; i < n; ++i) stuck = stuck && x[i] - next[i] == x[i];
      if (fresh || !polishing) break;
      if (stuck) {
        // Too small to move x: done if x is solved, else a step of its own
        // says more.
        if (solvedAt(x, f, moved, cancelledThere)) return finishAt(x);
        if (cancelledThere) return kUserCancelled;
      } else if (stepSize < kReuseContraction * stepInto) {
        break;
      }
      // A step with an earlier inverse that does not shrink well is taken
      // again with this point's own Jacobian.
      fresh = true;
    }
    if (stuck || (polishing && !(stepSize < stepInto))) {
      // A step too small to move x, or no smaller than the one before: x is
      // as close as Newton gets.
      if (solvedAt(x, f, moved, cancelledThere)) return finishAt(x);
      if (cancelledThere) return kUserCancelled;
      if (stuck) return kNotConverged;
      polishing = false;
    }
    if (sum < IterationTolerance) polishing = true;
    kept = x;
    keptF = f;
    keptMoved = moved;
    keptSum = sum;
    keptStep = stepSize;
    keptStepInto = stepInto;
    haveKept = true;
    reused = !fresh;
    for (int32_t i = 0; i < n; ++i) {
      // A coordinate smaller than the smallest normal number carries fewer
      // digits than are shown: Newton closing in on a root at 0 lands on it.
      x[i] -= next[i];
      if (std::fabs(x[i]) < std::numeric_limits<double>::min()) x[i] = 0.0;
    }
  }
}

namespace {

// What a residual that cannot be evaluated reads as in the damped search: a
// sum of squares far above any the equations give, which its trust region
// retreats from.
constexpr double kUnevaluable = 1e100;

// The residuals and Jacobian the hybrid method asks for, by a callback of
// the solver's.
struct DampedProblem {
  std::function<int(const double* point, double* f, double* jacobian, int stride, int flag)> call;
};

int DampedCallback(void* problem, int, const double* point, double* f, double* jacobian, int stride,
                   int flag) {
  return static_cast<DampedProblem*>(problem)->call(point, f, jacobian, stride, flag);
}

}  // namespace

bool EquationSet::DampedSearch(
    int32_t n, std::vector<double>& x,
    const std::function<bool(const std::vector<double>&, int32_t, double)>& evaluate,
    const std::function<double(int32_t)>& reading) {
  const auto size = static_cast<size_t>(n);
  std::vector<double> trial(size);
  std::vector<double> column(size);
  auto readInto = [&](double* out) {
    for (int32_t k = 0; k < n; ++k) {
      const double r = reading(k);
      out[k] = std::isfinite(r) ? r : kUnevaluable;
    }
  };
  DampedProblem problem;
  problem.call = [&](const double* point, double* f, double* jacobian, int stride, int flag) {
    std::copy(point, point + n, trial.begin());
    if (flag == 1) {
      if (!evaluate(trial, -1, 0.0)) return -1;
      readInto(f);
      return 0;
    }
    ++jacobiansBuilt_;
    // Forward differences with MINPACK's step, the square root of the
    // machine precision relative to the coordinate: the search's model
    // needs a Jacobian as exact as differences give.
    for (int32_t j = 0; j < n; ++j) {
      const double root = std::sqrt(std::numeric_limits<double>::epsilon());
      double h = root * std::fabs(trial[j]);
      if (h == 0) h = root;
      if (!evaluate(trial, j, h)) return -1;
      readInto(column.data());
      // (Where a residual cannot be evaluated, its slope is taken as 0.)
      for (int32_t k = 0; k < n; ++k) {
        const bool unevaluable = column[k] == kUnevaluable || f[k] == kUnevaluable;
        const double entry = unevaluable ? 0.0 : (column[k] - f[k]) / h;
        jacobian[k + static_cast<size_t>(j) * stride] = std::isfinite(entry) ? entry : 0.0;
      }
    }
    return 0;
  };
  std::vector<double> f(size), jacobian(size * size), diag(size, 1.0), r(size * (size + 1) / 2),
      qtf(size), w1(size), w2(size), w3(size), w4(size);
  int evaluations = 0;
  int jacobians = 0;
  // The settings of MINPACK's own driver (hybrj1): the unknowns unscaled,
  // a first trust region of 100 times the start's size, at most 100 (n + 1)
  // evaluations; it stops once a step changes the point by less than the
  // square root of the machine precision, and Newton takes over.
  const int info =
      hybrj(DampedCallback, &problem, n, x.data(), f.data(), jacobian.data(), n,
            std::sqrt(std::numeric_limits<double>::epsilon()), 100 * (n + 1), diag.data(), 2, 100.0,
            0, &evaluations, &jacobians, r.data(), static_cast<int>(r.size()), qtf.data(),
            w1.data(), w2.data(), w3.data(), w4.data());
  return info >= 0 && !hasBeenCancelled;
}

std::string EquationSet::TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                                         int32_t depth) {
  if (hasBeenCancelled) return kUserCancelled;
  if (depth < 1 || n < 1) return kTooDeep;
  std::vector<ValuePtr> shorter(static_cast<size_t>(n - 1));
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t p = 0; p < n; ++p) {
      BackgroundTasks();
      if (hasBeenCancelled) return kUserCancelled;
      for (int32_t i = 0, k = 0; i < n; ++i) {
        if (i != p) shorter[k++] = unknowns[i];
      }
      for (const ValuePtr& value : unknowns) value->SetUndefined();
      std::string result;
      if (pass == 0) {
        // The guesses this attempt leaves out.
        std::vector<int32_t> leftOut;
        for (size_t g = 0, k = 0; g < guessedUnknowns_.size(); ++g) {
          if (k < shorter.size() && shorter[k] == guessedUnknowns_[g]) ++k;
          else leftOut.push_back(static_cast<int32_t>(g));
        }
        if (skipFailedRetries_ && failedLeftOut_.count(leftOut) > 0) {
          ++attemptsMade_;
          ReportProgress(attemptsMade_, attemptsAllowed_);
          continue;
        }
        result = Attempt(n - 1, shorter);
        if (!TextEquals(result, kSolved) && !hasBeenCancelled) failedLeftOut_.insert(leftOut);
      } else {
        result = TryWithRemoving(n - 1, shorter, depth - 1);
      }
      if (TextEquals(result, kSolved)) return kSolved;
    }
  }
  return hasBeenCancelled ? kUserCancelled : "";
}

std::string EquationSet::SolveWithGuesses() {
  const std::string result = Solve(true);
  if (hasBeenCancelled || !variables) return result;
  bool open = false;
  for (int32_t i = 0; i < variables->nvariables && !open; ++i) {
    const Value& value = *variables->variables[i]->value;
    open = value.hasGuess && value.tag.Is(kUndefinedTag);
  }
  if (!open) return result;
  // (The walk's attempts are steps of one trial, not of the search.)
  QuietProgress quiet;
  return IterativeSolve();
}

int32_t EquationSet::BisectionResidual(const std::string& label, const ValuePtr& v, double mid) {
  // The nodes a structural pass with `v` (and the values in `also`) given
  // finds overdetermined, which no other level has claimed; and the
  // guessed values it leaves undetermined.
  std::vector<Value*> open;
  auto overdetermined = [&](const std::vector<Value*>& also) {
    ResetTriggers();
    v->SetNumberInput(mid);
    for (Value* value : also) value->SetNumberInput(value->guess);
    Solve(false);
    std::vector<int32_t> found;
    for (int32_t i = 0; i < noperations; ++i) {
      const Operator& node = *operations[i];
      if (node.overdetermined &&
          (!node.errorValue || TextEquals(node.errorValue->claimedBy, label)))
        found.push_back(i);
    }
    if (also.empty()) {
      for (int32_t i = 0; i < variables->nvariables; ++i) {
        Value& value = *variables->variables[i]->value;
        if (value.hasGuess && value.tag.Is(kUndefinedTag)) open.push_back(&value);
      }
    }
    for (Value* value : also) value->SetUndefined();
    return found;
  };
  int32_t chosen = -1;
  const std::vector<int32_t> alone = overdetermined({});
  if (alone.size() == 1) {
    chosen = alone[0];
  } else if (alone.empty() && !open.empty()) {
    // No equation holds the variable alone. With the guessed variables that
    // Newton's method solves in each trial given too, one equation more
    // than there are of them closes: the first that names the variable is
    // this level's, the others Newton's.
    const std::vector<Value*> guessed = open;
    const std::vector<int32_t> closing = overdetermined(guessed);
    if (closing.size() == guessed.size() + 1) {
      for (const int32_t i : closing) {
        const int32_t line = oplineno[i];
        for (int32_t k = 0; k < noperations && chosen < 0; ++k) {
          if (oplineno[k] != line) continue;
          const auto& held = operations[k]->values;
          if (std::find(held.begin(), held.end(), v) != held.end()) chosen = i;
        }
        if (chosen >= 0) break;
      }
    }
  }
  ResetTriggers();
  if (chosen < 0) return -1;
  auto residual = MakeShared<Value>();
  residual->claimedBy = label;
  operations[chosen]->errorValue = std::move(residual);
  return chosen;
}

std::string EquationSet::BisectionSolve(int32_t start) {
  const int32_t nvars = variables ? variables->nvariables : 0;
  int32_t index = std::max<int32_t>(start, 0);
  for (; index < nvars; ++index) {
    const Value& value = *variables->variables[index]->value;
    if (value.hasRange && value.tag.Is(kUndefinedTag)) break;
    BackgroundTasks();
  }
  if (index >= nvars) return SolveWithGuesses();

  const VariablePtr variable = variables->variables[index];
  const ValuePtr v = variable->value;
  const double low = std::min(v->guess, v->guess2);
  const double high = std::max(v->guess, v->guess2);

  // A failed level leaves its variable undefined (its range kept) and the
  // set propagated without it.
  auto fail = [&](const char* text) -> std::string {
    if (TextEquals(text, kNoSignChange)) NoteStopped(v.get(), Stopped::kNoSignChange);
    if (TextEquals(text, kNotConverged)) NoteStopped(v.get(), Stopped::kBisectionLimit);
    v->SetUndefined();
    ResetTriggers();
    SolveWithGuesses();
    return text;
  };

  const int32_t tested = BisectionResidual(kBisectionLabel + variable->name, v, (low + high) * 0.5);
  if (tested < 0) return fail(kNoSignChange);
  const ValuePtr residual = operations[tested]->errorValue;

  // Bisection reads the residual where propagation met (that of `tested`)
  // or, where that gives no sign change over the range (it can be the
  // equation divided by the variable), the equation's own: its left side
  // minus its right side, computed forward.
  bool own = false;
  std::vector<Parent> parents;
  // The size of the terms of the last reading: a reading within their
  // rounding is zero (and the test that made it agrees).
  double terms = 0.0;
  // One trial: the variable at x, the later levels searched for it; the
  // reading, or the unwritten mark.
  auto trial = [&](double x) {
    if (UserCancelled()) hasBeenCancelled = true;
    if (hasBeenCancelled) return Unwritten();
    ResetTriggers();
    v->SetNumberInput(x);
    residual->numberval = Unwritten();
    BisectionSolve(index + 1);
    double reading = residual->numberval;
    terms = residual->terms;
    if (IsUnwritten(reading)) {
      // Where the equations meet can move at an exact root (at 0 a factor
      // 0 determines nothing): a pass that completes every equation, each
      // to rounding, found one all the same.
      if (HoldsEverywhere()) {
        terms = 0.0;
        return 0.0;
      }
      return reading;
    }
    if (own) reading = EquationResidual(tested, reading, parents, &terms);
    return reading;
  };
  auto zero = [&](double reading) {
    return std::isfinite(terms) && std::fabs(reading) <= rules::Noise(terms);
  };
  auto succeed = [&](double x) -> std::string {
    v->SetNumberOutput(x);
    return kSolved;
  };
  auto broken = [&](double reading) {
    return hasBeenCancelled || IsUnwritten(reading) || std::isnan(reading);
  };
  // The bracket [a, b] is settled when its ends agree to the digits shown,
  // or no number lies between them.
  auto settled = [](double a, double b) {
    const double mid = (a + b) * 0.5;
    return !(a < mid && mid < b) || b - a <= kSettledStep * std::max(std::fabs(a), std::fabs(b));
  };

  double lowReading = 0.0;
  double highReading = 0.0;
  for (int32_t reading = 0; reading < 2; ++reading) {
    lowReading = trial(low);
    if (hasBeenCancelled) return fail(kUserCancelled);
    if (!broken(lowReading) && zero(lowReading)) return succeed(low);
    highReading = trial(high);
    if (hasBeenCancelled) return fail(kUserCancelled);
    if (!broken(highReading) && zero(highReading)) return succeed(high);
    const bool change =
        !broken(lowReading) && !broken(highReading) && (lowReading > 0) != (highReading > 0);
    if (change || own || (broken(lowReading) != broken(highReading))) break;
    own = true;
    parents = NodeParents();
  }

  double lower = low;
  double upper = high;
  double lowerReading = lowReading;
  double upperReading = highReading;
  if (broken(lowerReading) && broken(upperReading)) return fail(kNoSignChange);
  if (broken(lowerReading) || broken(upperReading)) {
    // At one end the equation cannot be evaluated (a pole, say): move
    // towards it from the other end while the readings keep that end's
    // sign; the first of the other sign closes a bracket.
    const bool lowBroken = broken(lowerReading);
    double bad = lowBroken ? lower : upper;
    double good = lowBroken ? upper : lower;
    double goodReading = lowBroken ? upperReading : lowerReading;
    bool bracketed = false;
    for (int32_t step = 1;
         step <= maxIterations && !settled(std::min(bad, good), std::max(bad, good)); ++step) {
      const double mid = (bad + good) * 0.5;
      const double reading = trial(mid);
      if (hasBeenCancelled) return fail(kUserCancelled);
      if (broken(reading)) {
        bad = mid;
      } else if (zero(reading)) {
        return succeed(mid);
      } else if ((reading > 0) == (goodReading > 0)) {
        good = mid;
        goodReading = reading;
      } else {
        lower = std::min(mid, good);
        upper = std::max(mid, good);
        lowerReading = lower == mid ? reading : goodReading;
        upperReading = upper == mid ? reading : goodReading;
        bracketed = true;
        break;
      }
      BackgroundTasks();
    }
    if (!bracketed) return fail(kNoSignChange);
  }
  if ((lowerReading > 0) == (upperReading > 0)) return fail(kNoSignChange);

  // Halving until the bracket's ends agree to the digits shown. A bracket
  // around 0 is split at 0 first: a root there could otherwise only be
  // approached, its digits never settling.
  bool splitAtZero = lower < 0 && 0 < upper;
  for (int32_t step = 1; !settled(lower, upper); ++step) {
    if (step > maxIterations) return fail(kNotConverged);
    const double mid = splitAtZero ? 0.0 : (lower + upper) * 0.5;
    splitAtZero = false;
    const double reading = trial(mid);
    if (hasBeenCancelled) return fail(kUserCancelled);
    if (broken(reading)) return fail(kNoSignChange);
    if (zero(reading)) return succeed(mid);
    if ((reading > 0) == (lowerReading > 0)) {
      lower = mid;
      lowerReading = reading;
    } else {
      upper = mid;
      upperReading = reading;
    }
    BackgroundTasks();
  }
  // The bracket is settled to the digits shown. A root compared with 0
  // (`f(x) - g(x) = 0`) holds to rounding only a little closer: a few steps
  // along the chord between the ends (which the bracket keeps around the
  // root) take it there, where the equation agrees as rounding allows.
  for (int32_t step = 0; step < kChordSteps; ++step) {
    const double x = lower - lowerReading * ((upper - lower) / (upperReading - lowerReading));
    if (!(lower < x && x < upper)) break;
    const double reading = trial(x);
    if (hasBeenCancelled) return fail(kUserCancelled);
    if (broken(reading)) break;
    // Towards a root the readings shrink; beside a pole they grow, and one
    // rounding has made all noise is no root.
    const bool shrinks =
        std::fabs(reading) < std::max(std::fabs(lowerReading), std::fabs(upperReading));
    if (shrinks && zero(reading)) return succeed(x);
    if ((reading > 0) == (lowerReading > 0)) {
      lower = x;
      lowerReading = reading;
    } else {
      upper = x;
      upperReading = reading;
    }
  }
  // Otherwise the midpoint is the root, unless the equation disagrees there
  // (the sign changed across a pole, not a root).
  const double mid = (lower + upper) * 0.5;
  const double reading = trial(mid);
  if (hasBeenCancelled) return fail(kUserCancelled);
  if (broken(reading) || operations[tested]->overdetermined) return fail(kNoSignChange);
  return succeed(mid);
}

}  // namespace tamrix

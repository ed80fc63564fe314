// The roots the solvers found, refined by Newton's steps on the residuals
// they solved, in quadruple precision, with the Jacobian at the solvers'
// roots worked out once from the slopes of the check's pass.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/expressions/OperatorRules.h"
#include "engine/propagation/DigitCheck.h"

namespace tamrix {

namespace {

using Extended = DigitCheck::Extended;
// Newton steps that refine the solvers' roots: at most this many, until a
// step moves no root by more than this fraction of it.
constexpr int32_t kRefinements = 6;
constexpr double kRefined = 1e-30;
// A step of no more than this (relative), no smaller than a quarter of the
// one before, shows the roots as close as rounding of the residuals lets
// them get.
constexpr double kStagnant = 1e-20;

}  // namespace

bool DigitCheck::Jacobian() {
  const auto n = static_cast<int32_t>(roots_.size());
  const auto size = static_cast<size_t>(n);
  jacobian_.assign(size * size, 0.0);
  std::vector<int32_t> residualOf(steps_.size(), -1);
  for (size_t k = 0; k < residuals_.size(); ++k) {
    residualOf[residuals_[k]] = static_cast<int32_t>(k);
  }
  scratch_.assign(slots_.size(), 0);
  std::vector<size_t> visited(steps_.size(), size);
  std::vector<size_t> queue;
  auto tangent = [this](int32_t slot) { return slot >= 0 ? scratch_[slot] : Extended(0); };
  for (size_t i = 0; i < size; ++i) {
    // How every number moves with root i, over the steps that read what
    // moves, in their order.
    auto reached = [&](int32_t slot) {
      for (size_t at = readersStart_[slot]; at < readersStart_[slot + 1]; ++at) {
        const size_t j = readers_[at];
        if (visited[j] == i) continue;
        visited[j] = i;
        queue.push_back(j);
        std::push_heap(queue.begin(), queue.end(), std::greater<>());
      }
    };
    scratch_[roots_[i]] = 1;
    reached(roots_[i]);
    std::vector<int32_t> moved{roots_[i]};
    while (!queue.empty()) {
      std::pop_heap(queue.begin(), queue.end(), std::greater<>());
      const size_t j = queue.back();
      queue.pop_back();
      const Trace::Step& step = steps_[j];
      const Extended change = slopes_[j].a * tangent(step.a) + slopes_[j].b * tangent(step.b) +
                              slopes_[j].r * tangent(step.r);
      if (step.out >= 0 && step.kind == Trace::Kind::kPut) {
        scratch_[step.out] = change;
        moved.push_back(step.out);
        reached(step.out);
      } else if (residualOf[j] >= 0) {
        jacobian_[i * size + static_cast<size_t>(residualOf[j])] = static_cast<double>(change);
      }
    }
    for (const int32_t slot : moved) scratch_[slot] = 0;
  }
  return factors_.FactorColumns(jacobian_.data(), n, [] { return false; }) ==
         LuFactorization::Outcome::kFactored;
}

void DigitCheck::Refine(bool solved) {
  // Newton's steps with the Jacobian at the solver's roots (worked out
  // once) until a step moves no root by more than kRefined of it; each
  // root is then known to within its last step (Newton closes in far
  // faster), which its value carries as an estimate's error.
  const std::vector<Quad> found = rootNumbers_;
  bool settled = false;
  if (solved && roots_.size() == residuals_.size()) {
    Evaluate();
    if (Jacobian()) {
      double before = std::numeric_limits<double>::infinity();
      for (int32_t iteration = 0; iteration < kRefinements; ++iteration) {
        double moved = 0.0;
        const Step step = StepRoots(moved);
        // Settled, or no longer closing in (the steps are what rounding
        // leaves of the residuals: the roots are as close as they get).
        settled = step == Step::kSettled ||
                  (step == Step::kTaken && moved > 0.25 * before && moved <= kStagnant);
        if (step != Step::kTaken || settled) break;
        before = moved;
        Evaluate();
      }
    }
  }
  for (size_t k = 0; k < roots_.size(); ++k) {
    Shadow& root = leaves_[roots_[k]];
    if (settled) {
      root.approximation = std::fabs(steps_taken_[k]) + quad::kUnit * std::fabs(root.near);
    } else {
      // A root the steps do not settle (a multiple one, one of a solver
      // that failed) is as the solver found it, to a Double's rounding.
      rootNumbers_[k] = found[k];
      root.approximation = std::numeric_limits<double>::epsilon() * std::fabs(root.near);
    }
  }
  fromPass_ = !settled;
}

DigitCheck::Step DigitCheck::StepRoots(double& moved) {
  const size_t n = roots_.size();
  steps_taken_.resize(n);
  for (size_t k = 0; k < n; ++k) steps_taken_[k] = static_cast<double>(differences_[residuals_[k]]);
  factors_.Solve(steps_taken_.data(), steps_taken_.data());
  // The largest step relative to its root (to the size of the others for
  // a root at 0).
  double size = 0.0;
  for (size_t i = 0; i < n; ++i) size = std::max(size, std::fabs(double(rootNumbers_[i])));
  moved = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double step = steps_taken_[i];
    if (!std::isfinite(step)) return Step::kFailed;
    const double root = std::fabs(double(rootNumbers_[i]));
    moved = std::max(moved, std::fabs(step) / (root > 0 ? root : size > 0 ? size : 1.0));
    rootNumbers_[i] -= step;
  }
  fromPass_ = false;
  return moved <= kRefined ? Step::kSettled : Step::kTaken;
}

void DigitCheck::RefuseTinyRoots() {
  // A root below the smallest normal Double holds fewer digits than shown:
  // the first line that reads it says so.
  for (size_t k = 0; k < roots_.size(); ++k) {
    const int32_t slot = roots_[k];
    const double number = static_cast<double>(rootNumbers_[k]);
    leaves_[slot].refused = number != 0 && std::fabs(number) < std::numeric_limits<double>::min();
    if (!leaves_[slot].refused) continue;
    int32_t node = -1;
    for (const Trace::Step& step : steps_) {
      if (step.a == slot || step.b == slot || step.r == slot) {
        node = step.node;
        break;
      }
    }
    decisions_.push_back({trace_.Values()[slot], node, 0.0, operator_rules::kTooSmall, true});
  }
}

}  // namespace tamrix

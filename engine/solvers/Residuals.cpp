#include "engine/solvers/Residuals.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/EquationSet.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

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

// The deepest nesting of nodes a forward computation follows.
constexpr int32_t kMaxForwardDepth = 256;

void Largest(const Value* value, double& largest) {
  if (value && value->HasNumberValue(true) && std::isfinite(value->numberval)) {
    largest = std::max(largest, std::fabs(value->numberval));
  }
}

}  // namespace

double TermSize(const EquationSet& set, int32_t index, double reading) {
  // The terms of a residual: the two quantities its node compares, and when
  // the node is part of a sum (its result added to or subtracted from
  // others, up to the equal sign), every term of that sum, which the
  // compared quantities were worked out from. What a product or a function
  // is made of counts only through its result.
  const Operator& tested = *set.operations[index];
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
  while (first > 0 && set.oplineno[first - 1] == set.oplineno[index]) --first;
  while (last + 1 < set.noperations && set.oplineno[last + 1] == set.oplineno[index]) ++last;
  const Operator* top = &tested;
  for (bool climbed = true; climbed;) {
    climbed = false;
    for (int32_t i = first; i <= last && !climbed; ++i) {
      const Operator& parent = *set.operations[i];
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

std::vector<Parent> NodeParents(const EquationSet& set) {
  std::unordered_map<const Operator*, int32_t> index;
  index.reserve(static_cast<size_t>(set.noperations));
  for (int32_t i = 0; i < set.noperations; ++i) index.emplace(set.operations[i].get(), i);
  std::vector<Parent> parents(static_cast<size_t>(set.noperations));
  for (int32_t i = 0; i < set.noperations; ++i) {
    const Operator& node = *set.operations[i];
    for (int32_t j = 0; j < node.noperands; ++j) {
      const Operator* child = Child(node, j);
      if (!child) continue;
      const auto found = index.find(child);
      if (found != index.end()) parents[found->second] = {i, j};
    }
  }
  return parents;
}

double EquationResidual(const EquationSet& set, int32_t index, double reading,
                        const std::vector<Parent>& parents, double* terms) {
  const Operator* node = set.operations[index].get();
  // (Where the residual is the node's own reading, `terms` keeps its terms.)
  if (node->IsEqualSign()) return reading;
  double forward = 0.0;
  double forwardTerms = 0.0;
  if (!node->ForwardValue(-1, 0.0, forward, &forwardTerms)) return reading;
  for (int32_t at = index; parents[at].node >= 0;) {
    const Parent parent = parents[at];
    const Operator& above = *set.operations[parent.node];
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
  return reading;
}

namespace {

// Operand j of `node` computed forward from the leaves below it (their
// values as they stand), through every node on the way.
bool ForwardOperand(const Operator& node, int32_t j, int32_t depth, double& out, double& terms) {
  if (const Operator* child = Child(node, j)) {
    if (depth > kMaxForwardDepth) return false;
    return child->ForwardValue(
        [child, depth](int32_t k, double& v, double& t) {
          return ForwardOperand(*child, k, depth + 1, v, t);
        },
        out, &terms);
  }
  const Value* value =
      j < static_cast<int32_t>(node.values.size()) ? node.values[j].get() : nullptr;
  if (!value || !value->HasNumberValue(true)) return false;
  out = value->numberval;
  terms = value->terms;
  return true;
}

}  // namespace

double ForwardResidual(const EquationSet& set, int32_t index, const std::vector<Parent>& parents,
                       double* terms) {
  int32_t at = index;
  while (parents[at].node >= 0) at = parents[at].node;
  const Operator& equal = *set.operations[at];
  double left = 0.0;
  double right = 0.0;
  double leftTerms = 0.0;
  double rightTerms = 0.0;
  if (!equal.IsEqualSign() || !ForwardOperand(equal, 0, 0, left, leftTerms) ||
      !ForwardOperand(equal, 1, 0, right, rightTerms))
    return Unwritten();
  if (terms) *terms = leftTerms + rightTerms;
  return left - right;
}

double ApproximationAccuracy(const EquationSet& set) {
  double accuracy = 0.0;
  for (int32_t i = 0; i < set.noperations; ++i) {
    accuracy = std::max(accuracy, set.operations[i]->CallAccuracy(set));
  }
  return accuracy;
}

bool HoldsEverywhere(const EquationSet& set) {
  for (int32_t i = 0; i < set.noperations; ++i) {
    BackgroundTasks();
    const Operator& node = *set.operations[i];
    if (!node.triggered || node.overdetermined || !node.errorMessage.empty() ||
        !node.HoldsToRounding(kResidualRoundingUnits)) {
      return false;
    }
  }
  return true;
}

}  // namespace tamrix

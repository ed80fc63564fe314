/*
 * Runs propagation for an equation set through its SolveContext and reads back what the passes
 * marked. ResetTriggers and ResetErrors clear what an earlier solve left, Propagate runs the
 * Propagation driver over the slot values, and ProcessErrors, IsOverdetermined and
 * CollectErrorValues read the operators' flags and messages afterwards. CollectSlotValues builds
 * the slot value list on demand and indexes the driver with the same numbering, so that list must
 * be rebuilt whenever the nodes change. The long loops call BackgroundTasks on each operator.
 */
#include "engine/propagation/Propagator.h"

#include <algorithm>

#include "engine/expressions/ShortText.h"
#include "engine/expressions/ValueChanges.h"
#include "engine/expressions/ValueIds.h"
#include "platform/core/Hooks.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {
constexpr char kLineEnd = '\r';
const std::string kNoText;
}  // namespace

std::string Propagator::Propagate(bool numeric, const Value* watch) {
  // The guard counts this call, and any nested one an integral starts, as under way until Run
  // returns.
  const UnderWay solving(*this);
  return propagation_.Run(*this, SlotValues(), numeric, watch);
}

void Propagator::ResetErrors() {
  ClearCancel();
  ClearStopped();
  for (int32_t i = 0; i < nodes.noperations; ++i) {
    BackgroundTasks();
    nodes.operations[i]->errorValue = nullptr;
  }
}

void Propagator::CollectSlotValues() {
  // A value shared by several slots is listed once.
  size_t slots = 0;
  for (int32_t i = 0; i < nodes.noperations; ++i) slots += nodes.operations[i]->values.size();
  ValueIds ids(slots);
  slotValues_.clear();
  for (int32_t i = 0; i < nodes.noperations; ++i) {
    BackgroundTasks();
    const Operator& node = *nodes.operations[i];
    // A call node's slot 0 holds the function name, so its operands start at 1; the upper bound
    // keeps j inside values, e.g. noperands 3 with 3 values gives last 2.
    const int32_t first = TextEquals(node.operator_, "(") ? 1 : 0;
    const int32_t last =
        std::min<int32_t>(node.noperands, static_cast<int32_t>(node.values.size()) - 1);
    for (int32_t j = first; j <= last; ++j) {
      Value* value = node.values[j].get();
      // Insert is true only for a value not yet numbered, giving it the next index, so
      // slotValues_[id] is always that value.
      if (value && ids.Insert(value, static_cast<int32_t>(slotValues_.size()))) {
        slotValues_.push_back(value);
      }
    }
  }
  slotValuesValid_ = true;
  // The driver is indexed with the same numbering, so its per-value lists match slotValues_.
  propagation_.Index(nodes, slotValues_, ids);
}

void Propagator::ResetTriggers() {
  const std::vector<std::string>& parseErrors = nodes.parseErrors;
  for (int32_t k = 0; k < nodes.nequations; ++k) {
    BackgroundTasks();
    // A line that failed to parse keeps showing why until the next parse.
    const std::string& parsed =
        k < static_cast<int32_t>(parseErrors.size()) ? parseErrors[k] : kNoText;
    std::string& text = nodes.eqerrors[k];
    if (parsed.empty()) {
      if (!text.empty()) text.clear();
    } else if (text != parsed) {
      text = parsed;
    }
  }
  if (!slotValuesValid_) CollectSlotValues();
  for (Value* value : slotValues_) {
    // Inputs and constants keep their numbers; every other value starts the solve undefined.
    if (!value->tag.Is(kInputTag) && !value->tag.Is(kConstantTag)) {
      Undefine(*value);
    }
  }
  for (int32_t i = 0; i < nodes.noperations; ++i) {
    BackgroundTasks();
    Operator& node = *nodes.operations[i];
    node.triggered = false;
    node.overdetermined = false;
    if (!node.errorMessage.empty()) node.errorMessage.clear();
  }
  overDetermined = false;
}

bool Propagator::CancelledBetweenPivots() {
  BackgroundTasks();
  return PollCancel();
}

std::string Propagator::ProcessErrors() {
  std::string message;
  for (int32_t i = 0; i < nodes.noperations; ++i) {
    BackgroundTasks();
    const std::string& text = nodes.operations[i]->errorMessage;
    if (text.empty()) continue;
    message += text;
    message += kLineEnd;
    // oplineno is 1-based; a node whose line lies outside eqerrors still adds its message to the
    // result.
    const int32_t line = nodes.oplineno[i];
    if (line >= 1 && line <= static_cast<int32_t>(nodes.eqerrors.size())) {
      nodes.eqerrors[line - 1] = text;
    }
  }
  return message;
}

bool Propagator::IsOverdetermined() const {
  for (int32_t i = 0; i < nodes.noperations; ++i) {
    if (nodes.operations[i]->overdetermined) return true;
  }
  return false;
}

void Propagator::CollectErrorValues(const std::string& label, int32_t n,
                                    const std::vector<ValuePtr>& values,
                                    const std::vector<double>& numbers, int32_t& count,
                                    std::vector<ValuePtr>& residuals) {
  ResetTriggers();
  for (int32_t k = 0; k < n; ++k) {
    BackgroundTasks();
    values[k]->SetNumberInput(numbers[k]);
  }
  // A structural pass (not numeric) finds which nodes the given numbers contradict.
  Solve(false);
  count = 0;
  std::vector<ValuePtr> found;
  for (int32_t i = 0; i < nodes.noperations; ++i) {
    BackgroundTasks();
    Operator& node = *nodes.operations[i];
    if (!node.overdetermined) continue;
    // A residual claimed under this label is replaced by a fresh one; one claimed by another label
    // is left alone.
    if (node.errorValue && !TextEquals(node.errorValue->claimedBy, label)) continue;
    auto residual = MakeShared<Value>();
    residual->claimedBy = label;
    node.errorValue = residual;
    found.push_back(std::move(residual));
    ++count;
  }
  // When no node qualifies, residuals keeps what the caller passed in.
  if (count > 0) residuals = std::move(found);
}

}  // namespace tamrix

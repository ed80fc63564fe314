#include "engine/Operator.h"

#include <algorithm>

#include "platform/core/Text.h"

namespace tamrix {

namespace {
std::string OperandText(const OperandArray& operands, int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(operands.size()) || !operands[i]) return "";
  return operands[i]->ToString();
}
}  // namespace

std::string Operator::ToString() const {
  if (TextEquals(operator_, "(")) {
    std::string text = OperandText(operands, 0) + "(";
    for (int32_t i = 1; i < noperands; ++i) {
      if (i > 1) text += ",";
      text += OperandText(operands, i);
    }
    return text + ")";
  }
  if (noperands == 1) return "([" + operator_ + "]" + OperandText(operands, 0) + ")";
  if (noperands == 2) {
    return "(" + OperandText(operands, 0) + "[" + operator_ + "]" + OperandText(operands, 1) + ")";
  }
  return "HUH";
}

void Operator::copyFrom(const Operator& source) {
  errorMessage = source.errorMessage;
  operator_ = source.operator_;
  overdetermined = source.overdetermined;
  tolerance = source.tolerance;
  triggered = source.triggered;
  errorValue = source.errorValue ? source.errorValue->copy() : nullptr;
  const int32_t count = std::max<int32_t>(source.noperands, 0);
  operands.assign(static_cast<size_t>(count), nullptr);
  values.assign(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    if (i < static_cast<int32_t>(source.operands.size())) operands[i] = source.operands[i];
    if (i < static_cast<int32_t>(source.values.size())) values[i] = source.values[i];
  }
  noperands = source.noperands;
}

std::shared_ptr<Operator> Operator::copy() const {
  auto duplicate = MakeShared<Operator>();
  duplicate->copyFrom(*this);
  return duplicate;
}

}  // namespace tamrix

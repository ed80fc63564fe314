#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Operand.h"
#include "engine/Value.h"
#include "platform/core/Pool.h"

namespace tamrix {

// The short arrays of an operator node.
using OperandArray = std::vector<OperandPtr, PoolAllocator<OperandPtr>>;
using ValueArray = std::vector<ValuePtr, PoolAllocator<ValuePtr>>;

class EquationSet;

// An inner node of an expression tree: an operator text ("=", "+", "u-",
// "(" for a function call, ...), its operands, and once the equation set has
// registered it one Value per operand plus one for its result. Operator nodes
// are the unit of constraint propagation.
class Operator {
 public:
  std::string operator_;
  OperandArray operands = OperandArray(3);
  int32_t noperands = 0;
  ValueArray values = ValueArray(3);
  bool triggered = false;
  bool overdetermined = false;
  double tolerance = 1e-6;
  ValuePtr errorValue;
  std::string errorMessage;

  std::string ToString() const;
  // Makes this node a shallow copy of `source`: operands and operand values
  // are shared, the residual is copied, the result slot is not carried over.
  void copyFrom(const Operator& source);
  std::shared_ptr<Operator> copy() const;
};

using OperatorPtr = std::shared_ptr<Operator>;

}  // namespace tamrix

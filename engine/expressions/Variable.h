#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expressions/Value.h"

namespace tamrix {

class BinaryStream;

// A named value. The value object is shared with every expression node that
// names the variable.
class Variable {
 public:
  // Every field has its initialiser (see Operator's constructor).
  Variable() {}

  std::string name;
  std::string status;
  ValuePtr value;
  std::string comment;

  void copyFrom(const Variable& other);
  std::shared_ptr<Variable> copy() const;
  void writeTo(BinaryStream& stream, int32_t version) const;
  void readFrom(BinaryStream& stream, int32_t version);
};

using VariablePtr = std::shared_ptr<Variable>;

}  // namespace tamrix

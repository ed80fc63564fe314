#pragma once

#include <bit>
#include <cstdint>

#include "engine/expressions/Value.h"

namespace tamrix {

// SetUndefined, left out where it would change nothing (the type and the
// role already read "undefined" and there is no error text): the resets of
// the solvers and explanations find many values that way.
inline void Undefine(Value& value) {
  if (value.type.Is(kUndefinedType) && value.tag.Is(kUndefinedTag) && value.error.empty()) return;
  value.SetUndefined();
}

// SetNumberInput, likewise left out where the value holds that very input.
inline void GiveInput(Value& value, double number) {
  if (std::bit_cast<uint64_t>(value.numberval) == std::bit_cast<uint64_t>(number) &&
      value.type.Is(kNumberType) && value.tag.Is(kInputTag) && value.stringval.empty() &&
      value.error.empty()) {
    return;
  }
  value.SetNumberInput(number);
}

}  // namespace tamrix

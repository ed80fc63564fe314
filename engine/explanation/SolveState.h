#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/expressions/Value.h"

namespace tamrix {

class EquationSet;

// Everything the solve state of a set consists of (every value it refers
// to, its nodes' flags, messages and residuals, its per-line texts and
// flags), for the explanations, which try inputs on the set itself and
// must leave it as they found it.
class SolveState {
 public:
  void Save(EquationSet& set);
  void Restore(EquationSet& set) const;

 private:
  std::vector<std::pair<Value*, Value>> values_;
  std::vector<uint8_t> flags_;  // triggered, overdetermined
  std::vector<std::string> messages_;
  std::vector<ValuePtr> residuals_;
  std::vector<std::string> lines_;
  bool overDetermined_ = false;
  bool hasBeenCancelled_ = false;
};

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

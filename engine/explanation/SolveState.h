#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/expressions/Value.h"

namespace tamrix {

class Propagator;

// Everything the solve state of a set consists of (every value it refers
// to, its nodes' flags, messages and residuals, its per-line texts and
// flags), for the explanations, which try inputs on the set itself and
// must leave it as they found it.
class SolveState {
 public:
  void Save(Propagator& set);
  void Restore(Propagator& set) const;

 private:
  std::vector<std::pair<Value*, Value>> values_;
  std::vector<uint8_t> flags_;  // triggered, overdetermined
  std::vector<std::string> messages_;
  std::vector<ValuePtr> residuals_;
  std::vector<std::string> lines_;
  bool overDetermined_ = false;
  bool hasBeenCancelled_ = false;
};

}  // namespace tamrix

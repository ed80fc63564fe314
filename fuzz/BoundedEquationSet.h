#pragma once

#include <cstdint>
#include <string>

#include "engine/EquationSet.h"

namespace tamrix {

// An equation set whose settings keep the work of one fuzz input small:
// integrals and derivatives take few samples, and their sample budget per
// evaluation is a small fraction of the program's, Newton solves take few
// iterations and retry without one guess at most, and bisection takes few
// halvings. The limits themselves are the program's: only their sizes change.
class BoundedEquationSet : public EquationSet {
 public:
  static constexpr int64_t kSamplesPerStep = 8;

  BoundedEquationSet() { samplesPerStep_ = kSamplesPerStep; }

  // Parses `text` with the small settings and makes the set ready to solve.
  void Prepare(const std::string& text) {
    SetDefaults();
    integrationSteps = 4;
    maxIterations = 3;
    maxToRemove = 1;
    Parse(text);
    ResetErrors();
    ResetTriggers();
  }
};

}  // namespace tamrix

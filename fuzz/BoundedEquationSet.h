#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/EquationSet.h"

namespace tamrix {

// The longest equation text the equation targets take: room for many lines,
// and for a line at the parser's depth limit ("a+a+..." takes two bytes a
// level); longer texts only make each run take longer. (A longer input
// returns -1, which newer libFuzzer versions take as "keep it out of the
// corpus"; older ones ignore it.)
inline constexpr size_t kMaxEquationText = 4096;

// An equation set whose settings keep the work of one fuzz input small:
// integrals and derivatives take few samples, and their sample budget per
// evaluation is a small fraction of the program's, Newton solves take few
// iterations and retry without one guess at most, and bisection takes few
// halvings. The limits themselves are the program's: only their sizes change.
class BoundedEquationSet : public EquationSet {
 public:
  static constexpr int64_t kSamplesPerStep = 8;

  BoundedEquationSet() { SetSamplesPerStep(kSamplesPerStep); }

  // Parses `text` with the small settings and makes the set ready to solve.
  void Prepare(const std::string& text) {
    SetDefaults();
    settings().integrationSteps = 4;
    settings().maxIterations = 3;
    settings().maxToRemove = 1;
    Parse(text);
    ResetErrors();
    ResetTriggers();
  }
};

}  // namespace tamrix

#pragma once

#include <cstdint>

namespace tamrix {

// The six settings of an equation set's solvers, which its document record
// stores and the preferences dialog edits.
struct SolverSettings {
  int32_t maxIterations = 0;
  double derivativeFraction = 0.0;
  double IterationTolerance = 0.0;
  double constraintTolerance = 0.0;
  int32_t maxToRemove = 0;
  int32_t integrationSteps = 0;

  // The settings of a new document.
  void SetDefaults() {
    maxIterations = 50;
    derivativeFraction = 0.0001;
    constraintTolerance = 0.0001;
    IterationTolerance = 0.000001;
    maxToRemove = 3;
    integrationSteps = 24;
  }
};

}  // namespace tamrix

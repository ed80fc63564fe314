// Feeds arbitrary bytes to the equation parser as the text of an equation
// set, then propagates and processes whatever parsed, solves it by Newton
// iteration with a guess on every variable and by bisection with ranges.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/EquationSet.h"

namespace {

void Prepare(tamrix::EquationSet& set, const std::string& text) {
  set.SetDefaults();
  // Few samples, iterations and retries keep each input quick; the solvers
  // are bounded by these settings (and integrals by their nesting cap)
  // whatever their values.
  set.integrationSteps = 4;
  set.maxIterations = 4;
  set.maxToRemove = 1;
  set.Parse(text);
  set.ResetErrors();
  set.ResetTriggers();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tamrix::EquationSet set;
  Prepare(set, text);
  // Exercise the text forms of every registered node as well.
  for (int32_t i = 0; i < set.noperations; ++i) (void)set.operations[i]->ToString();
  auto copy = set.copy();
  (void)copy;
  (void)set.Solve(true);
  (void)set.ProcessErrors();
  (void)set.IsOverdetermined();

  // Newton iteration with a guess on every variable.
  Prepare(set, text);
  const double guess = size > 0 ? static_cast<double>(data[0]) - 100.0 : 1.0;
  for (int32_t i = 0; i < set.variables->nvariables; ++i) {
    set.variables->variables[i]->value->SetGuess(guess + i);
  }
  (void)set.Solve(true);
  (void)set.IterativeSolve();
  (void)set.ProcessErrors();

  // Bisection over ranges on the first few variables.
  Prepare(set, text);
  for (int32_t i = 0; i < set.variables->nvariables && i < 3; ++i) {
    set.variables->variables[i]->value->SetRange(guess - 10 * i, guess + 7);
  }
  (void)set.Solve(true);
  (void)set.BisectionSolve(0);
  (void)set.ProcessErrors();
  return 0;
}

// Feeds arbitrary bytes to the equation parser as the text of an equation
// set, then propagates and processes whatever parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/EquationSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tamrix::EquationSet set;
  set.SetDefaults();
  // Few samples per integral keep nested integrals in fuzz input quick; the
  // nesting cap bounds them whatever the count.
  set.integrationSteps = 4;
  set.Parse(text);
  // Exercise the text forms of every registered node as well.
  for (int32_t i = 0; i < set.noperations; ++i) (void)set.operations[i]->ToString();
  auto copy = set.copy();
  (void)copy;

  set.ResetErrors();
  set.ResetTriggers();
  (void)set.Solve(true);
  (void)set.ProcessErrors();
  (void)set.IsOverdetermined();
  return 0;
}

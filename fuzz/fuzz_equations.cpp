// Feeds arbitrary bytes to the equation parser as the text of an equation
// set, and propagates and processes whatever parsed. Writing the nodes back
// as text and copying the set is fuzz_equation_text's part; solving by
// Newton iteration and by bisection is fuzz_equation_solvers'.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/BoundedEquationSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > tamrix::kMaxEquationText) return -1;
  tamrix::BoundedEquationSet set;
  set.Prepare(std::string(reinterpret_cast<const char*>(data), size));
  (void)set.Solve(true);
  (void)set.ProcessErrors();
  (void)set.IsOverdetermined();
  return 0;
}

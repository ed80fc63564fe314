// Feeds arbitrary bytes to the equation parser as the text of an equation
// set, and propagates and processes whatever parsed. Writing the nodes back
// as text and copying the set is fuzz_equation_text's part; solving by
// Newton iteration and by bisection is fuzz_equation_solvers'.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/BoundedEquationSet.h"

namespace {

// Room for many lines, and for a line at the parser's depth limit ("a+a+..."
// takes two bytes a level); longer texts only make propagation take longer.
// (A longer input returns -1, which newer libFuzzer versions take as "keep it
// out of the corpus"; older ones ignore it.)
constexpr size_t kMaxText = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxText) return -1;
  tamrix::BoundedEquationSet set;
  set.Prepare(std::string(reinterpret_cast<const char*>(data), size));
  (void)set.Solve(true);
  (void)set.ProcessErrors();
  (void)set.IsOverdetermined();
  return 0;
}

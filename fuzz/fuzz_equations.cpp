// Feeds arbitrary bytes to the equation parser as the text of an equation
// set, writes every node back as text, copies the set, and propagates and
// processes whatever parsed. Solving by Newton iteration and by bisection is
// fuzz_equation_solvers' part.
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
  // Exercise the text forms of every registered node as well.
  for (int32_t i = 0; i < set.noperations; ++i) (void)set.operations[i]->ToString();
  auto copy = set.copy();
  (void)copy;
  (void)set.Solve(true);
  (void)set.ProcessErrors();
  (void)set.IsOverdetermined();
  return 0;
}

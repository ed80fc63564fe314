// Feeds arbitrary bytes to the equation parser as the text of an equation
// set, copies the set and writes each line back as text (from the line's
// last node, which holds its whole tree): the copy's lines must read as the
// original's. Propagating what parsed is fuzz_equations' part, solving
// fuzz_equation_solvers'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/BoundedEquationSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > tamrix::kMaxEquationText) return -1;
  tamrix::BoundedEquationSet set;
  set.Prepare(std::string(reinterpret_cast<const char*>(data), size));
  auto copy = set.copy();
  if (copy->noperations() != set.noperations()) std::abort();
  for (int32_t i = 0; i < set.noperations(); ++i) {
    const bool lastOfLine =
        i + 1 == set.noperations() || set.oplineno()[i + 1] != set.oplineno()[i];
    if (lastOfLine && copy->operations()[i]->ToString() != set.operations()[i]->ToString()) {
      std::abort();
    }
  }
  return 0;
}

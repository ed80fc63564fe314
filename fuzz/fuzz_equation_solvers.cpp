// Solves arbitrary bytes, taken as the text of an equation set, after
// propagation: by Newton iteration with a guess on every variable, or by
// nested bisection over ranges on the first three variables. The first byte
// picks the solver (its lowest bit) and the guess. Iterations, retries and
// samples are few, and sets with many variables are left to fuzz_equations,
// so that each input stays quick.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/BoundedEquationSet.h"

namespace {

constexpr size_t kMaxText = 1024;
// Newton's passes grow with the square of the unknowns (a Jacobian column
// each, in one retry per unknown left out); bisection nests one level per
// ranged variable.
constexpr int32_t kMaxVariables = 4;
constexpr int32_t kRangedVariables = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxText) return -1;
  tamrix::BoundedEquationSet set;
  set.Prepare(std::string(reinterpret_cast<const char*>(data), size));
  const int32_t count = set.variables()->nvariables;
  if (count > kMaxVariables) return -1;
  const double guess = static_cast<double>(data[0]) - 100.0;
  const auto& variables = set.variables()->variables;

  if (data[0] % 2 == 0) {
    // Newton iteration with a guess on every variable.
    for (int32_t i = 0; i < count; ++i) variables[i]->value->SetGuess(guess + i);
    (void)set.Solve(true);
    (void)set.IterativeSolve();
  } else {
    // Bisection over ranges on the first few variables.
    for (int32_t i = 0; i < count && i < kRangedVariables; ++i) {
      variables[i]->value->SetRange(guess - 10 * i, guess + 7);
    }
    (void)set.Solve(true);
    (void)set.BisectionSolve(0);
  }
  (void)set.ProcessErrors();
  return 0;
}

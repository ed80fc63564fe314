#include "engine/EquationSet.h"

namespace tamrix {

std::string EquationSet::IterativeSolve() { return Solve(true); }
std::string EquationSet::BisectionSolve(int32_t) { return Solve(true); }

}  // namespace tamrix

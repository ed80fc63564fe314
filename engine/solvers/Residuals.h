#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace tamrix {

class EquationSet;

// What the Newton and bisection solvers read off a set after a pass: the
// residuals of its equations, the size of the terms they are made of, and
// whether the equations hold.

// A residual within this many units of rounding of the size of the terms
// of its equation (and of what rounding of the unknowns moves it by) is as
// small as it can be.
inline constexpr double kResidualRoundingUnits = 64.0;
// A step no larger than this, relative to the point, changes none of the
// ten digits shown.
inline constexpr double kSettledStep = 1e-11;

// A residual reading that no propagation pass has written: a NaN with a
// payload of its own, which no arithmetic on the set's numbers produces.
inline constexpr uint64_t kUnwrittenBits = 0x7ff8'0000'dead'beefULL;
inline double Unwritten() { return std::bit_cast<double>(kUnwrittenBits); }
inline bool IsUnwritten(double reading) {
  return std::bit_cast<uint64_t>(reading) == kUnwrittenBits;
}

// For each node, the node one of whose operands it is (looking through
// brackets and plus signs) and which operand that is; node -1 for a node
// that is no operand (an equation's equal sign).
struct Parent {
  int32_t node = -1;
  int32_t operand = -1;
};
std::vector<Parent> NodeParents(const EquationSet& set);

// The residual of the equation that node `index` found contradicted, as
// its equal sign reads it: left side minus right side, each computed
// forward from the values the last pass left (the node's own result and
// those above it, which the pass computed back from the other side, are
// computed forward again). `reading`, the node's own residual, where a
// node on the way computes nothing forward. With `terms` given (holding
// the reading's), the size of the terms of the residual returned goes
// there.
double EquationResidual(const EquationSet& set, int32_t index, double reading,
                        const std::vector<Parent>& parents, double* terms = nullptr);

// The residual of the equation node `index` lies on, left side minus right
// side, each computed forward from the values of the leaves alone (every
// node between recomputed): where the pass could not test the node (the
// point where it met can divide by a value the equation does not), and
// without reading what the pass computed back through the equation itself.
// The unwritten mark when a leaf has no number or a node computes nothing
// forward (an integral, say). With `terms` given, the size of the terms of
// the residual goes there.
double ForwardResidual(const EquationSet& set, int32_t index, const std::vector<Parent>& parents,
                       double* terms = nullptr);

// The size of the terms the residual of node `index`, reading `reading`,
// is made of: the largest magnitude among the quantities its test
// compares and the terms of the sum it is part of. A residual within
// rounding of it is as good as zero.
double TermSize(const EquationSet& set, int32_t index, double reading);

// The relative accuracy of the least accurate integral or derivative in
// the set; 0 when there is none.
double ApproximationAccuracy(const EquationSet& set);

// Whether the last numeric pass fired every node, with no error and no
// contradiction, and left every node's relation holding to rounding.
bool HoldsEverywhere(const EquationSet& set);

}  // namespace tamrix

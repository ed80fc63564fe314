#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/expressions/Value.h"
#include "engine/expressions/VariableSet.h"
#include "engine/solvers/Residuals.h"

namespace tamrix {

class EquationSet;

// One level of the nested bisection over the ranged variables: the first
// ranged variable from index `start` on that has no value is searched over
// its range, each trial number of it running the later levels (and, once
// every ranged variable has its number, Newton's method over the guessed
// variables left undetermined). (See BisectionSolve on EquationSet.)
class Bisection {
 public:
  explicit Bisection(EquationSet& set) : set_(set) {}

  // BisectionSolve: "Solved", or why not.
  std::string Solve(int32_t start);
  // BisectionResidual: claims under `label` the residual a level over `v`
  // reads; its node's index, or -1.
  int32_t ClaimResidual(const std::string& label, const ValuePtr& v, double mid);
  // SolveWithGuesses: a numeric propagation, then Newton's method over the
  // guessed variables it left undetermined, if any.
  std::string SolveWithGuesses();

 private:
  // The nodes a structural pass with v (at `mid`, and the values in `also`
  // at their guesses) given finds overdetermined, which no other level has
  // claimed.
  std::vector<int32_t> Overdetermined(const std::string& label, const ValuePtr& v, double mid,
                                      const std::vector<Value*>& also);
  // Of the nodes `closing`, the first on a line that names v; -1 for none.
  int32_t FirstNaming(const std::vector<int32_t>& closing, const ValuePtr& v) const;

  // A failed level leaves its variable undefined (its range kept) and the
  // set propagated without it.
  std::string Fail(const char* text);
  std::string Succeed(double x);
  // One trial: the variable at x, the later levels searched for it; the
  // reading, or the unwritten mark.
  double Trial(double x);
  // Whether a node on the line of the level's residual failed in the last
  // pass.
  bool FailedOnLine() const;
  // A reading within rounding of the terms of the last one: zero.
  bool Zero(double reading) const;
  bool Broken(double reading) const;
  // Whether the equation disagrees at the point of the last reading, as
  // beside a pole (where a sign change is no root).
  bool Disagrees(double reading) const;

  // The search's steps; each gives the level's result when it ends it.
  // The range's ends read, a bracket made and narrowed (brokeInside_ when
  // a point inside it could not be read).
  std::optional<std::string> Search(double low, double high);
  std::optional<std::string> ReadEnds(double low, double high);
  std::optional<std::string> BracketFromBrokenEnd();
  std::optional<std::string> Converge();
  std::optional<std::string> ChordSteps();
  // The end of the bracket whose reading has the sign of `reading` moves
  // to `at`.
  void Narrow(double at, double reading);

  EquationSet& set_;
  int32_t index_ = 0;
  ValuePtr v_;
  int32_t tested_ = -1;
  ValuePtr residual_;
  // Bisection reads the residual where propagation met (that of tested_)
  // or, where that gives no sign change over the range (it can be the
  // equation divided by the variable), the equation's own: its left side
  // minus its right side, computed forward.
  bool own_ = false;
  std::vector<Parent> parents_;
  // The size of the terms of the last reading: a reading within their
  // rounding is zero (and the test that made it agrees).
  double terms_ = 0.0;
  // The bracket and its readings.
  double lower_ = 0.0;
  double upper_ = 0.0;
  double lowerReading_ = 0.0;
  double upperReading_ = 0.0;
  bool brokeInside_ = false;
};

}  // namespace tamrix

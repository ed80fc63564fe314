#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expressions/Value.h"
#include "engine/solvers/LuFactorization.h"
#include "engine/solvers/Residuals.h"
#include "engine/solvers/SolverCalls.h"

namespace tamrix {

class Propagator;
class Recording;

// What the Newton solver keeps of an equation set between its solves: the
// working arrays (each solve sizes and fills them as it starts), the
// recorded pass (made when first needed; a copied set starts without one)
// and the counts it keeps for measurements.
struct NewtonWorkspace {
  NewtonWorkspace();
  ~NewtonWorkspace();
  // A copy starts afresh.
  NewtonWorkspace(const NewtonWorkspace&);
  NewtonWorkspace& operator=(const NewtonWorkspace&) { return *this; }

  std::vector<double> x;
  std::vector<double> f;
  std::vector<double> next;
  std::vector<double> jacobian;  // by columns
  LuFactorization factors;
  // The indexes of the operators whose residuals these are.
  std::vector<int32_t> tested;
  // Per residual, what rounding of the unknowns moves it by; and the
  // point before the current one, with its residuals and those.
  std::vector<double> moved;
  std::vector<double> kept;
  std::vector<double> keptF;
  std::vector<double> keptMoved;
  std::unique_ptr<Recording> recording;
  // Residual evaluations made by replaying a recorded pass instead of a
  // propagation pass, and the Jacobians built.
  uint64_t replayedPasses = 0;
  uint64_t jacobiansBuilt = 0;
};

// One Newton-Raphson solve over the guessed unknowns of a set, from their
// guesses: the residuals are those of the equations propagation finds
// contradicted with the unknowns given; the Jacobian comes from forward
// differences and is factored (LU) for each step. Iterating goes on past
// the tolerance while the steps still shrink, and a point is solved only
// when every residual is as small as rounding allows. `damped` first runs
// a trust-region search (DampedSearch) from the guesses and iterates from
// where it ends; a plain attempt before a damped one gives up once its
// residuals stop falling (see StoppedGaining). The passes are recorded and replayed where the
// replay gives what the pass would (see Recording).
class NewtonSolver {
 public:
  NewtonSolver(Propagator& set, NewtonWorkspace& workspace, int32_t n,
               const std::vector<ValuePtr>& unknowns, NewtonAttempt attempt);
  virtual ~NewtonSolver();
  NewtonSolver(const NewtonSolver&) = delete;
  NewtonSolver& operator=(const NewtonSolver&) = delete;

  // "Solved", or why not, and how it ended. Whatever way the solve ends,
  // the set is left as the last pass would have left it.
  NewtonOutcome Solve();

 protected:
  // Gives the unknowns `point`, with coordinate `shifted` moved by h, and
  // has the residuals read as a numeric pass would leave them (replaying
  // the recorded pass where it can). A residual that the pass could not
  // evaluate reads as the unwritten mark. False when the user cancelled.
  virtual bool Evaluate(const std::vector<double>& point, int32_t shifted, double h);
  // The Jacobian's factors for the steps: nullptr, or why there are none.
  virtual const char* Factor();
  // The Newton step at x by the factors in hand: the change to subtract,
  // into `next`.
  virtual void StepFrom();

  // The pieces the above are made of. The cancel query (asked before every
  // pass and every Jacobian column); a numeric propagation pass at the
  // point (recorded when `record`); the residual readings of the last pass.
  bool Cancelled();
  void PassAt(const std::vector<double>& point, int32_t shifted, double h, bool record);
  Recording& recording() { return *workspace_.recording; }
  double Reading(int32_t k) const;

  Propagator& set_;
  NewtonWorkspace& workspace_;
  const int32_t n_;
  const std::vector<ValuePtr>& unknowns_;
  const bool damped_;
  // Whether the attempt gives up once its residuals stop falling.
  const bool givesUp_;
  // The Jacobian by columns: J(k, j) at jacobian[j n + k].
  std::vector<double>& jacobian_;
  std::vector<double>& f_;
  std::vector<double>& next_;

 private:
  // The residuals the solve works on; false when the equations do not give
  // one per unknown (why in `failure`).
  bool FindResiduals(std::string& failure);
  // Residual k of the last pass: where propagation met, or in the damped
  // attempt the equation's own (see EquationResidual).
  double ResidualOf(int32_t k) const;
  // The residuals of the last pass and the sum of their squares; false when
  // one of them could not be evaluated.
  bool Read(std::vector<double>& readings, double& sum) const;
  // The forward-difference step of a coordinate; never 0.
  double DifferenceStep(double coordinate) const;
  // The Jacobian at x, whose residuals are f, by forward differences, and
  // its factors: nullptr, or why there are none.
  const char* BuildJacobian();
  // What one unit of rounding in the unknowns moves each residual by, from
  // the Jacobian in hand: sum over j of |J(k, j) x(j)|.
  void Sensitivity(const std::vector<double>& point, std::vector<double>& out) const;
  // Whether the point, whose residuals and sensitivities are given, is
  // solved (see the definition).
  bool SolvedAt(const std::vector<double>& point, const std::vector<double>& readings,
                const std::vector<double>& sensitivities, bool settled = false);
  // After the damped search: whether what a few units of rounding in the
  // residuals leave of the unknowns changes no digit shown.
  bool SettledByUncertainty(const std::vector<double>& point);
  // A numeric pass with the unknowns given `point` as inputs.
  void PassWithInputs(const std::vector<double>& point);
  // Whether a numeric pass with the unknowns at `point` fires every node,
  // with no error and no contradiction, and leaves every node's relation
  // holding to rounding: the point solves every equation. The set is left
  // as that pass leaves it.
  bool HoldsEverywhereAt(const std::vector<double>& point);
  // Whether `point` has a coordinate negligible beside the problem's scale
  // (into snapped_, with those coordinates 0), and the equations hold at
  // that point; `tried` says whether there was such a coordinate.
  bool HoldsAtZero(const std::vector<double>& point, bool& tried);
  // End the solve at `point`, which a pass has just measured: the unknowns
  // become computed values there (FinishAt first tries its zeros).
  std::string FinishWith(const std::vector<double>& point);
  std::string FinishAt(const std::vector<double>& point);

  // The iteration's steps. Each answers whether the solve ends (with
  // `result`) or goes on.
  enum class Next { kGoOn, kEnd };
  Next OutOfIterations(std::string& result);
  Next Unreadable(std::string& result);
  Next AllZero(std::string& result);
  Next NoBetter(double& sum, double& stepInto, bool& fresh, std::string& result);
  Next TakeStep(bool& fresh, double stepInto, double& stepSize, bool& stuck, std::string& result);
  Next JudgeStep(bool stuck, double stepSize, double stepInto, std::string& result);
  void Advance(double sum, double stepSize, double stepInto, bool fresh);
  // Whether an attempt that gives up has gone kPatience iterations without
  // its sum of squares falling below kGain times the least it had reached,
  // and is neither polishing nor falling by that much from the iteration
  // before: it wanders, overshooting one way and another.
  bool StoppedGaining(double sum);
  Next Iterate(std::string& result);

  std::vector<ValuePtr> residuals_;
  std::vector<int32_t>& tested_;
  // The nodes whose terms judge each residual, and the nodes' parents (in
  // the damped attempt, the equations' own residuals are read).
  std::vector<int32_t> judged_;
  std::vector<Parent> parents_;
  double fraction_ = 0.0;
  double roundingLevel_ = 0.0;
  std::vector<double>& x_;
  std::vector<double>& moved_;
  std::vector<double>& kept_;
  std::vector<double>& keptF_;
  std::vector<double>& keptMoved_;
  std::vector<double> levels_;
  std::vector<double> uncertainty_;
  std::vector<double> snapped_;

  int32_t iteration_ = 0;
  NewtonEnd end_ = NewtonEnd::kOther;
  double leastSum_ = 0.0;
  double previousSum_ = 0.0;
  int32_t sinceGain_ = 0;
  bool polishing_ = false;
  // The last point measured before x, with its residuals, sensitivities and
  // sum, and the size of the step from it to x (and of the step into it).
  bool haveKept_ = false;
  double keptSum_ = 0.0;
  double keptStep_;
  double keptStepInto_;
  // While polishing, steps reuse the factors in hand (made at an earlier
  // point: each such step costs one pass); a step is taken with a Jacobian
  // of its own point before Newton is said not to go on.
  bool haveFactors_ = false;
  bool reused_ = false;  // x was reached by a step with an earlier point's factors
  bool cancelledThere_ = false;
};

}  // namespace tamrix

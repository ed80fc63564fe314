#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/SolverSettings.h"
#include "engine/expressions/Operand.h"
#include "engine/expressions/Operator.h"
#include "engine/expressions/Value.h"
#include "engine/expressions/ValueIds.h"
#include "engine/expressions/VariableSet.h"
#include "engine/propagation/PassContext.h"
#include "engine/propagation/Propagation.h"
#include "engine/solvers/LuFactorization.h"
#include "engine/solvers/MatrixInversion.h"
#include "engine/solvers/NewtonSolver.h"
#include "engine/solvers/RetryWalk.h"
#include "engine/solvers/SolverTexts.h"

namespace tamrix {

class BinaryStream;
class Recording;

// What the solve drivers answer when they succeed.
inline constexpr char kSolved[] = "Solved";
// The error text of a line whose equation a propagation found contradicted.
inline constexpr char kLineOverdetermined[] = "Overdetermined";

// The parsed equations of one document: the source text, one flat list of
// operator nodes tagged with their line numbers, the variables they name (one
// shared Value per name), one error text per line and the solver settings.
// Its operations hand the work of solving to a class for each job: the
// propagation driver (Propagation), Newton's method (NewtonSolver, with its
// damped search, DampedSearch), the retries (RetryWalk), bisection
// (Bisection), the explanations (Explainer, over a SolveState snapshot) and
// the matrix routines (MatrixInversion, beside LuFactorization).
class EquationSet : public SolverSettings {
 public:
  int32_t nequations = 0;
  std::vector<int32_t> eqlineno;
  std::string source;
  VariableSetPtr variables;
  int32_t noperations = 0;
  std::vector<OperatorPtr> operations;
  std::vector<int32_t> oplineno;
  std::vector<std::string> eqerrors;
  bool overDetermined = false;
  std::string trace;
  bool hasBeenCancelled = false;

  // Raised by WouldDetermineValue and SetsToUnset when they stopped before
  // trying everything (the user cancelled, or too many combinations): the
  // list they returned is then incomplete. Cleared when they start.
  bool explanationIncomplete = false;
  // Raised with it when WouldDetermineValue stopped because it had tried
  // as many combinations as it may (kMaxExplainedCombinations), not because
  // of a cancel.
  bool explanationAtLimit = false;
  // How many combinations of other variables WouldDetermineValue tries at
  // most.
  static constexpr int64_t kMaxExplainedCombinations = int64_t{1} << 20;

  virtual ~EquationSet();

  // Operations in slot order.

  // Replaces the equations by those of `text` (lines separated by carriage
  // returns) and returns "" or the error summary ("1 error detected",
  // "N errors detected"). Keeps the settings and the flags.
  std::string Parse(const std::string& text);

 protected:
  // A null `scope` is the empty scope.
  ValuePtr TraverseEquation(const OperandPtr& operand, int32_t lineNumber,
                            const VariableSetPtr& variableSet, const VariableSetPtr& scope);

 public:
  // The equation set's document record: the source and the six settings.
  // writeTo throws StreamError, writing nothing, for a source over 32,767
  // bytes; readFrom throws StreamError on a damaged record.
  void writeTo(BinaryStream& stream, int32_t version) const;
  // The text the record stores: the source, less the final line end that
  // Parse adds when only that line end would not fit the record's 16-bit
  // length (reading puts it back).
  std::string_view StoredSource() const;
  void readFrom(BinaryStream& stream, int32_t version);
  // Whether giving `name` a number would overdetermine the set.
  bool WouldOverdetermine(const std::string& name);
  // Empties the per-line texts (back to the parse errors), makes every
  // computed value undefined and un-fires every operator.
  void ResetTriggers();
  // The inputs whose removal would cure the overdetermination that giving
  // `name` a number would cause.
  VariableSetPtr WouldFixOverdetermine(const std::string& name);
  // Fills `sets` with every smallest combination of other variables (names
  // joined by ", ") that, given, would determine the value of `name`: a
  // combination that holds one already listed is left out. Returns the
  // count.
  int32_t WouldDetermineValue(const std::string& name, std::vector<std::string>& sets);
  // Newton-Raphson over the guessed variables propagation left undetermined,
  // retrying with some of them left out. "Solved" on success.
  std::string IterativeSolve();

 protected:
  using Matrix = MatrixInversion::Matrix;
  // Writes the inverse of `a` into `b` (LU with scaled partial pivoting).
  void InvertMatrix(Matrix& a, Matrix& b, int32_t n) { MatrixInversion::InvertMatrix(a, b, n); }
  void PartialPivotElimination(Matrix& a, int32_t n, std::vector<int32_t>& permutation) {
    MatrixInversion::PartialPivotElimination(a, n, permutation);
  }
  // What the Newton solver keeps between solves (a Newton solver made by a
  // derived set works with it too).
  NewtonWorkspace& Workspace() { return newton_; }
  // One attempt of the retry walk: InnerSolver, counted and reported; it
  // succeeds only when every guessed variable has a number afterwards.
  std::string Attempt(int32_t n, const std::vector<ValuePtr>& unknowns) {
    return walk_.Attempt(*this, n, unknowns);
  }
  // A finite number.
  bool IsNumericValue(double x) const;

 public:
  // Newton iteration from the unknowns' guesses (see NewtonSolver); `damped`
  // first runs a trust-region search (MINPACK's hybrid method) from them
  // and iterates from where it ends.
  virtual std::string InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                                  bool damped = false);
  // The retries of the walk (see RetryWalk): Newton with each of the
  // unknowns left out in turn, and (`depth` above 1) each of those retried
  // with one more left out.
  virtual std::string TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                                      int32_t depth);

  // True when some operator found its equation contradicted.
  bool IsOverdetermined() const;
  // Lists (in `sets`, counted in `count`) the sequences of up to depth + 1
  // candidates whose removal cures an overdetermined set.
  void SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                   const VariableSetPtr& candidates, const VariableSetPtr& chosen);
  // Whether the equations contradict one another with no value given: a
  // numeric propagation with every input undefined still finds a line
  // overdetermined, so no choice of inputs to unset can cure the set.
  // Leaves the set exactly as it found it.
  bool ConflictsWithoutInputs();

  // Collects the residuals of the structural pass with `values` given
  // `numbers`: a new residual, claimed under `label`, for each node found
  // overdetermined that no other label claims, in node order (into
  // `residuals`, when there is one).
  void CollectErrorValues(const std::string& label, int32_t n, const std::vector<ValuePtr>& values,
                          const std::vector<double>& numbers, int32_t& count,
                          std::vector<ValuePtr>& residuals);

  // Nested bisection over the ranged variables from index `start` on. Where
  // guessed variables are left undetermined once the ranged ones have their
  // trial numbers, each trial solves for them by Newton's method.
  std::string BisectionSolve(int32_t start);
  // Clears the cancel flag, every operator's residual and what the solvers
  // noted of why they stopped.
  void ResetErrors();
  // Why the last solve left a guessed or ranged variable's value without a
  // number, as far as a solver knows (see Stopped).
  using Stopped = tamrix::Stopped;
  Stopped WhyStopped(const Value* value) const;
  // Notes why a solver left `value` undetermined (the last note counts).
  void NoteStopped(const Value* value, Stopped why);
  // Whether the last Newton attempt ran out of iterations with its steps
  // still shrinking.
  bool NewtonRanOutClosingIn() const { return newton_.ranOutClosingIn; }
  // The recording the numeric pass under way notes its rule applications
  // in, while one is being recorded (see Recording).
  Recording* ActiveRecording() const { return pass_.recording; }
  void SetActiveRecording(Recording* recording) { pass_.recording = recording; }
  // Constraint propagation until nothing fires: "Solved", "Equations are
  // overdetermined", or the error text of a limit that stopped an integral
  // or derivative ("Integrals nested too deeply", "Integrals need too many
  // samples"; the call's value carries it too).
  std::string Solve(bool numeric);
  // Gathers the operators' messages into the per-line texts; returns them
  // all, each followed by a carriage return.
  std::string ProcessErrors();
  void copyFrom(const EquationSet& other);
  std::shared_ptr<EquationSet> copy() const;

 protected:
  // Inverts `a` in place (Gauss-Jordan with row exchanges); 0, or -1 for a
  // singular or non-finite matrix. Small matrices go to InvertDense, the
  // others to InvertBySpans; both give every entry as the plain elimination
  // over whole rows does.
  int32_t OtherMatrixInverter(Matrix& a, int32_t n) {
    return inversion_.Invert(a, n, [this] { return CancelledBetweenPivots(); });
  }
  // The two eliminations (see MatrixInversion).
  int32_t InvertDense(Matrix& a, int32_t n) {
    return inversion_.InvertDense(a, n, [this] { return CancelledBetweenPivots(); });
  }
  int32_t InvertBySpans(Matrix& a, int32_t n) {
    return inversion_.InvertBySpans(a, n, [this] { return CancelledBetweenPivots(); });
  }
  static constexpr int32_t kDenseInversionLimit = MatrixInversion::kDenseInversionLimit;

 public:
  // Lets the application run, and answers whether the user cancelled (and
  // then notes it): a large matrix takes a while, and its factorizations
  // and inversions ask between pivots.
  bool CancelledBetweenPivots();
  // Every distinct value the operators refer to (the function-name slot of a
  // call excepted), listed once after a parse or a copy.
  const std::vector<Value*>& SlotValues() {
    if (!slotValuesValid_) CollectSlotValues();
    return slotValues_;
  }

  // Work counters for measurements: node visits of the propagation passes
  // (the nodes a plain pass loop would visit), the rule applications made
  // (Operator::Solve on a node not yet fired) and the passes themselves,
  // since the set was made.
  uint64_t NodeVisits() const { return propagation_.nodeVisits; }
  uint64_t RuleApplications() const { return propagation_.ruleApplications; }
  uint64_t PropagationPasses() const { return propagation_.passes; }
  // The Newton solver's residual evaluations made by replaying a recorded
  // pass instead of a propagation pass.
  uint64_t ReplayedPasses() const { return newton_.replayedPasses; }
  // The Jacobians the Newton solver and its damped attempt have built.
  uint64_t JacobiansBuilt() const { return newton_.jacobiansBuilt; }

 protected:
  // An integral or derivative call that a propagation call holds back (see
  // Propagation::Waiting).
  using Waiting = Propagation::Waiting;
  // One visit of the propagation driver: Solve on `node`; with `hold`, an
  // integral or derivative call ready to be evaluated is not evaluated but
  // answers true (it waits for the passes to settle).
  bool VisitNode(Operator& node, bool numeric, bool hold) {
    const bool held = pass_.holdEvaluations;
    pass_.holdEvaluations = hold;
    node.Solve(numeric, *this);
    pass_.holdEvaluations = held;
    return node.TakeDeferred();
  }
  // Which waiting call to evaluate once the passes have settled: the first
  // (in node order) whose body's outside values are all known; failing that,
  // at the top (not inside an evaluation) the first not yet evaluated, and
  // inside an evaluation the first such call written in the body being
  // evaluated. -1 when there is none.
  int32_t NextEvaluation(const std::vector<Waiting>& waiting, bool numeric) const {
    return Propagation::NextEvaluation(*this, waiting, numeric);
  }
  // The samples one integral or derivative evaluated from the top may take,
  // its nested evaluations included, per interval of the integration steps:
  // enough for five nested integrals at the default 24 steps, and a bound on
  // the work whatever the steps and the nesting.
  int64_t samplesPerStep_ = int64_t{1} << 19;

 public:
  // Propagation as Solve; with `watch` given, stops as soon as that value
  // holds a number (a sample of an integral or derivative needs no more).
  std::string Propagate(bool numeric, const Value* watch) {
    const UnderWay solving(*this);
    return propagation_.Run(*this, numeric, watch);
  }
  // What the driver, the rules and the integral and derivative evaluations
  // share while a pass runs.
  PassContext& Pass() { return pass_; }
  const PassContext& Pass() const { return pass_; }
  int64_t SamplesPerStep() const { return samplesPerStep_; }
  // Each line's parse error, up to the last line that has one.
  const std::vector<std::string>& ParseErrors() const { return parseErrors_; }

 private:
  // Counts the solves and explanation searches under way on the set while
  // it lives (they nest: an integral re-solves the set, a search runs
  // propagations). Nothing may parse the set, or copy another set over it,
  // meanwhile: its nodes and values would go from under the work; a debug
  // build asserts it.
  class UnderWay {
   public:
    explicit UnderWay(EquationSet& set) : set_(set) { ++set_.solvesUnderWay_; }
    ~UnderWay() { --set_.solvesUnderWay_; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;

   private:
    EquationSet& set_;
  };
  int32_t solvesUnderWay_ = 0;

  // Each line's parse error, put back into eqerrors by ResetTriggers.
  std::vector<std::string> parseErrors_;
  // Every distinct value the operators refer to (the function-name slot of a
  // call excepted), for ResetTriggers; rebuilt after a parse or a copy.
  std::vector<Value*> slotValues_;
  bool slotValuesValid_ = false;
  void CollectSlotValues();
  NewtonWorkspace newton_;
  MatrixInversion inversion_;
  Propagation propagation_;
  PassContext pass_;
  // Integral and derivative calls whose bodies TraverseEquation is inside,
  // innermost last, with their bound variables.
  struct OpenCall {
    Operator::CallInfo* info;
    const Value* bound;
  };
  std::vector<OpenCall> openCalls_;
  int32_t bodyDepth_ = 0;
  // Records a value that an expression names: for every call whose body is
  // being registered and that does not bind the value itself (or inside),
  // a value its body reads from outside.
  void NoteBodyInput(const ValuePtr& value);

  RetryWalk walk_;
  // What the solvers noted of why they left values undetermined, by value
  // (the last note for a value counts).
  std::vector<std::pair<const Value*, Stopped>> stopped_;
};

using EquationSetPtr = std::shared_ptr<EquationSet>;

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/explanation/Explainer.h"
#include "engine/expressions/EquationNodes.h"
#include "engine/expressions/Operand.h"
#include "engine/expressions/Operator.h"
#include "engine/expressions/SolveContext.h"
#include "engine/expressions/SolverSettings.h"
#include "engine/expressions/Trace.h"
#include "engine/expressions/Value.h"
#include "engine/expressions/VariableSet.h"
#include "engine/propagation/Propagator.h"
#include "engine/solvers/NewtonSolver.h"
#include "engine/solvers/RetryWalk.h"
#include "engine/solvers/SolverCalls.h"
#include "engine/solvers/SolverTexts.h"

namespace tamrix {

class BinaryStream;
class DigitCheck;

// The parsed equations of one document: what a parse made (EquationNodes:
// the source text, one flat list of operator nodes tagged with their line
// numbers, the variables they name, one text per line), the solver
// settings, and the working state of its solves (a Propagator, which the
// jobs of solving get instead of the set). Its operations hand the work of
// solving to a class for each job: the
// propagation driver (Propagation), Newton's method (NewtonSolver, with its
// damped search, DampedSearch), the retries (RetryWalk), bisection
// (Bisection) and the explanations (Explainer, over a SolveState snapshot).
class EquationSet : private SolverCalls {
 public:
  EquationSet();
  virtual ~EquationSet();
  EquationSet(const EquationSet&) = delete;
  EquationSet& operator=(const EquationSet&) = delete;

  // What the last parse made, read only: the lines, their texts and the
  // nodes (see EquationNodes).
  int32_t nequations() const { return nodes_.nequations; }
  const std::vector<int32_t>& eqlineno() const { return nodes_.eqlineno; }
  const std::string& source() const { return nodes_.source; }
  const VariableSetPtr& variables() const { return nodes_.variables; }
  int32_t noperations() const { return nodes_.noperations; }
  const std::vector<OperatorPtr>& operations() const { return nodes_.operations; }
  const std::vector<int32_t>& oplineno() const { return nodes_.oplineno; }
  const std::vector<std::string>& eqerrors() const { return nodes_.eqerrors; }
  // Each line's parse error, up to the last line that has one.
  const std::vector<std::string>& ParseErrors() const { return nodes_.parseErrors; }
  // Set by Solve when a node turned out overdetermined, cleared by
  // ResetTriggers.
  bool overDetermined() const { return solve_.overDetermined; }
  // Raised when a cancel request of the user was seen during a solve;
  // cleared by ResetErrors.
  bool hasBeenCancelled() const { return solve_.hasBeenCancelled(); }
  // Raised by WouldDetermineValue and SetsToUnset when they stopped before
  // trying everything (the user cancelled, or too many combinations): the
  // list they returned is then incomplete. Cleared when they start.
  bool explanationIncomplete() const { return searchEnd_.incomplete; }
  // Raised with it when WouldDetermineValue stopped because it had tried
  // as many combinations as it may, not because of a cancel.
  bool explanationAtLimit() const { return searchEnd_.atLimit; }

  // The six settings of the solvers, which the document record stores and
  // the preferences dialog edits.
  const SolverSettings& settings() const { return settings_; }
  SolverSettings& settings() { return settings_; }
  // The settings of a new document.
  void SetDefaults() { settings_.SetDefaults(); }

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
  void ResetTriggers() { solve_.ResetTriggers(); }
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
  std::string IterativeSolve() override;

 protected:
  // What the Newton solver keeps between solves (a Newton solver made by a
  // derived set works with it too), and the working state it works on.
  NewtonWorkspace& Workspace() { return newton_; }
  Propagator& Solving() { return solve_; }
  // One attempt of the retry walk: InnerSolver, counted and reported; it
  // succeeds only when every guessed variable has a number afterwards.
  std::string Attempt(int32_t n, const std::vector<ValuePtr>& unknowns) {
    return walk_.Attempt(*this, n, unknowns).text;
  }

 public:
  // Newton iteration from the unknowns' guesses (see NewtonSolver); a
  // damped attempt first runs a trust-region search (MINPACK's hybrid
  // method) from them and iterates from where it ends.
  NewtonOutcome InnerSolver(int32_t n, const std::vector<ValuePtr>& unknowns,
                            NewtonAttempt attempt = NewtonAttempt::kPlain) override;
  // The retries of the walk (see RetryWalk): Newton with each of the
  // unknowns left out in turn, and (`depth` above 1) each of those retried
  // with one more left out.
  std::string TryWithRemoving(int32_t n, const std::vector<ValuePtr>& unknowns,
                              int32_t depth) override;

  // True when some operator found its equation contradicted.
  bool IsOverdetermined() const { return solve_.IsOverdetermined(); }
  // Lists (in `sets`, counted in `count`) the sequences of up to depth + 1
  // candidates whose removal cures an overdetermined set.
  void SetsToUnset(int32_t& count, std::vector<VariableSetPtr>& sets, int32_t depth,
                   const VariableSetPtr& candidates, const VariableSetPtr& chosen);
  // Whether the equations contradict one another with no value given: a
  // numeric propagation with every input undefined still finds a line
  // overdetermined, so no choice of inputs to unset can cure the set.
  // Leaves the set exactly as it found it.
  bool ConflictsWithoutInputs();

  // Nested bisection over the ranged variables from index `start` on. Where
  // guessed variables are left undetermined once the ranged ones have their
  // trial numbers, each trial solves for them by Newton's method.
  std::string BisectionSolve(int32_t start) override;
  // Clears the cancel flag, every operator's residual and what the solvers
  // noted of why they stopped.
  void ResetErrors() { solve_.ResetErrors(); }
  // Why the last solve left a guessed or ranged variable's value without a
  // number, as far as a solver knows (see Stopped).
  using Stopped = tamrix::Stopped;
  Stopped WhyStopped(const Value* value) const { return solve_.WhyStopped(value); }
  // The first line (from 1) naming `value` whose text is an error other
  // than an overdetermination; 0 when there is none.
  int32_t ErrorLineNaming(const Value* value) const;
  // Constraint propagation until nothing fires: "Solved", "Equations are
  // overdetermined", or the error text of a limit that stopped an integral
  // or derivative ("Integrals nested too deeply", "Integrals need too many
  // samples"; the call's value carries it too).
  std::string Solve(bool numeric) { return solve_.Solve(numeric); }
  // Numeric propagation as Solve(true), its rule applications traced for
  // CheckDigits.
  std::string SolveTraced();
  // After a solve, its numbers worked out again in quadruple precision
  // (see DigitCheck): the numbers shown, 0 where a number is 0 to what
  // rounding leaves of it, errors where its digits are not known or it
  // underflows, and the contradictions. `traced`: the set stands as
  // SolveTraced left it; otherwise a traced pass runs first, with the
  // numbers the solvers found for guessed and ranged variables given.
  // `solved`: the solver that ran found every root (they are refined).
  void CheckDigits(bool traced, bool solved);
  // Gathers the operators' messages into the per-line texts; returns them
  // all, each followed by a carriage return.
  std::string ProcessErrors() { return solve_.ProcessErrors(); }
  void copyFrom(const EquationSet& other);
  std::shared_ptr<EquationSet> copy() const;

  // Work counters for measurements: node visits of the propagation passes
  // (the nodes a plain pass loop would visit), the rule applications made
  // (Operator::Solve on a node not yet fired) and the passes themselves,
  // since the set was made.
  uint64_t NodeVisits() const { return solve_.Driver().nodeVisits; }
  uint64_t RuleApplications() const { return solve_.Driver().ruleApplications; }
  uint64_t PropagationPasses() const { return solve_.Driver().passes; }
  // The Newton solver's residual evaluations made by replaying a recorded
  // pass instead of a propagation pass.
  uint64_t ReplayedPasses() const { return newton_.replayedPasses; }
  // The Jacobians the Newton solver and its damped attempt have built.
  uint64_t JacobiansBuilt() const { return newton_.jacobiansBuilt; }

 protected:
  // The samples one integral or derivative evaluated from the top may take
  // per interval of the integration steps (see SolveContext).
  void SetSamplesPerStep(int64_t samples) { solve_.SetSamplesPerStep(samples); }

 private:
  EquationNodes nodes_;
  SolverSettings settings_;
  Propagator solve_;

  // The last traced pass (see SolveTraced), and the check of its numbers
  // with its working lists (made on first use; a copy of the set starts
  // without).
  Trace passTrace_;
  struct Checking {
    std::unique_ptr<DigitCheck> check;
    Checking();
    ~Checking();
    Checking(const Checking&);
    Checking& operator=(const Checking&) { return *this; }
  };
  Checking checking_;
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

  NewtonWorkspace newton_;
  RetryWalk walk_;
  // How the last explanation search ended.
  SearchEnd searchEnd_;
};

using EquationSetPtr = std::shared_ptr<EquationSet>;

}  // namespace tamrix

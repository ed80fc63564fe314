#pragma once

#include <string>
#include <vector>

#include "engine/EquationSet.h"
#include "engine/expressions/Value.h"
#include "model/DocumentContents.h"

namespace tamrix {

// Texts of the status line that the document writes in more than one place.
inline constexpr char kCancelled[] = "Cancelled";
inline constexpr char kUnableToSolve[] = "Unable to solve";
// Line errors of an integral or derivative that a limit stopped, as the
// engine writes them; the status line shows them even after a solver has
// answered "Solved".
inline constexpr char kIntegralsNestedTooDeeply[] = "Integrals nested too deeply";
inline constexpr char kIntegralsNeedTooManySamples[] = "Integrals need too many samples";

// One solve of a document: the Input column onto the equation set's values,
// constraint propagation, then nested bisection or Newton iteration, then
// the operators' error texts.
namespace SolveCycle {

// What one run answered. `status` is what the status line shows afterwards:
// the propagation's answer, replaced by "Solved", "Cancelled" or "Unable to
// solve" when a bisection or a Newton solve ran, and then (unless it is
// "Cancelled") by the error text of a line whose integral a limit stopped,
// or, in place of "Solved", by the first line's error text.
struct Result {
  std::string propagation;  // Solve(true)
  bool solverRan = false;   // a bisection or a Newton solve ran
  std::string solver;       // BisectionSolve(0) or IterativeSolve(); empty when neither ran
  std::string messages;     // ProcessErrors
  std::string status;
};

// What the Output cell of a row with an Input of none of the forms below
// shows.
inline constexpr char kNotANumber[] = "Not a number";

// Whether an Input text is empty, a number, a guess "?g" or a range "?a:b"
// (numbers as Val reads them, blanks around them allowed, nothing else),
// each number one a Double holds to the digits shown.
bool IsValidInput(const std::string& input);
// Why an Input text is not valid: "Not a number", "Number too small" (not
// zero, but below the smallest normal Double) or "Number too large"; empty
// for a valid one.
std::string InputError(const std::string& input);

// One Input text onto a value: empty makes it undefined ("compute it"), a
// number gives it, "?g" makes it undefined with the guess g, "?a:b" with the
// range a to b. Each kind releases the marks the other kinds leave, so that
// changing "?-5:0" into "?1" solves from the guess 1. Any other text is no
// input at all (as if empty); false then.
bool ApplyInput(Value& value, const std::string& input);

// The Input column of `rows` onto the values of `set`: rows whose name is
// empty or a comment (it starts with an apostrophe), and names the set does
// not hold, are skipped.
void ApplyInputs(EquationSet& set, const std::vector<VariableRow>& rows);

// Whether some variable carries a range (bisection runs), or a guess
// (Newton iteration runs when no variable carries a range).
bool NeedBinarySearch(const EquationSet& set);
bool NeedIterativeSolve(const EquationSet& set);

// Clears the set's errors and triggers, applies the Input column, runs
// constraint propagation and then the solver the inputs ask for, and
// gathers the error texts. Nothing is shown on the way: the propagation's
// answer is only an interim one while a solver still works.
Result Run(EquationSet& set, const std::vector<VariableRow>& rows);
// Run in two halves, so that a caller may give a value of its own between
// them (a graph's X at one point of its sweep): the clearing and the Input
// column, then everything from the propagation on.
void Prepare(EquationSet& set, const std::vector<VariableRow>& rows);
Result SolvePrepared(EquationSet& set);

}  // namespace SolveCycle

}  // namespace tamrix

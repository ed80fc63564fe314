#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EquationSet.h"
#include "engine/expressions/Value.h"
#include "model/DisplayPreferences.h"
#include "model/DocumentContents.h"
#include "model/GraphComputation.h"

namespace tamrix {

// Status line texts of the solve cycle's refresh.
inline constexpr char kOverdeterminedStatus[] =
    "Equation set is overdetermined - click here to find out more";
inline constexpr char kUndeterminedStatus[] =
    "Some value or values could not be computed - click on the ???s";
// What follows the reason the status line names for a "???" row.
inline constexpr char kClickTheMarks[] = " - click on the ???s";
// The status mark of a variable whose value could not be computed.
inline constexpr char kUndetermined[] = "???";
// What the status line says while work runs, until its result is known.
inline constexpr char kSolvingStatus[] = "Solving\u2026 (press Escape to stop)";
inline constexpr char kGraphingStatus[] = "Computing graph\u2026 (press Escape to stop)";
inline constexpr char kExplainingStatus[] = "Looking for explanations\u2026 (press Escape to stop)";

// An equation document without any window: the equation set with its
// settings, the equations list and the variables table as rows of texts
// (Input column included), the display preferences record and the graphing
// tab's fields and colours, with the operations that turn edits of these
// into parses, solves, explanations, graphs and files. A window shows the
// rows and fields and hands every edit of them to the document.
class Document {
 public:
  // A new document (see Open).
  Document();

  std::shared_ptr<EquationSet> equations;
  std::shared_ptr<DisplayPreferences> dispPrefs;
  std::vector<EquationRow> equationRows;
  std::vector<VariableRow> variableRows;
  GraphSettings graph;
  // Set by the refresh of the variables table when a shown output has no
  // computed value.
  bool someUndefined = false;
  // The samples of the last graph computation that reached its end.
  GraphSamples graphSamples;

  // Receives every text for the status line, as soon as it is known.
  std::function<void(const std::string& status)> ShowStatus;
  // Runs a solve; a window wraps it to stay responsive and take Escape.
  std::function<void(const std::function<void()>& solve)> WhileBusy;

  // A new equation set with the default settings, a new display preferences
  // record and the default colours of the four Y rows (black, red, green,
  // blue). The tables are left as they are.
  void Open();

  // -- Solve cycle --------------------------------------------------------
  // The Input column onto `set` (see SolveCycle::ApplyInputs).
  void SnarfVariablesTo(EquationSet& set) const;
  // Solves with the present inputs and refreshes both tables. The status
  // line says that a solve runs, then, once it has ended, its outcome.
  void DoSolution();
  // Rewrites the Name, Output and status cells of every row, appends a row
  // for each variable of the set not listed yet (internal "$" names left
  // out) and keeps an entry row at the end.
  void UpdateVariables();
  void UpdateOneVariable(size_t row, const std::string& name, const ValuePtr& value);
  // Appends an entry row when the table is empty or its last row has an
  // Input.
  void AddExtraVariable();
  // Writes each line's error text into the equations list and shows the
  // overdetermined or undetermined text when that applies.
  void UpdateEquations();

  // -- Lists --------------------------------------------------------------
  // Appends an entry row when the list is empty or its last row has an
  // equation.
  void AddExtraEquation();
  // Parses the texts of all equation rows into the set; solves when every
  // line parsed, shows the parse result otherwise.
  void ParseEquations();
  // After an edit of a row's Input: clears the row's Output when the Input
  // is not empty, then solves.
  void InputEdited(size_t row);
  // Lists a variable by name with an empty value; false (nothing changes)
  // when the name is listed already.
  bool InsertVariable(const std::string& name);
  // Whether a row holds `name` (compared as the tables compare names).
  bool IsListed(const std::string& name) const;
  // Gives row `row` the variable `name` with an empty value and keeps an
  // entry row at the end.
  void ListVariable(size_t row, const std::string& name);

  // -- Explanations -------------------------------------------------------
  struct Explanation {
    // The text above the list of sets or, when there is no set, the
    // message to show instead.
    std::string text;
    std::vector<std::string> sets;
    // The search stopped before it tried everything (Escape, or a cap).
    bool incomplete = false;
    // The equations contradict one another whatever the inputs: the text
    // names the lines marked overdetermined and there is no list.
    bool equationsConflict = false;
  };
  // Why `name` has no value: the sets of other variables that would
  // determine it, after what stopped it when something did (an error on a
  // line that names it, a range without a sign change, Newton's method not
  // converging from its guess or running out of iterations); a guess is
  // suggested only for a variable with neither a guess nor a range.
  Explanation ExplainUndetermined(const std::string& name);
  // What stopped the solve of a variable left without a value, as a short
  // text for the status line and a sentence for its explanation; both empty
  // when nothing did (it is merely not determined).
  struct Stop {
    std::string status;
    std::string explanation;
  };
  Stop WhyStopped(const std::string& name) const;
  // Which sets of inputs to remove to cure an overdetermined set.
  Explanation ExplainOverdetermined();

  // -- Files --------------------------------------------------------------
  // Everything a document file stores. Empty rows at the end of the
  // variables table (the entry row) are not part of it.
  DocumentContents Contents() const;
  // Takes what a complete, checked read gave: the equation set, the
  // variables table, the display preferences and the graph settings the
  // file held, and one equation row per line of the parsed text with its
  // error text. Nothing is solved.
  void Apply(const DocumentContents& contents);

  // -- Graph --------------------------------------------------------------
  // Computes the graph of the present settings and inputs; on success the
  // samples replace graphSamples, otherwise they stay as they were.
  GraphOutcome ComputeGraph();

 private:
  // The last parse failed and nothing was solved since: every value is
  // uncomputed because of the line that failed.
  bool unsolvedByParse_ = false;
  void Show(const std::string& status) const;
  // Writes each line's error text into its row of the equations list.
  void WriteLineStatuses();
  // The overdetermined or undetermined text when one applies (naming what
  // stopped the first "???" row, if anything did), else `status`.
  std::string RefreshedStatus(const std::string& status) const;
};

}  // namespace tamrix

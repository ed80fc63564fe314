/*
 * Connects an equation set to the two lists of a document window. Each equation row holds one line
 * of text, and the lines are parsed together as one source. Each variable row has an input that
 * feeds the solve, and an output and a mark that show its result. ParseEquations joins and parses
 * the lines, then either solves through DoSolution or records that a line failed. Both paths then
 * refresh the variable rows, the line statuses and the status line. WhyStopped and the Explain
 * methods turn what the set noted into texts, Contents and Apply convert to and from the stored
 * form, and ComputeGraph fills graphSamples.
 */
#include "model/Document.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "engine/explanation/Explainer.h"
#include "engine/expressions/Variable.h"
#include "engine/expressions/VariableSet.h"
#include "model/SolveCycle.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

// The status cell of a line that failed to parse, until the refresh writes
// its error text there.
constexpr char kLineError[] = "ERROR";
// Appended when a search for sets stopped early; ExplainUndetermined uses a text naming the limit
// instead when the limit itself was reached.
constexpr char kIncompleteNote[] =
    "\n(The search was stopped before it tried every combination, so the list may be "
    "incomplete.)";
// The most combinations the "???" search tries, as the texts name it.
const std::string kCombinationLimit =
    Str(static_cast<long long>(Explainer::kMaxExplainedCombinations));
// Colours given as red, green and blue components, one entry per graph row in order.
constexpr const char* kDefaultColors[kGraphRows] = {"0,0,0", "255,0,0", "0,255,0", "0,0,255"};

}  // namespace

Document::Document() { Open(); }

void Document::Open() {
  // The set is replaced rather than cleared, so anything else sharing the old set keeps it.
  equations = std::make_shared<EquationSet>();
  equations->SetDefaults();
  dispPrefs = std::make_shared<DisplayPreferences>();
  // Only the colours are reset here; the other graph fields keep whatever they held.
  for (int i = 0; i < kGraphRows; ++i) graph.rows[static_cast<size_t>(i)].color = kDefaultColors[i];
}

void Document::Show(const std::string& status) const {
  // With no status handler attached, status texts are dropped.
  if (ShowStatus) ShowStatus(status);
}

// ---------------------------------------------------------------------------
// Solve cycle

void Document::SnarfVariablesTo(EquationSet& set) const {
  // Copies the inputs typed in the variable rows into the set; ParseEquations calls this right
  // before DoSolution.
  SolveCycle::ApplyInputs(set, variableRows);
}

void Document::DoSolution() {
  // A solve clears the parse-failure flag, which WhyStopped and ExplainUndetermined read to blame
  // a broken line instead of the solver.
  unsolvedByParse_ = false;
  Show(kSolvingStatus);
  auto solve = [this] {
    const SolveCycle::Result result = SolveCycle::Run(*equations, variableRows);
    UpdateVariables();
    WriteLineStatuses();
    // A cancel replaces the refreshed status, which would otherwise report overdetermination or
    // undetermined variables.
    Show(equations->hasBeenCancelled() ? std::string(kCancelled) : RefreshedStatus(result.status));
  };
  // WhileBusy, when set, is handed the solve to run; without it the solve runs here and now.
  if (WhileBusy) {
    WhileBusy(solve);
  } else {
    solve();
  }
}

void Document::UpdateVariables() {
  // Cleared here and set again by UpdateOneVariable for any row that ends up marked undetermined;
  // RefreshedStatus reads it.
  someUndefined = false;
  std::unordered_set<std::string> shown;
  const VariableSetPtr& set = equations->variables();
  // Listed rows are refreshed first and in their own order, and shown collects their names so the
  // second pass skips them.
  for (size_t r = 0; r < variableRows.size(); ++r) {
    BackgroundTasks();
    const std::string name = variableRows[r][kColName];
    UpdateOneVariable(r, name, set ? set->Lookup(name) : nullptr);
    shown.insert(name);
  }
  if (set) {
    for (int32_t i = 0; i < set->nvariables; ++i) {
      BackgroundTasks();
      const Variable& variable = *set->variables[i];
      // Names starting with '$' are never added to the list, and neither are names that exactly
      // match a listed row.
      if ((!variable.name.empty() && variable.name[0] == '$') || shown.count(variable.name)) {
        continue;
      }
      // A trailing row with an empty name is reused, so a new variable fills the blank row instead
      // of being added after it.
      if (variableRows.empty() || !variableRows.back()[kColName].empty()) {
        variableRows.emplace_back();
      }
      UpdateOneVariable(variableRows.size() - 1, variable.name, variable.value);
    }
  }
  // Adds a fresh entry row when the last row's Input is no longer empty.
  AddExtraVariable();
}

void Document::UpdateOneVariable(size_t row, const std::string& name, const ValuePtr& value) {
  // A row index outside the list is ignored.
  if (row >= variableRows.size()) return;
  VariableRow& cells = variableRows[row];
  cells[kColName] = name;
  std::string mark;
  const std::string& input = cells[kColInput];
  const std::string problem = SolveCycle::InputError(input);
  if (!value) {
    // A variable no equation names: its row still says when its Input is
    // not a number the solve could take.
    cells[kColOutput] = problem;
  } else {
    const bool valid = problem.empty();
    // Output is written only when the solve supplied the value: an input that is invalid, empty,
    // or starts with '?'. A plain number input, such as "3", keeps its Output as it was, and its
    // mark is cleared.
    if (!valid || input.empty() || input[0] == '?') {
      if (value->HasNumberValue(true)) {
        cells[kColOutput] = Str(value->numberval);
      } else if (value->HasErrorValue(true)) {
        cells[kColOutput] = value->error;
      } else {
        cells[kColOutput] = "";
        // Neither a number nor an error: the row gets the undetermined mark, and someUndefined
        // turns true for RefreshedStatus.
        mark = kUndetermined;
        someUndefined = true;
      }
      // The solve took the variable as having no input: the row says why.
      if (!valid) cells[kColOutput] = problem;
    }
  }
  // Any earlier mark is cleared from every row that was not found undetermined this time.
  cells[kColStatus] = mark;
}

void Document::AddExtraVariable() {
  // Keeps one entry row at the end: a new one is added only when the last row's Input is filled.
  if (variableRows.empty() || !variableRows.back()[kColInput].empty()) {
    variableRows.emplace_back().entry = true;
  }
}

void Document::UpdateEquations() {
  WriteLineStatuses();
  // Otherwise the status line keeps its text.
  const std::string status = RefreshedStatus("");
  if (!status.empty()) Show(status);
}

void Document::WriteLineStatuses() {
  // Stops at the shorter of the set's lines and the rows, so no index goes past either list.
  for (int32_t i = 0; i < equations->nequations() && static_cast<size_t>(i) < equationRows.size();
       ++i) {
    BackgroundTasks();
    const auto line = static_cast<size_t>(i);
    equationRows[line][kColLineStatus] = equations->eqerrors()[line];
  }
}

std::string Document::RefreshedStatus(const std::string& status) const {
  // Overdetermination outranks every other status, including the text passed in.
  if (equations->IsOverdetermined()) return kOverdeterminedStatus;
  if (!someUndefined) return status;
  for (const VariableRow& row : variableRows) {
    if (row[kColStatus] != kUndetermined) continue;
    // The first undetermined row with a known cause decides the text; for example, a row stopped
    // by kNoSignChange gives "No sign change in the range of x" followed by kClickTheMarks.
    const Stop stop = WhyStopped(row[kColName]);
    if (!stop.status.empty()) return stop.status + kClickTheMarks;
  }
  return kUndeterminedStatus;
}

Document::Stop Document::WhyStopped(const std::string& name) const {
  Stop stop;
  const VariableSetPtr& set = equations->variables();
  const ValuePtr value = set ? set->Lookup(name) : nullptr;
  // A name missing from the set, or a value that has a number, has nothing to report: both texts
  // stay empty.
  if (!value || value->HasNumberValue(true)) return stop;
  // A line that does not parse leaves every value of the set uncomputed.
  if (unsolvedByParse_) {
    const std::vector<std::string>& errors = equations->ParseErrors();
    for (size_t i = 0; i < errors.size(); ++i) {
      if (errors[i].empty()) continue;
      const std::string line = Str(static_cast<long long>(i + 1));
      stop.status = errors[i] + " on line " + line;
      stop.explanation = name + " was not computed: line " + line + " says \"" + errors[i] +
                         "\", and nothing is solved until every line reads as an equation.";
      return stop;
    }
  }
  // An error on a line that names the variable.
  if (const int32_t line = equations->ErrorLineNaming(value.get()); line > 0) {
    const std::string& error = equations->eqerrors()[static_cast<size_t>(line - 1)];
    stop.status = error + " on line " + Str(line);
    stop.explanation =
        name + " could not be computed: line " + Str(line) + " says \"" + error + "\".";
    return stop;
  }
  // kNothingNoted leaves both texts empty, which callers read as no known cause.
  switch (equations->WhyStopped(value.get())) {
    case EquationSet::Stopped::kNothingNoted: break;
    case EquationSet::Stopped::kNoSignChange:
      stop.status = "No sign change in the range of " + name;
      stop.explanation = "The equation that determines " + name +
                         " does not change sign over its range, so bisection found no root "
                         "there. Try another range (?low:high).";
      break;
    case EquationSet::Stopped::kNotConverged:
      stop.status = std::string(kUnableToSolve) + ": Newton's method did not converge";
      stop.explanation = "Newton's method did not converge from the guess for " + name +
                         ". Try another guess, or a range (?low:high).";
      break;
    case EquationSet::Stopped::kBisectionLimit:
      stop.status = std::string(kUnableToSolve) + ": bisection reached its iteration limit";
      stop.explanation = "Bisection reached its iteration limit before the digits of " + name +
                         " settled. Raise Maximum Iterations in Edit > Preferences, or narrow "
                         "the range.";
      break;
    case EquationSet::Stopped::kNotSettled:
      stop.status = std::string(kUnableToSolve) + ": Newton's method did not settle";
      stop.explanation =
          "Newton's method came close to a value of " + name +
          " but its digits did not settle within the iteration limit. A multiple root (where an "
          "equation only touches zero, as (x - 1)*(x - 1) = 0 does) cannot be settled to the "
          "digits shown: write it as a power ((x - 1)^2 = 0), give a range, or raise Maximum "
          "Iterations in Edit > Preferences.";
      break;
  }
  return stop;
}

// ---------------------------------------------------------------------------
// Lists

void Document::AddExtraEquation() {
  // Keeps one blank equation row at the end to type into.
  if (equationRows.empty() || !equationRows.back()[kColEquation].empty()) {
    equationRows.emplace_back().entry = true;
  }
}

void Document::ParseEquations() {
  std::string source;
  // Each row becomes one line ended by '\r', so line i of the source is row i; Apply splits the
  // source on the same character.
  for (const EquationRow& row : equationRows) {
    BackgroundTasks();
    source += row[kColEquation];
    source += '\r';
  }
  const std::string message = equations->Parse(source);
  bool failed = false;
  // A failing row shows kLineError only until WriteLineStatuses, called through UpdateEquations
  // below, writes the line's own error text there.
  for (int32_t i = 0; i < equations->nequations(); ++i) {
    BackgroundTasks();
    const auto line = static_cast<size_t>(i);
    if (!equations->eqerrors()[line].empty()) {
      if (line < equationRows.size()) equationRows[line][kColLineStatus] = kLineError;
      failed = true;
    }
  }
  // Triggers are reset, inputs applied and the set solved only when every line parsed; otherwise
  // the flag lets the explanations blame the failing line.
  if (!failed) {
    equations->ResetTriggers();
    SnarfVariablesTo(*equations);
    DoSolution();
  } else {
    unsolvedByParse_ = true;
    Show(message);
  }
  UpdateVariables();
  UpdateEquations();
  // The refresh above may have put the overdetermined or "???" text over
  // the "Cancelled" of the solve: a cancel has the last word.
  if (!failed && equations->hasBeenCancelled()) Show(kCancelled);
}

void Document::InputEdited(size_t row) {
  // A new number input would otherwise keep the old computed Output, because UpdateOneVariable
  // leaves Output alone for plain number inputs.
  if (row < variableRows.size() && !variableRows[row][kColInput].empty()) {
    variableRows[row][kColOutput] = "";
  }
  DoSolution();
}

bool Document::IsListed(const std::string& name) const {
  for (const VariableRow& row : variableRows) {
    // Names count as listed whenever TextEquals treats them as equal.
    if (TextEquals(row[kColName], name)) return true;
  }
  return false;
}

void Document::ListVariable(size_t row, const std::string& name) {
  // The new Value carries no number or error, so UpdateOneVariable treats the row like any value
  // the solve did not determine.
  UpdateOneVariable(row, name, std::make_shared<Value>());
  AddExtraVariable();
}

bool Document::InsertVariable(const std::string& name) {
  // A name already listed is refused: false is returned and the rows are unchanged.
  if (IsListed(name)) return false;
  // A trailing row with an empty name is reused, as in UpdateVariables.
  if (variableRows.empty() || !variableRows.back()[kColName].empty()) variableRows.emplace_back();
  ListVariable(variableRows.size() - 1, name);
  return true;
}

// ---------------------------------------------------------------------------
// Explanations

Document::Explanation Document::ExplainUndetermined(const std::string& name) {
  Explanation explanation;
  // What stopped it (the search below restores the set, but not what the
  // solvers noted, so it is read first).
  const Stop stop = WhyStopped(name);
  // Nothing was solved: no value given would change that until the line
  // that failed to parse is mended.
  if (unsolvedByParse_ && !stop.explanation.empty()) {
    explanation.text = stop.explanation;
    return explanation;
  }
  const ValuePtr value = equations->variables() ? equations->variables()->Lookup(name) : nullptr;
  // A guess or a range means the user already gave a starting point, so the guessing hint would
  // not help.
  const bool hasStart = value && (value->hasGuess || value->hasRange);
  // Returns how many sets were found, and the sets list may hold more than that, so it is cut to n
  // below.
  const int32_t n = equations->WouldDetermineValue(name, explanation.sets);
  explanation.incomplete = equations->explanationIncomplete();
  // Separates a search that hit the combination cap from one stopped for another reason, to choose
  // which note the text gets.
  const bool atLimit = explanation.incomplete && equations->explanationAtLimit();
  // The cases are tried in order: search cut at the cap, search stopped for another reason, a
  // solver's reason, a failed starting point, then the guessing hint.
  if (n < 1) {
    explanation.sets.clear();
    // A search cut short proves nothing: no guessing hint then.
    if (atLimit) {
      explanation.text = "The search for sets of variables that would determine " + name +
                         " reached its limit of " + kCombinationLimit +
                         " combinations before it found one.";
    } else if (explanation.incomplete) {
      explanation.text = "The search for sets of variables that would determine " + name +
                         " was stopped before it found one.";
    } else if (!stop.explanation.empty()) {
      explanation.text = stop.explanation;
    } else if (hasStart) {
      explanation.text = "Nothing determines " + name +
                         ": no set of other variables would, and its starting point led to no "
                         "value.";
    } else {
      explanation.text = "Try guessing a value for " + name +
                         " by entering a question mark followed by a number in the input "
                         "column e.g. ?2.3";
    }
    return explanation;
  }
  if (static_cast<size_t>(n) < explanation.sets.size()) {
    explanation.sets.resize(static_cast<size_t>(n));
  }
  explanation.text = "If you want the value of " + name +
                     " you will have to set one of the sets of variables below";
  // The solver's reason, when there is one, comes first, above the request to set one of the sets.
  if (!stop.explanation.empty()) explanation.text = stop.explanation + "\n" + explanation.text;
  if (atLimit) {
    explanation.text += "\n(The search reached its limit of " + kCombinationLimit +
                        " combinations, so the list may be incomplete.)";
  } else if (explanation.incomplete) {
    explanation.text += kIncompleteNote;
  }
  return explanation;
}

Document::Explanation Document::ExplainOverdetermined() {
  // No input takes part in a contradiction among the equations themselves:
  // the lines that show it are what the user can change.
  if (equations->ConflictsWithoutInputs()) {
    // Collects the source line of each operation flagged overdetermined; one line can hold several
    // operations, hence the sort and de-duplication.
    std::vector<int32_t> lines;
    for (int32_t i = 0; i < equations->noperations(); ++i) {
      BackgroundTasks();
      const auto node = static_cast<size_t>(i);
      if (equations->operations()[node]->overdetermined)
        lines.push_back(equations->oplineno()[node]);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    Explanation explanation;
    explanation.equationsConflict = true;
    explanation.text =
        "The equations themselves conflict, whatever the inputs, so unsetting inputs cannot fix "
        "this.";
    if (!lines.empty()) {
      std::string named = lines.size() == 1 ? " Look at line " : " Look at lines ";
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) named += i + 1 == lines.size() ? " and " : ", ";
        named += Str(static_cast<int>(lines[i]));
      }
      explanation.text += named + ", marked overdetermined.";
    }
    return explanation;
  }
  // Only variables tagged as inputs are offered for unsetting.
  auto candidates = std::make_shared<VariableSet>();
  if (equations->variables()) {
    for (int32_t i = 0; i < equations->variables()->nvariables; ++i) {
      BackgroundTasks();
      const VariablePtr& variable = equations->variables()->variables[i];
      if (TextEquals(variable->value->tag, kTagInput)) candidates->Add(variable);
    }
  }
  int32_t count = 0;
  std::vector<VariableSetPtr> found;
  equations->SetsToUnset(count, found, equations->settings().maxToRemove, candidates,
                         std::make_shared<VariableSet>());
  Explanation explanation;
  // Stops at the smaller of count and the number of sets returned.
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(found.size()); ++i) {
    explanation.sets.push_back(found[static_cast<size_t>(i)]->asString());
  }
  explanation.incomplete = equations->explanationIncomplete();
  // A stopped search that found some sets still lists them, followed by the incomplete note.
  if (explanation.incomplete && explanation.sets.empty()) {
    explanation.text =
        "The search for inputs whose removal would cure the overdetermination was stopped "
        "before it found any.";
    return explanation;
  }
  explanation.text =
      "The equations are overdetermined, to fix this unset one of the sets of variables below";
  if (explanation.incomplete) explanation.text += kIncompleteNote;
  return explanation;
}

// ---------------------------------------------------------------------------
// Files

DocumentContents Document::Contents() const {
  DocumentContents contents;
  contents.equations = equations;
  contents.variableRows = variableRows;
  // The entry row is a place to type, not a row of the document: stored, it
  // would come back as a row plus a new entry row, one more at every save.
  auto empty = [](const VariableRow& row) {
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [](const std::string& cell) { return cell.empty(); });
  };
  // Every trailing row whose cells are all empty is dropped; for example, rows [a, b, blank] are
  // stored as [a, b].
  while (!contents.variableRows.empty() && empty(contents.variableRows.back())) {
    contents.variableRows.pop_back();
  }
  contents.hasDisplayPreferences = true;
  // The preferences are copied, so later edits to dispPrefs leave the stored contents unchanged.
  contents.dispPrefs = *dispPrefs;
  contents.hasGraphSettings = true;
  // Every graph row is stored, so the count read back is kGraphRows.
  contents.graphRowsRead = kGraphRows;
  contents.graph = graph;
  return contents;
}

void Document::Apply(const DocumentContents& contents) {
  // The set is shared with the contents, not copied.
  equations = contents.equations;

  variableRows.clear();
  for (const VariableRow& row : contents.variableRows) {
    BackgroundTasks();
    variableRows.push_back(row);
    // Stored rows never come back as entry rows, whatever flag they carry.
    variableRows.back().entry = false;
  }

  // Contents without preferences or graph settings leave the current ones as they are.
  if (contents.hasDisplayPreferences) *dispPrefs = contents.dispPrefs;

  if (contents.hasGraphSettings) {
    graph.xVbl = contents.graph.xVbl;
    graph.xStart = contents.graph.xStart;
    graph.xFinish = contents.graph.xFinish;
    graph.xStep = contents.graph.xStep;
    // Only the rows that were read are copied, up to kGraphRows; with graphRowsRead at 2, rows 2
    // and 3 keep their current values.
    for (int i = 0; i < contents.graphRowsRead && i < kGraphRows; ++i) {
      BackgroundTasks();
      graph.rows[static_cast<size_t>(i)] = contents.graph.rows[static_cast<size_t>(i)];
    }
  }

  // One row per line of the parsed text, with the line's error text.
  equationRows.clear();
  const std::string& text = equations->source();
  size_t start = 0;
  size_t line = 0;
  // Splits the source at each '\r', and a final '\r' adds no empty row: "a\rb\r" gives rows a and
  // b, while "a\r\rb" gives a, an empty row, then b.
  while (start < text.size()) {
    BackgroundTasks();
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    EquationRow& row = equationRows.emplace_back();
    // A line with no error entry gets an empty status.
    row[kColLineStatus] = line < equations->eqerrors().size() ? equations->eqerrors()[line] : "";
    row[kColEquation] = text.substr(start, end - start);
    start = end + 1;
    ++line;
  }
  // Variables are refreshed from the new set without solving it.
  AddExtraEquation();
  UpdateVariables();
}

// ---------------------------------------------------------------------------
// Graph

GraphOutcome Document::ComputeGraph() {
  GraphSamples computed;
  // Samples go into a separate buffer first, so a failed computation leaves the earlier
  // graphSamples in place.
  const GraphOutcome outcome = ComputeGraphValues(*equations, graph, variableRows, computed);
  if (outcome.ok) graphSamples = std::move(computed);
  return outcome;
}

}  // namespace tamrix

#include "document/EquationWindow.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphWindow.h"
#include "model/DocumentFile.h"
#include "model/ExportText.h"
#include "model/SolveCycle.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileStreams.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Seams.h"
#include "platform/ui/TabPanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowList.h"
#include "shell/AskForStringWindow.h"
#include "shell/FileTypes.h"
#include "shell/PreferencesWindow.h"
#include "shell/StringHolder.h"
#include "shell/TamrixBar.h"
#include "shell/Useful.h"
#include "shell/VariableSetWindow.h"
#include "shell/YesNoCancelWindow.h"

namespace tamrix {

namespace {

static_assert(kGraphRows == GraphValues::kRows);

// Reads a list into rows; a row is an entry row when its cell in
// `entryColumn` has the editable type.
template <int Columns>
void ReadRows(const ListBox& list, int entryColumn, std::vector<TableRow<Columns>>& rows) {
  rows.resize(static_cast<size_t>(list.ListCount()));
  for (size_t r = 0; r < rows.size(); ++r) {
    BackgroundTasks();
    const int row = static_cast<int>(r);
    for (int c = 0; c < Columns; ++c) rows[r][c] = list.Cell(row, c);
    rows[r].entry = list.GetCellType(row, entryColumn) == ListBox::TypeEditable;
  }
}

// Brings a list from `shown` (what it holds) to `rows`: appends the missing
// rows, gives an entry row's `editable` cells the editable type and writes
// the cells that differ. `shown` then holds `rows`.
template <int Columns>
void WriteRows(ListBox& list, std::initializer_list<int> editable,
               const std::vector<TableRow<Columns>>& rows, std::vector<TableRow<Columns>>& shown) {
  while (shown.size() > rows.size()) {
    list.RemoveRow(static_cast<int>(shown.size()) - 1);
    shown.pop_back();
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    BackgroundTasks();
    const int row = static_cast<int>(r);
    if (r == shown.size()) {
      list.AddRow();
      shown.emplace_back();
    }
    for (int c = 0; c < Columns; ++c) {
      if (rows[r][c] != shown[r][c]) list.SetCell(row, c, rows[r][c]);
    }
    if (rows[r].entry && !shown[r].entry) {
      for (int c : editable) list.SetCellType(row, c, ListBox::TypeEditable);
    }
    shown[r] = rows[r];
  }
}

// The dialog adds the document suffix itself; a name that reaches here
// without any extension still becomes a document's name.
std::shared_ptr<FolderItem> WithDocumentExtension(std::shared_ptr<FolderItem> file) {
  if (!std::filesystem::path(file->Name()).extension().empty()) return file;
  return std::make_shared<FolderItem>(file->AbsolutePath() + FileTypes::Tamrix().extensions);
}

// The values of one graph computation into the record that the preview and
// the graph windows read; its colours stay as they are.
void CopySamples(const GraphSamples& samples, GraphValues& values) {
  values.xvalues = samples.xvalues;
  values.yvalues = samples.yvalues;
  values.have = samples.have;
  values.nvalues = samples.nvalues;
  values.ystrings = samples.ystrings;
  values.xstring = samples.xstring;
}

}  // namespace

QPointer<EquationWindow> EquationWindow::defaultInstance_;

class EquationWindow::WorkScope {
 public:
  WorkScope(EquationWindow& window, const std::string& what)
      : status_(window.theStatus()), progress_(window.progress_) {
    if (!what.empty()) status_->SetText(what);
    // The status text keeps clear of the bar.
    status_->setContentsMargins(0, 0, window.progress_->width(), 0);
  }
  ~WorkScope() {
    if (status_) status_->setContentsMargins(0, 0, 0, 0);
  }
  WorkScope(const WorkScope&) = delete;
  WorkScope& operator=(const WorkScope&) = delete;

 private:
  BusyScope busy_;
  QPointer<Label> status_;
  ProgressBar::Scope progress_;
};

// ---------------------------------------------------------------------------
// Construction

EquationWindow::EquationWindow() {
  document_.ShowStatus = [this](const std::string& status) { theStatus()->SetText(status); };
  // The document says "Solving..." before it asks for this.
  document_.WhileBusy = [this](const std::function<void()>& solve) {
    WorkScope work(*this, "");
    solve();
  };
  Layout();
  CreateControls();
  CreateProgressBar();
  AddMenuHandlers();
  theEquations_Open();
  theVariables_Open();
  Event_Open();
  Show();
  PlacePageControls();
  // The panel moves its pages again whenever its tab bar changes size.
  Page(0)->parentWidget()->installEventFilter(this);
}

bool EquationWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Page(0)->parentWidget() &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    PlacePageControls();
  }
  return Window::eventFilter(watched, event);
}

EquationWindow::~EquationWindow() = default;

EquationWindow* EquationWindow::Default() {
  if (!defaultInstance_ || !WindowList::Contains(defaultInstance_.data())) {
    defaultInstance_ = new EquationWindow();
  }
  return defaultInstance_.data();
}

void EquationWindow::Event_Open() {
  document_.Open();
  SnarfDispPrefs();
  graphs = std::make_shared<GraphValues>();
  WriteGraphSettings();
}

// ---------------------------------------------------------------------------
// The lists and fields as the document's rows and settings

void EquationWindow::ReadLists() {
  ReadRows(*theEquations(), kColEquation, document_.equationRows);
  ReadRows(*theVariables(), kColInput, document_.variableRows);
  shownEquations_ = document_.equationRows;
  shownVariables_ = document_.variableRows;
}

void EquationWindow::WriteLists() {
  WriteRows(*theEquations(), {kColEquation}, document_.equationRows, shownEquations_);
  WriteRows(*theVariables(), {kColInput, kColComment}, document_.variableRows, shownVariables_);
}

void EquationWindow::ChangeLists(const std::function<void()>& change) {
  ReadLists();
  change();
  WriteLists();
}

void EquationWindow::ReadGraphSettings() {
  GraphSettings& settings = document_.graph;
  settings.xVbl = theXVbl()->Text();
  settings.xStart = theXStart()->Text();
  settings.xFinish = theXFinish()->Text();
  settings.xStep = theXStep()->Text();
  for (int i = 0; i < kGraphRows; ++i) {
    GraphRow& row = settings.rows[static_cast<size_t>(i)];
    row.expression = theYExpression(i)->Text();
    row.constraintVbl = theYConstraintVbl(i)->Text();
    row.constraintExpr = theYConstraintExpr(i)->Text();
    row.color = Useful::ColorToString(graphs->colors[static_cast<size_t>(i)]);
  }
}

void EquationWindow::WriteGraphSettings() {
  auto write = [](TextField* field, const std::string& text) {
    if (field->Text() != text) field->SetText(text);
  };
  const GraphSettings& settings = document_.graph;
  write(theXVbl(), settings.xVbl);
  write(theXStart(), settings.xStart);
  write(theXFinish(), settings.xFinish);
  write(theXStep(), settings.xStep);
  for (int i = 0; i < kGraphRows; ++i) {
    BackgroundTasks();
    const GraphRow& row = settings.rows[static_cast<size_t>(i)];
    write(theYExpression(i), row.expression);
    write(theYConstraintVbl(i), row.constraintVbl);
    write(theYConstraintExpr(i), row.constraintExpr);
    graphs->colors[static_cast<size_t>(i)] = Useful::StringToColor(row.color);
    theYColor(i)->update();
  }
}

// ---------------------------------------------------------------------------
// Window placement

void EquationWindow::SnarfDispPrefs() {
  dispPrefs->font = theVariables()->TextFont();
  dispPrefs->textSize = static_cast<float>(theVariables()->TextSize());
  dispPrefs->winTop = Top();
  dispPrefs->winLeft = Left();
  dispPrefs->winWidth = Width();
  dispPrefs->winHeight = Height();
  dispPrefs->eqColWidths = theEquations()->ColumnWidths();
  dispPrefs->vbColWidths = theVariables()->ColumnWidths();
}

void EquationWindow::SetDispPrefs() {
  ListBox* variables = theVariables();
  ListBox* equationsList = theEquations();
  if (!dispPrefs->font.empty()) {
    variables->SetTextFont(dispPrefs->font);
    variables->SetTextSize(dispPrefs->textSize);
    equationsList->SetTextFont(dispPrefs->font);
    equationsList->SetTextSize(dispPrefs->textSize);
  }

  // The screen's edges are those of the area that windows may use on it
  // (without the desktop's panels); on a screen without panels, its own.
  const ScreenSize screen = Seams::Current().screenSize();
  const double H = static_cast<double>(screen.top) + screen.height;
  const double W = static_cast<double>(screen.left) + screen.width;
  const double lowestTop = std::max(32.0, static_cast<double>(screen.top));
  const double lowestLeft = std::max(0.0, static_cast<double>(screen.left));
  // A damaged or hostile document may hold any Int32: the stored frame is
  // brought into a range that no arithmetic below can overflow, and no
  // smaller than the window's minimum.
  constexpr int32_t kFarthest = 100000;
  const QSize least = kMinimumContentSize;
  const double winTop = std::clamp(dispPrefs->winTop, -kFarthest, kFarthest);
  const double winLeft = std::clamp(dispPrefs->winLeft, -kFarthest, kFarthest);
  const double winHeight = std::clamp(dispPrefs->winHeight, least.height(), kMaximumContentSize);
  const double winWidth = std::clamp(dispPrefs->winWidth, least.width(), kMaximumContentSize);
  // The stored height is the content's: the window reaches further down by
  // its menu bar (and the frame's lower edge), and further right by the
  // frame's right edge. Its bottom, with the status line, must fit.
  const QMargins frame = FrameMargins();
  const double below = (height() - Height()) + frame.bottom();
  const double right = frame.right();
  SetTop(ToInt32(std::min(winTop, std::max(lowestTop, H - winHeight - below))));
  SetLeft(ToInt32(std::min(winLeft, std::max(lowestLeft, W - winWidth - right))));
  SetHeight(ToInt32(std::min(winHeight, H - Top() - below)));
  SetWidth(ToInt32(std::min(winWidth, W - Left() - right)));

  // A frame that lies wholly off the first screen (a document saved on a
  // larger or another screen) is brought back so that its title bar shows.
  if (Left() + Width() <= screen.left || Left() >= W || Top() + Height() <= screen.top ||
      Top() >= H) {
    SetLeft(ToInt32(std::max(lowestLeft, std::min<double>(Left(), W - Width() - right))));
    SetTop(ToInt32(std::max(lowestTop, std::min<double>(Top(), H - Height() - below))));
  }

  equationsList->SetColumnWidths(dispPrefs->eqColWidths);
  variables->SetColumnWidths(dispPrefs->vbColWidths);
}

// ---------------------------------------------------------------------------
// Solve cycle

bool EquationWindow::SolverSolve_Action() {
  DoSolution();
  return false;
}

void EquationWindow::DoSolution() {
  ChangeLists([this] { document_.DoSolution(); });
}

void EquationWindow::SnarfVariables() { SnarfVariablesTo(*equations); }

void EquationWindow::SnarfVariablesTo(EquationSet& set) {
  ReadLists();
  document_.SnarfVariablesTo(set);
}

bool EquationWindow::NeedBinarySearch() const { return document_.NeedBinarySearch(); }

bool EquationWindow::NeedIterativeSolve() const { return document_.NeedIterativeSolve(); }

void EquationWindow::UpdateVariables() {
  ChangeLists([this] { document_.UpdateVariables(); });
}

void EquationWindow::UpdateOneVariable(int32_t row, const std::string& name,
                                       const ValuePtr& value) {
  if (row < 0) return;
  ChangeLists([&] { document_.UpdateOneVariable(static_cast<size_t>(row), name, value); });
}

void EquationWindow::AddExtraVariable() {
  ChangeLists([this] { document_.AddExtraVariable(); });
}

void EquationWindow::UpdateEquations() {
  ChangeLists([this] { document_.UpdateEquations(); });
}

// ---------------------------------------------------------------------------
// The two lists

void EquationWindow::theEquations_Open() { AddExtraEquation(); }

bool EquationWindow::theEquations_CellClick(int row, int column, int, int) {
  if (column == kColEquation) theEquations()->EditCell(row, column);
  return false;
}

void EquationWindow::theEquations_CellAction(int, int) {
  modified = true;
  ParseEquations();
  AddExtraEquation();
}

bool EquationWindow::theEquations_SortColumn(int) { return true; }

void EquationWindow::theVariables_Open() { AddExtraVariable(); }

bool EquationWindow::theVariables_CellClick(int row, int column, int, int) {
  ListBox* variables = theVariables();
  if (column == kColComment || column == kColInput || column == kColName) {
    // A click on a cell the row takes opens it; a row that takes its name
    // takes nothing else, so any of its text cells opens the name.
    const std::vector<int> columns = VariableEditColumns(row);
    if (std::ranges::find(columns, column) != columns.end()) {
      variables->EditCell(row, column);
    } else if (std::ranges::find(columns, kColName) != columns.end()) {
      variables->EditCell(row, kColName);
    }
  } else if (column == kColStatus && TextEquals(variables->Cell(row, column), kUndetermined)) {
    ExplainUndetermined(row);
  }
  return false;
}

void EquationWindow::theVariables_CellAction(int row, int column) {
  if (row < 0) return;
  if (column == kColName) {
    if (NameEntered(row)) modified = true;
    return;
  }
  if (column == kColInput) {
    ChangeLists([&] { document_.InputEdited(static_cast<size_t>(row)); });
  }
  modified = true;
}

bool EquationWindow::NameEntered(int row) {
  bool inserted = false;
  ChangeLists([&] {
    std::vector<VariableRow>& rows = document_.variableRows;
    const auto r = static_cast<size_t>(row);
    if (r >= rows.size()) return;
    // The row gets the name as Insert Variable gives it: a name already
    // listed is not listed twice, and the row stays empty.
    const std::string name = std::exchange(rows[r][kColName], std::string());
    if (name.empty() || document_.IsListed(name)) return;
    document_.ListVariable(r, name);
    inserted = true;
  });
  return inserted;
}

std::vector<int> EquationWindow::VariableEditColumns(int row) const {
  if (theVariables()->Cell(row, kColName).empty()) return {kColName};
  return {kColInput, kColComment};
}

int EquationWindow::VariableTypedInto() const {
  // The current variable's row, else the first variable's; a table without
  // a variable takes a name in its empty row.
  const ListBox* variables = theVariables();
  const int current = variables->currentRow();
  auto named = [&](int row) {
    const std::vector<int> columns = VariableEditColumns(row);
    return std::ranges::find(columns, kColName) == columns.end();
  };
  if (current >= 0 && current < variables->ListCount() && named(current)) return current;
  for (int row = 0; row < variables->ListCount(); ++row) {
    if (named(row)) return row;
  }
  return variables->ListCount() - 1;
}

bool EquationWindow::theVariables_SortColumn(int) { return true; }

void EquationWindow::AddExtraEquation() {
  ChangeLists([this] { document_.AddExtraEquation(); });
}

void EquationWindow::ParseEquations() {
  ChangeLists([this] { document_.ParseEquations(); });
}

void EquationWindow::WhenIdle(std::function<void()> action) {
  if (!BusyScope::Active()) {
    action();
    return;
  }
  // Input is held back while a computation runs, but a change of focus (the
  // window lost it to another program, say) still commits an open cell
  // editor. Its parse or solve must not run inside the one under way: it
  // runs as soon as that has ended.
  QTimer::singleShot(0, this,
                     [this, action = std::move(action)]() mutable { WhenIdle(std::move(action)); });
}

void EquationWindow::OnEquationRowMoved() {
  // A row dragged to a new place is a new order of lines: parse and solve as
  // after an edit, so the status texts stay with their lines.
  modified = true;
  ParseEquations();
  AddExtraEquation();
}

std::string EquationWindow::AskForString(const std::string& prompt) {
  auto button = std::make_shared<StringHolder>();
  auto result = std::make_shared<StringHolder>();
  AskForStringWindow dialog;
  dialog.theQuery()->SetText(prompt);
  dialog.theResult = result;
  dialog.theButton = button;
  {
    BusyScope::Pause pause;
    dialog.ShowModal();
  }
  return TextEquals(button->theString, kAnswerOk) ? result->theString : std::string();
}

bool EquationWindow::VariablesInsertVariable_Action() {
  if (WhichPanel()->Value() != kTabVariables) return true;
  const std::string name = AskForString("Enter the name of the variable");
  if (name.empty()) return true;
  bool inserted = false;
  ChangeLists([&] { inserted = document_.InsertVariable(name); });
  if (inserted) modified = true;
  return true;
}

bool EquationWindow::EditDeleteVariable_Action() {
  switch (WhichPanel()->Value()) {
    case kTabEquations: {
      const int row = theEquations()->ListIndex();
      if (row < 0) return true;
      theEquations()->RemoveRow(row);
      modified = true;
      ParseEquations();
      AddExtraEquation();
      break;
    }
    case kTabVariables: {
      const int row = theVariables()->ListIndex();
      if (row < 0) return true;
      theVariables()->RemoveRow(row);
      modified = true;
      break;
    }
    default: break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Explanations

std::optional<Document::Explanation> EquationWindow::SearchExplanation(
    const std::function<Document::Explanation()>& search) {
  Document::Explanation explanation;
  // The search changes no value: whether it ends or is stopped, the status
  // line says again what it said.
  const std::string found = theStatus()->Text();
  {
    WorkScope work(*this, kExplainingStatus);
    explanation = search();
  }
  theStatus()->SetText(found);
  if (StoppedToClose()) return std::nullopt;
  return explanation;
}

void EquationWindow::ExplainUndetermined(int row) {
  const std::string name = theVariables()->Cell(row, kColName);
  const std::optional<Document::Explanation> explanation =
      SearchExplanation([&] { return document_.ExplainUndetermined(name); });
  if (!explanation) return;
  if (explanation->sets.empty()) {
    Seams::Current().messageBox(explanation->text);
    return;
  }
  ShowListOfSets(explanation->text, static_cast<int32_t>(explanation->sets.size()),
                 explanation->sets);
}

bool EquationWindow::theStatus_MouseDown(int, int) {
  if (!equations->IsOverdetermined()) return false;
  const std::optional<Document::Explanation> explanation =
      SearchExplanation([this] { return document_.ExplainOverdetermined(); });
  if (!explanation) return false;
  if (explanation->sets.empty() && (explanation->incomplete || explanation->equationsConflict)) {
    Seams::Current().messageBox(explanation->text);
    return false;
  }
  ShowListOfSets(explanation->text, static_cast<int32_t>(explanation->sets.size()),
                 explanation->sets);
  return false;
}

bool EquationWindow::StoppedToClose() const {
  return BusyScope::Waits(this) || BusyScope::Waits(QCoreApplication::instance());
}

void EquationWindow::ShowListOfSets(const std::string& explanation, int32_t count,
                                    const std::vector<std::string>& texts) {
  VariableSetWindow dialog;
  dialog.SetExplanation(explanation);
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(texts.size()); ++i) {
    BackgroundTasks();
    dialog.theVariables()->AddRow(texts[static_cast<size_t>(i)]);
  }
  BusyScope::Pause pause;
  dialog.ShowModal();
}

// ---------------------------------------------------------------------------
// Documents

bool EquationWindow::IsEmpty() { return equations->nequations == 0 && !modified && !theFile; }

bool EquationWindow::HasFile(const FolderItem& file) {
  return theFile && TextEquals(theFile->AbsolutePath(), file.AbsolutePath());
}

bool EquationWindow::SaveEverything(bool saveAs) {
  std::shared_ptr<FolderItem> target = theFile;
  if (!target || saveAs) {
    // The filter offers both extensions of documents, as the open dialog
    // does; the name suggested has the extension that a name typed without
    // one gets.
    FileDialogRequest request = OpenRequest();
    request.title = "Specify a file to save equations and variables to";
    request.suggestedName = "Saved Tamrix Stuff" + FileTypes::Tamrix().extensions;
    request.defaultSuffix = "eqns";
    request.folder = DocumentFolder();
    // Refused in the dialog, before it asks whether to replace the file.
    request.refuse = [this](const std::string& path) {
      return HeldElsewhere(*WithDocumentExtension(std::make_shared<FolderItem>(path)));
    };
    BusyScope::Pause pause;
    target = Seams::Current().saveFile(request);
    if (!target) return false;
    target = WithDocumentExtension(target);
  }
  // Two windows saving one file would each overwrite the other's work.
  if (const std::string held = HeldElsewhere(*target); !held.empty()) {
    Seams::Current().messageBox(held);
    return false;
  }

  ReadLists();
  ReadGraphSettings();
  SnarfDispPrefs();
  const DocumentContents contents = document_.Contents();
  const std::string tooLarge = DocumentTooLarge(contents);
  if (!tooLarge.empty()) {
    Seams::Current().messageBox(tooLarge + ". The document was not saved.");
    return false;
  }
  std::string refusal;
  if (!SaveDocumentFile(*target, contents, &refusal)) {
    Seams::Current().messageBox(
        UnableToWriteMessage("Unable to write to the file ", target->AbsolutePath(), refusal));
    return false;
  }
  HoldFile(target);
  modified = false;
  return true;
}

std::string EquationWindow::DocumentFolder() const {
  if (!theFile) return "";
  return std::filesystem::path(theFile->AbsolutePath()).parent_path().string();
}

std::string EquationWindow::HeldElsewhere(const FolderItem& target) const {
  if (!OtherHolderOf(target)) return "";
  return "The file " + target.AbsolutePath() +
         " is open in another window. Close that window first, or save under another name.";
}

void EquationWindow::HoldFile(const std::shared_ptr<FolderItem>& file) {
  theFile = file;
  confirmedFile_ = file;
  SetTitle(file->Name());
  // A document opened or saved, from a dialog or not (one opened from the
  // desktop, say), makes its folder the one last used.
  Seams::Current().lastFolder = DocumentFolder();
}

DocumentWindow* EquationWindow::OtherHolderOf(const FolderItem& file) const {
  for (int i = 0; i < WindowList::Count(); ++i) {
    BackgroundTasks();
    auto* window = dynamic_cast<DocumentWindow*>(WindowList::At(i));
    if (window && window != this && window->HasFile(file)) return window;
  }
  return nullptr;
}

void EquationWindow::LoadEverything() { LoadDocument(); }

bool EquationWindow::LoadDocument() {
  std::shared_ptr<FolderItem> source = theFile;
  if (!source) {
    BusyScope::Pause pause;
    source = Seams::Current().openFile(OpenRequest());
    if (!source) return false;
  }

  // On any failure the window stays exactly as it was, its file included: a
  // file set by the caller for this load is dropped, so that a later Save
  // never writes over a file that did not load. The message keeps the
  // reader's reason.
  auto fail = [&](const std::exception& failure) {
    theFile = confirmedFile_;
    Seams::Current().messageBox(DocumentReadMessage(source->AbsolutePath(), failure));
    return false;
  };
  // Read whole, once; anything but a regular file is refused unread, so
  // that a pipe or a device cannot hold the window up. A document that an
  // interrupted save left incomplete comes from its recovery copy.
  DocumentContents contents;
  std::string recovered;
  try {
    BusyScope busy;
    contents = ReadDocumentFile(*source, &recovered);
  } catch (const InvalidDocument& failure) {
    return fail(failure);
  } catch (const StreamError& failure) {
    return fail(failure);
  }

  ReadLists();
  ReadGraphSettings();
  document_.Apply(contents);
  // The lists are rebuilt row by row.
  theEquations()->DeleteAllRows();
  theVariables()->DeleteAllRows();
  shownEquations_.clear();
  shownVariables_.clear();
  WriteLists();
  if (contents.hasDisplayPreferences) SetDispPrefs();
  WriteGraphSettings();

  HoldFile(source);
  modified = false;
  // The document shows its results as it did when it was saved: solved as
  // Solver > Solve would, with the status, progress and Escape of any solve.
  DoSolution();
  if (!recovered.empty()) Seams::Current().messageBox(recovered);
  return true;
}

// ---------------------------------------------------------------------------
// Menus and closing

MenuItem* EquationWindow::MenuItemNamed(const std::string& name) const {
  return TamrixBar::Default()->FindItem(name);
}

void EquationWindow::AddMenuHandlers() {
  AddMenuHandler("FileClose", [this] { return FileClose_Action(); });
  AddMenuHandler("FileSave", [this] { return FileSave_Action(); });
  AddMenuHandler("FileSaveAs", [this] { return FileSaveAs_Action(); });
  AddMenuHandler("EditPreferences", [this] { return EditPreferences_Action(); });
  AddMenuHandler("SolverSolve", [this] { return SolverSolve_Action(); });
  AddMenuHandler("EditDeleteVariable", [this] { return EditDeleteVariable_Action(); });
  AddMenuHandler("ViewEquations", [this] { return ViewEquations_Action(); });
  AddMenuHandler("ViewVariables", [this] { return ViewVariables_Action(); });
  AddMenuHandler("VariablesInsertVariable", [this] { return VariablesInsertVariable_Action(); });
  AddMenuHandler("SolverGraph", [this] { return SolverGraph_Action(); });
  AddMenuHandler("ViewGraph", [this] { return ViewGraph_Action(); });
}

void EquationWindow::Event_EnableMenuItems() {
  auto item = [this](const char* name) { return MenuItemNamed(name); };
  auto enable = [&](const char* name, bool on) {
    if (MenuItem* i = item(name)) i->SetEnabled(on);
  };
  const int tab = WhichPanel()->Value();
  enable("EditPreferences", true);
  enable("SolverSolve", true);
  enable("ViewEquations", tab != kTabEquations);
  enable("ViewVariables", tab != kTabVariables);
  enable("ViewGraph", tab != kTabGraphing);
  enable("FileClose", true);
  enable("FileSave", true);
  enable("FileSaveAs", true);
  MenuItem* remove = item("EditDeleteVariable");
  MenuItem* insert = item("VariablesInsertVariable");
  if (tab == kTabEquations) {
    if (remove) {
      remove->SetText("Delete Equation");
      remove->SetEnabled(theEquations()->ListIndex() >= 0);
    }
    if (insert) insert->SetText("Insert Equation");
  } else if (tab == kTabVariables) {
    if (remove) {
      remove->SetText("Delete Variable");
      remove->SetEnabled(theVariables()->ListIndex() >= 0);
    }
    if (insert) {
      insert->SetText("Insert Variable");
      insert->SetEnabled(true);
    }
  }
  enable("SolverGraph", true);
}

bool EquationWindow::Event_CancelClose(bool appQuitting) {
  if (!modified || (appQuitting && quitAnswered_)) return false;
  const std::string answer =
      AskYesNoCancel("Do you want to save your changes before closing the window?");
  if (TextEquals(answer, kAnswerYes)) return !SaveEverything(false);
  if (TextEquals(answer, kAnswerNo)) return false;
  // "cancel", or a dialog dismissed without an answer: keep the window and
  // its changes.
  return true;
}

bool EquationWindow::Event_MayQuit() {
  quitAnswered_ = false;
  if (!modified) return true;
  Show();
  const std::string name = theFile ? theFile->Name() : Title();
  const std::string answer =
      AskYesNoCancel("Do you want to save your changes to \"" + name + "\" before quitting?");
  if (TextEquals(answer, kAnswerYes)) {
    if (!SaveEverything(false)) return false;
  } else if (!TextEquals(answer, kAnswerNo)) {
    return false;
  }
  quitAnswered_ = true;
  return true;
}

std::string EquationWindow::AskYesNoCancel(const std::string& question) {
  auto holder = std::make_shared<StringHolder>();
  YesNoCancelWindow dialog;
  dialog.theQuery()->SetText(question);
  dialog.theHolder = holder;
  BusyScope::Pause pause;
  dialog.ShowModal();
  return holder->theString;
}

bool EquationWindow::FileClose_Action() {
  Close();
  return true;
}

bool EquationWindow::FileSave_Action() {
  SaveEverything(false);
  return true;
}

bool EquationWindow::FileSaveAs_Action() {
  SaveEverything(true);
  return true;
}

bool EquationWindow::EditPreferences_Action() {
  PreferencesWindow dialog;
  dialog.SetValues(equations);
  SnarfDispPrefs();
  dialog.SetDispPrefs(dispPrefs);
  auto holder = std::make_shared<StringHolder>();
  dialog.theHolder = holder;
  {
    BusyScope::Pause pause;
    dialog.ShowModal();
  }
  if (TextEquals(holder->theString, kAnswerOk)) {
    SetDispPrefs();
    modified = true;
  }
  return true;
}

bool EquationWindow::ViewEquations_Action() {
  WhichPanel()->SetValue(kTabEquations);
  return true;
}

bool EquationWindow::ViewVariables_Action() {
  WhichPanel()->SetValue(kTabVariables);
  return true;
}

bool EquationWindow::ViewGraph_Action() {
  WhichPanel()->SetValue(kTabGraphing);
  return true;
}

bool EquationWindow::SolverGraph_Action() {
  DoGraph();
  return true;
}

// ---------------------------------------------------------------------------
// Graphs

bool EquationWindow::ComputeGraph() {
  ReadLists();
  ReadGraphSettings();
  GraphOutcome outcome;
  const std::string found = theStatus()->Text();
  {
    WorkScope work(*this, kGraphingStatus);
    outcome = document_.ComputeGraph();
  }
  theStatus()->SetText(outcome.cancelled ? std::string(kCancelled) : found);
  if (!outcome.ok) {
    if (!outcome.message.empty()) {
      Seams::Current().messageBox(outcome.message);
    }
    return false;
  }
  CopySamples(document_.graphSamples, *graphs);
  RefillPreview();
  return true;
}

void EquationWindow::RefillPreview() {
  GraphCanvas* preview = theGraphPreview();
  while (!preview->getSets().empty()) {
    BackgroundTasks();
    preview->removeSet(0);
  }
  // Each row's line breaks wherever a point was not computed.
  for (int i = kGraphRows - 1; i >= 0; --i) {
    BackgroundTasks();
    if (auto set = graphs->RowSet(i)) preview->addSet(set);
  }
  preview->xLabel(graphs->xstring);
}

void EquationWindow::DoGraph() {
  ComputeGraph();
  // A graph stopped because this window or the program is closing opens no
  // window of its own.
  if (StoppedToClose()) return;
  auto* window = new GraphWindow();
  window->SetupGraphs(graphs);
}

// A button pressed while work runs without a click the input guard holds
// back (an accessibility tool presses it so) starts nothing under the work.
void EquationWindow::thePreviewButton_Action() {
  if (!BusyScope::Active()) ComputeGraph();
}

void EquationWindow::theGraphButton_Action() {
  if (!BusyScope::Active()) DoGraph();
}

void EquationWindow::theExportButton_Action() {
  if (BusyScope::Active()) return;
  // Nothing is exported when the values could not be computed: the file
  // would hold an earlier graph's values.
  if (!ComputeGraph()) return;
  FileDialogRequest request;
  request.title = "Specify a file to save the computed values to";
  request.filter = FileTypes::Text().ToString();
  request.suggestedName = "Saved Tamrix Data.txt";
  request.folder = DocumentFolder();
  std::shared_ptr<FolderItem> target = Seams::Current().saveFile(request);
  if (!target) return;
  std::string refusal;
  if (!SaveExportText(*target, document_.graphSamples, &refusal)) {
    Seams::Current().messageBox(
        UnableToWriteMessage("Unable to create ", target->AbsolutePath(), refusal));
  }
}

std::string EquationWindow::theGraphPreview_FormatValue(GraphCanvas&, double value, bool) {
  return Format(value, "-#.0#");
}

void EquationWindow::theGraphPreview_Paint(GraphCanvas&, Graphics& g) {
  g.DrawRect(0, 0, g.Width(), g.Height());
}

void EquationWindow::theYColor_Paint(YColorSwatch& swatch, Graphics& g) {
  g.SetForeColor(graphs ? graphs->colors[static_cast<size_t>(swatch.Index())] : Color());
  g.FillRect(0, 0, g.Width(), g.Height());
  g.SetForeColor(Color(0x000000));
  g.DrawRect(0, 0, g.Width(), g.Height());
}

bool EquationWindow::theYColor_MouseDown(YColorSwatch& swatch, int, int) {
  const int row = swatch.Index();
  Color color(0x000000);
  if (Seams::Current().selectColor(color, "Enter a new color for Y variable " + Str(row + 1))) {
    graphs->colors[static_cast<size_t>(row)] = color;
    modified = true;
    swatch.update();
  }
  return false;
}

}  // namespace tamrix

#include "document/EquationWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <unordered_set>

#include "document/model/DocumentFile.h"
#include "document/GraphComputation.h"
#include "graphing/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphWindow.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileStreams.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Seams.h"
#include "platform/ui/TabPanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowList.h"
#include "shell/AskForStringWindow.h"
#include "shell/FileCompatibility.h"
#include "shell/FileTypes.h"
#include "shell/PreferencesWindow.h"
#include "shell/StringHolder.h"
#include "shell/TamrixBar.h"
#include "shell/Useful.h"
#include "shell/VariableSetWindow.h"
#include "shell/YesNoCancelWindow.h"

namespace tamrix {

namespace {

// Columns of the variables table.
constexpr int kColStatus = 0;
constexpr int kColInput = 1;
constexpr int kColName = 2;
constexpr int kColOutput = 3;
constexpr int kColComment = 4;
// Columns of the equations list.
constexpr int kColLineStatus = 0;
constexpr int kColEquation = 1;

constexpr int kTabEquations = 0;
constexpr int kTabVariables = 1;
constexpr int kTabGraphing = 2;

constexpr const char* kUndetermined = "???";
constexpr const char* kOverdeterminedStatus =
    "Equation set is overdetermined - click here to find out more";
constexpr const char* kUndeterminedStatus =
    "Some value or values could not be computed - click on the ???s";
constexpr const char* kIncompleteNote =
    "\r(The search was stopped before it tried every combination, so the list may be "
    "incomplete.)";

constexpr int L = Anchors::Left;
constexpr int T = Anchors::Top;
constexpr int R = Anchors::Right;
constexpr int B = Anchors::Bottom;

bool IsCommentName(const std::string& name) { return name.empty() || name[0] == '\''; }

}  // namespace

QPointer<EquationWindow> EquationWindow::defaultInstance_;

// ---------------------------------------------------------------------------
// Colour swatch

EquationWindow::YColorSwatch::YColorSwatch(QWidget* parent, int index)
    : QWidget(parent), index_(index) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
}

void EquationWindow::YColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Graphics g(&painter, width(), height());
  if (Paint) Paint(*this, g);
}

void EquationWindow::YColorSwatch::mousePressEvent(QMouseEvent* event) {
  if (MouseDown && MouseDown(*this, event->position().toPoint().x(),
                             event->position().toPoint().y())) {
    return;
  }
  QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// Construction and layout

EquationWindow::EquationWindow() {
  Layout();
  CreateControls();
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

void EquationWindow::Layout() {
  SetMenuBar(TamrixBar::Default());
  SetContentSize(720, 429);
  SetMinimumContentSize(64, 64);
  SetMaximumContentSize(32000, 32000);
  SetTitle("Equation Window");
  SetResizable(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
}

void EquationWindow::CreateControls() {
  CreateControls0();
  CreateControls1();
}

QWidget* EquationWindow::Page(int tab) const { return whichPanel_->Page(tab); }

void EquationWindow::Place(QWidget* control, int left, int top, int width, int height,
                           int edges) {
  const QRect rect(left, top, width, height);
  if (control->parentWidget() == Content()) {
    control->setGeometry(rect);
    Tie(control, edges);
  } else {
    pagePlaces_.push_back({control, rect, edges});
    PlaceOnPage(pagePlaces_.back());
  }
}

void EquationWindow::PlaceOnPage(const PagePlace& place) {
  place.control->setGeometry(place.rect.translated(-pageOffset_));
  Tie(place.control, place.edges);
}

void EquationWindow::PlacePageControls() {
  // A tab panel lays out its pages only once it is shown: measure where the
  // pages start now and put the controls at their window positions.
  const QPoint offset = Page(0)->mapTo(Content(), QPoint(0, 0));
  if (offset == pageOffset_) return;
  pageOffset_ = offset;
  for (const auto& place : pagePlaces_) PlaceOnPage(place);
}

void EquationWindow::CreateControls0() {
  whichPanel_ = new TabPanel(Content(), {"Equations", "Variables", "Graphing"});
  whichPanel_->setObjectName("WhichPanel");
  whichPanel_->setGeometry(15, 7, 690, 388);
  Tie(whichPanel_, L | T | R | B);
  pageOffset_ = whichPanel_->pos();

  variables_ = new ListBox(Page(kTabVariables), 5);
  variables_->setObjectName("theVariables");
  variables_->SetHeadings({"St", "Input", "Name", "Output", "Comment"});
  variables_->SetColumnWidths("5%,20%,15%,20%,40%");
  Place(variables_, 30, 43, 660, 338, L | T | R | B);
  variables_->CellClick = [this](int row, int column, int x, int y) {
    return theVariables_CellClick(row, column, x, y);
  };
  variables_->CellAction = [this](int row, int column) {
    WhenIdle([this, row, column] { theVariables_CellAction(row, column); });
  };
  variables_->SortColumn = [this](int column) { return theVariables_SortColumn(column); };
  // The order of the rows is stored with the document.
  variables_->RowMoved = [this](int, int) { modified = true; };

  equationsList_ = new ListBox(Page(kTabEquations), 2);
  equationsList_->setObjectName("theEquations");
  equationsList_->SetHeadings({"Status", "Equation"});
  equationsList_->SetColumnWidths("10%,90%");
  Place(equationsList_, 31, 47, 658, 337, L | T | R | B);
  equationsList_->CellClick = [this](int row, int column, int x, int y) {
    return theEquations_CellClick(row, column, x, y);
  };
  equationsList_->CellAction = [this](int row, int column) {
    WhenIdle([this, row, column] { theEquations_CellAction(row, column); });
  };
  equationsList_->SortColumn = [this](int column) { return theEquations_SortColumn(column); };
  equationsList_->RowMoved = [this](int, int) { WhenIdle([this] { OnEquationRowMoved(); }); };

  QWidget* graphing = Page(kTabGraphing);
  auto label = [&](int number, const char* text, int left, int top, int width, int height) {
    auto* l = new Label(graphing, text);
    l->setObjectName(QString("StaticText%1").arg(number));
    l->SetAlignment(Qt::AlignRight);
    Place(l, left, top, width, height, L | T);
    staticTexts_[static_cast<size_t>(number)] = l;
  };
  auto field = [&](const char* name, int left, int top, int width, int height) {
    auto* f = new TextField(graphing);
    f->setObjectName(name);
    Place(f, left, top, width, height, L | T);
    return f;
  };

  label(1, "X Axis", 30, 63, 57, 20);
  xVbl_ = field("theXVbl", 99, 62, 126, 22);
  label(2, "Y Axes", 31, 112, 57, 20);
  label(3, "Range", 222, 63, 57, 20);
  xStart_ = field("theXStart", 291, 62, 91, 22);
  label(4, "to", 387, 63, 18, 20);
  xFinish_ = field("theXFinish", 420, 61, 91, 22);
  yExpression_[0] = field("theYExpression", 100, 110, 226, 22);
  label(5, "step", 525, 61, 29, 20);
  xStep_ = field("theXStep", 570, 61, 91, 22);

  preview_ = new GraphCanvas(graphing);
  preview_->setObjectName("theGraphPreview");
  preview_->setFocusPolicy(Qt::NoFocus);
  Place(preview_, 414, 104, 247, 244, L | T | R | B);
  preview_->FormatValue = [this](GraphCanvas& canvas, double value, bool isY) {
    return theGraphPreview_FormatValue(canvas, value, isY);
  };
  preview_->Paint = [this](GraphCanvas& canvas, Graphics& g) { theGraphPreview_Paint(canvas, g); };

  struct RowPlace { int withLeft, withTop, vblLeft, vblTop, eqLeft, eqTop, exprLeft, exprTop, yTop; };
  const RowPlace rows[kGraphRows] = {
      {94, 142, 134, 141, 225, 140, 248, 141, 110},
      {95, 208, 135, 207, 226, 207, 249, 207, 177},
      {95, 270, 135, 269, 226, 271, 249, 269, 239},
      {95, 336, 134, 334, 226, 335, 249, 335, 305},
  };
  for (int i = 0; i < kGraphRows; ++i) {
    const RowPlace& p = rows[i];
    const auto index = static_cast<size_t>(i);
    if (i > 0) yExpression_[index] = field("theYExpression", 100, p.yTop, 226, 22);
    yExpression_[index]->setProperty("index", i);
    label(6 + 2 * i, "with", p.withLeft, p.withTop, 34, 20);
    if (i == kGraphRows - 1) break;  // the rest of the last row opens the second half
    yConstraintVbl_[index] = field("theYConstraintVbl", p.vblLeft, p.vblTop, 91, 22);
    yConstraintVbl_[index]->setProperty("index", i);
    label(7 + 2 * i, "=", p.eqLeft, p.eqTop, 18, 20);
    yConstraintExpr_[index] = field("theYConstraintExpr", p.exprLeft, p.exprTop, 134, 22);
    yConstraintExpr_[index]->setProperty("index", i);
  }
}

void EquationWindow::CreateControls1() {
  QWidget* graphing = Page(kTabGraphing);
  constexpr size_t last = kGraphRows - 1;
  auto field = [&](const char* name, int left, int top, int width, int height) {
    auto* f = new TextField(graphing);
    f->setObjectName(name);
    f->setProperty("index", static_cast<int>(last));
    Place(f, left, top, width, height, L | T);
    return f;
  };
  yConstraintVbl_[last] = field("theYConstraintVbl", 134, 334, 91, 22);
  auto* equal = new Label(graphing, "=");
  equal->setObjectName("StaticText13");
  equal->SetAlignment(Qt::AlignRight);
  Place(equal, 226, 335, 18, 20, L | T);
  staticTexts_[13] = equal;
  yConstraintExpr_[last] = field("theYConstraintExpr", 249, 335, 134, 22);

  const int swatchTops[kGraphRows] = {110, 177, 239, 305};
  for (int i = 0; i < kGraphRows; ++i) {
    auto* swatch = new YColorSwatch(graphing, i);
    swatch->setObjectName("theYColor");
    Place(swatch, 338, swatchTops[i], 44, 22, 0);
    swatch->Paint = [this](YColorSwatch& s, Graphics& g) { theYColor_Paint(s, g); };
    swatch->MouseDown = [this](YColorSwatch& s, int x, int y) { return theYColor_MouseDown(s, x, y); };
    yColor_[static_cast<size_t>(i)] = swatch;
  }

  auto button = [&](const char* name, const char* caption, int left) {
    auto* b = new PushButton(graphing, caption);
    b->setObjectName(name);
    Place(b, left, 360, 70, 20, R | B);
    return b;
  };
  previewButton_ = button("thePreviewButton", "Preview", 502);
  exportButton_ = button("theExportButton", "Export", 414);
  graphButton_ = button("theGraphButton", "Graph", 591);
  previewButton_->Action = [this] { thePreviewButton_Action(); };
  exportButton_->Action = [this] { theExportButton_Action(); };
  graphButton_->Action = [this] { theGraphButton_Action(); };

  status_ = new Label(Content());
  status_->setObjectName("theStatus");
  status_->SetAlignment(Qt::AlignHCenter);
  status_->SetTextSize(12);
  Place(status_, 31, 400, 658, 20, L | R | B);
  status_->MouseDown = [this](int x, int y) { return theStatus_MouseDown(x, y); };

  // The graph settings are stored in the document: editing them is a change.
  std::vector<TextField*> graphFields = {xVbl_, xStart_, xFinish_, xStep_};
  for (int i = 0; i < kGraphRows; ++i) {
    graphFields.push_back(yExpression_[static_cast<size_t>(i)]);
    graphFields.push_back(yConstraintVbl_[static_cast<size_t>(i)]);
    graphFields.push_back(yConstraintExpr_[static_cast<size_t>(i)]);
  }
  for (TextField* f : graphFields) {
    connect(f, &QLineEdit::textEdited, this, [this] { modified = true; });
  }

  // Keyboard focus order of the graphing tab.
  std::vector<QWidget*> order = {xVbl_, xStart_, xFinish_, yExpression_[0], xStep_,
                                 yConstraintVbl_[0], yConstraintExpr_[0]};
  for (int i = 1; i < kGraphRows; ++i) {
    order.push_back(yExpression_[static_cast<size_t>(i)]);
    order.push_back(yConstraintVbl_[static_cast<size_t>(i)]);
    order.push_back(yConstraintExpr_[static_cast<size_t>(i)]);
  }
  order.push_back(previewButton_);
  order.push_back(exportButton_);
  order.push_back(graphButton_);
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

Label* EquationWindow::StaticText(int number) const {
  if (number < 1 || number > 13) return nullptr;
  return staticTexts_[static_cast<size_t>(number)];
}

TextField* EquationWindow::theYExpression(int index) const {
  return index >= 0 && index < kGraphRows ? yExpression_[static_cast<size_t>(index)] : nullptr;
}
TextField* EquationWindow::theYConstraintVbl(int index) const {
  return index >= 0 && index < kGraphRows ? yConstraintVbl_[static_cast<size_t>(index)] : nullptr;
}
TextField* EquationWindow::theYConstraintExpr(int index) const {
  return index >= 0 && index < kGraphRows ? yConstraintExpr_[static_cast<size_t>(index)] : nullptr;
}
EquationWindow::YColorSwatch* EquationWindow::theYColor(int index) const {
  return index >= 0 && index < kGraphRows ? yColor_[static_cast<size_t>(index)] : nullptr;
}

void EquationWindow::Event_Open() {
  equations = std::make_shared<EquationSet>();
  equations->SetDefaults();
  dispPrefs = std::make_shared<DisplayPreferences>();
  SnarfDispPrefs();
  graphs = std::make_shared<GraphValues>();
  graphs->colors = {Color(0x000000), Color(0xFF0000), Color(0x00FF00), Color(0x0000FF)};
}

void EquationWindow::SnarfDispPrefs() {
  dispPrefs->font = variables_->TextFont();
  dispPrefs->textSize = static_cast<float>(variables_->TextSize());
  dispPrefs->winTop = Top();
  dispPrefs->winLeft = Left();
  dispPrefs->winWidth = Width();
  dispPrefs->winHeight = Height();
  dispPrefs->eqColWidths = equationsList_->ColumnWidths();
  dispPrefs->vbColWidths = variables_->ColumnWidths();
}

void EquationWindow::SetDispPrefs() {
  if (!dispPrefs->font.empty()) {
    variables_->SetTextFont(dispPrefs->font);
    variables_->SetTextSize(dispPrefs->textSize);
    equationsList_->SetTextFont(dispPrefs->font);
    equationsList_->SetTextSize(dispPrefs->textSize);
  }

  const ScreenSize screen = Seams::Current().screenSize();
  const double H = screen.height;
  const double W = screen.width;
  const double winTop = dispPrefs->winTop;
  const double winLeft = dispPrefs->winLeft;
  const double winHeight = dispPrefs->winHeight;
  const double winWidth = dispPrefs->winWidth;
  SetTop(ToInt32(std::min(winTop, std::max(32.0, H - winHeight))));
  SetLeft(ToInt32(std::min(winLeft, std::max(0.0, W - winWidth))));
  SetHeight(ToInt32(std::min(winHeight, H - Top())));
  SetWidth(ToInt32(std::min(winWidth, W - Left())));

  // A frame that lies wholly off the first screen (a document saved on a
  // larger or another screen) is brought back so that its title bar shows.
  if (Left() + Width() <= 0 || Left() >= W || Top() + Height() <= 0 || Top() >= H) {
    SetLeft(ToInt32(std::max(0.0, std::min<double>(Left(), W - Width()))));
    SetTop(ToInt32(std::max(32.0, std::min<double>(Top(), H - Height()))));
  }

  equationsList_->SetColumnWidths(dispPrefs->eqColWidths);
  variables_->SetColumnWidths(dispPrefs->vbColWidths);
}

// ---------------------------------------------------------------------------
// Solve cycle

bool EquationWindow::SolverSolve_Action() {
  DoSolution();
  return false;
}

void EquationWindow::DoSolution() {
  BusyScope busy;
  equations->ResetErrors();
  equations->ResetTriggers();
  SnarfVariables();
  status_->SetText(equations->Solve(true));

  std::string result;
  bool ran = false;
  if (NeedBinarySearch()) {
    result = equations->BisectionSolve(0);
    ran = true;
  } else if (NeedIterativeSolve()) {
    result = equations->IterativeSolve();
    ran = true;
  }
  if (ran) {
    if (TextEquals(result, "Solved")) {
      status_->SetText("Solved");
    } else if (equations->hasBeenCancelled) {
      status_->SetText("Cancelled");
    } else {
      status_->SetText("Unable to solve");
    }
  }
  equations->ProcessErrors();
  UpdateVariables();
  UpdateEquations();
  if (equations->hasBeenCancelled) status_->SetText("Cancelled");
}

void EquationWindow::SnarfVariables() { SnarfVariablesTo(*equations); }

void EquationWindow::SnarfVariablesTo(EquationSet& set) {
  if (!set.variables) return;
  for (int r = 0; r < variables_->ListCount(); ++r) {
    BackgroundTasks();
    const std::string name = variables_->Cell(r, kColName);
    if (IsCommentName(name)) continue;
    ValuePtr value = set.variables->Lookup(name);
    if (!value) continue;
    const std::string input = variables_->Cell(r, kColInput);
    // Each kind of input releases the marks the other kinds leave, so that
    // changing "?-5:0" into "?1" solves from the guess 1.
    if (input.empty()) {
      value->SetUndefined();
      value->hasGuess = false;
      value->hasRange = false;
    } else if (input[0] != '?') {
      value->SetNumberInput(Val(input));
      value->hasGuess = false;
      value->hasRange = false;
    } else {
      const std::string rest = input.substr(1);
      value->SetUndefined();
      if (CountFields(rest, ":") <= 1) {
        value->hasRange = false;
        value->SetGuess(Val(rest));
      } else {
        value->hasGuess = false;
        value->SetRange(Val(NthField(rest, ":", 1)), Val(NthField(rest, ":", 2)));
      }
    }
  }
}

bool EquationWindow::NeedBinarySearch() const {
  if (!equations->variables) return false;
  for (int32_t i = 0; i < equations->variables->nvariables; ++i) {
    BackgroundTasks();
    if (equations->variables->variables[i]->value->hasRange) return true;
  }
  return false;
}

bool EquationWindow::NeedIterativeSolve() const {
  if (!equations->variables) return false;
  for (int32_t i = 0; i < equations->variables->nvariables; ++i) {
    BackgroundTasks();
    if (equations->variables->variables[i]->value->hasGuess) return true;
  }
  return false;
}

void EquationWindow::UpdateVariables() {
  someUndefined = false;
  std::unordered_set<std::string> shown;
  const VariableSetPtr& set = equations->variables;
  for (int r = 0; r < variables_->ListCount(); ++r) {
    BackgroundTasks();
    const std::string name = variables_->Cell(r, kColName);
    UpdateOneVariable(r, name, set ? set->Lookup(name) : nullptr);
    shown.insert(name);
  }
  if (set) {
    for (int32_t i = 0; i < set->nvariables; ++i) {
      BackgroundTasks();
      const Variable& variable = *set->variables[i];
      if ((!variable.name.empty() && variable.name[0] == '$') || shown.count(variable.name)) {
        continue;
      }
      const int count = variables_->ListCount();
      if (count == 0 || !variables_->Cell(count - 1, kColName).empty()) variables_->AddRow();
      UpdateOneVariable(variables_->ListCount() - 1, variable.name, variable.value);
    }
  }
  AddExtraVariable();
}

void EquationWindow::UpdateOneVariable(int32_t row, const std::string& name,
                                       const ValuePtr& value) {
  variables_->SetCell(row, kColName, name);
  std::string mark;
  if (!value) {
    variables_->SetCell(row, kColOutput, "");
  } else {
    const std::string input = variables_->Cell(row, kColInput);
    if (input.empty() || input[0] == '?') {
      if (value->HasNumberValue(true)) {
        variables_->SetCell(row, kColOutput, Str(value->numberval));
      } else if (value->HasErrorValue(true)) {
        variables_->SetCell(row, kColOutput, value->error);
      } else {
        variables_->SetCell(row, kColOutput, "");
        mark = kUndetermined;
        someUndefined = true;
      }
    }
  }
  variables_->SetCell(row, kColStatus, mark);
}

void EquationWindow::AddExtraVariable() {
  const int count = variables_->ListCount();
  if (count == 0 || !variables_->Cell(count - 1, kColInput).empty()) {
    variables_->AddRow();
    const int row = variables_->ListCount() - 1;
    variables_->SetCellType(row, kColInput, ListBox::TypeEditable);
    variables_->SetCellType(row, kColComment, ListBox::TypeEditable);
  }
}

void EquationWindow::UpdateEquations() {
  for (int32_t i = 0; i < equations->nequations && i < equationsList_->ListCount(); ++i) {
    BackgroundTasks();
    equationsList_->SetCell(i, kColLineStatus, equations->eqerrors[static_cast<size_t>(i)]);
  }
  if (equations->IsOverdetermined()) {
    status_->SetText(kOverdeterminedStatus);
  } else if (someUndefined) {
    status_->SetText(kUndeterminedStatus);
  }
}

// ---------------------------------------------------------------------------
// The two lists

void EquationWindow::theEquations_Open() { AddExtraEquation(); }

bool EquationWindow::theEquations_CellClick(int row, int column, int, int) {
  if (column == kColEquation) equationsList_->EditCell(row, column);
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
  if (column == kColComment || column == kColInput) {
    variables_->EditCell(row, column);
  } else if (column == kColStatus && TextEquals(variables_->Cell(row, column), kUndetermined)) {
    ExplainUndetermined(row);
  }
  return false;
}

void EquationWindow::theVariables_CellAction(int row, int column) {
  if (column == kColInput) {
    if (!variables_->Cell(row, kColInput).empty()) variables_->SetCell(row, kColOutput, "");
    DoSolution();
  }
  modified = true;
}

bool EquationWindow::theVariables_SortColumn(int) { return true; }

void EquationWindow::AddExtraEquation() {
  const int count = equationsList_->ListCount();
  if (count == 0 || !equationsList_->Cell(count - 1, kColEquation).empty()) {
    equationsList_->AddRow();
    equationsList_->SetCellType(equationsList_->ListCount() - 1, kColEquation,
                                ListBox::TypeEditable);
  }
}

void EquationWindow::ParseEquations() {
  std::string source;
  for (int r = 0; r < equationsList_->ListCount(); ++r) {
    BackgroundTasks();
    source += equationsList_->Cell(r, kColEquation);
    source += '\r';
  }
  const std::string message = equations->Parse(source);
  bool failed = false;
  for (int32_t i = 0; i < equations->nequations; ++i) {
    BackgroundTasks();
    if (!equations->eqerrors[static_cast<size_t>(i)].empty()) {
      equationsList_->SetCell(i, kColLineStatus, "ERROR");
      failed = true;
    }
  }
  if (!failed) {
    equations->ResetTriggers();
    SnarfVariables();
    DoSolution();
  } else {
    status_->SetText(message);
  }
  UpdateVariables();
  UpdateEquations();
  // The refresh above may have put the overdetermined or "???" text over
  // the "Cancelled" of the solve: a cancel has the last word.
  if (!failed && equations->hasBeenCancelled) status_->SetText("Cancelled");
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
  QTimer::singleShot(0, this, [this, action = std::move(action)]() mutable {
    WhenIdle(std::move(action));
  });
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
  return TextEquals(button->theString, "ok") ? result->theString : std::string();
}

bool EquationWindow::VariablesInsertVariable_Action() {
  if (whichPanel_->Value() != kTabVariables) return true;
  const std::string name = AskForString("Enter the name of the variable");
  if (name.empty()) return true;
  for (int r = 0; r < variables_->ListCount(); ++r) {
    if (TextEquals(variables_->Cell(r, kColName), name)) return true;
  }
  const int count = variables_->ListCount();
  if (count == 0 || !variables_->Cell(count - 1, kColName).empty()) variables_->AddRow();
  UpdateOneVariable(variables_->ListCount() - 1, name, std::make_shared<Value>());
  AddExtraVariable();
  modified = true;
  return true;
}

bool EquationWindow::EditDeleteVariable_Action() {
  switch (whichPanel_->Value()) {
    case kTabEquations: {
      const int row = equationsList_->ListIndex();
      if (row < 0) return true;
      equationsList_->RemoveRow(row);
      modified = true;
      ParseEquations();
      AddExtraEquation();
      break;
    }
    case kTabVariables: {
      const int row = variables_->ListIndex();
      if (row < 0) return true;
      variables_->RemoveRow(row);
      modified = true;
      break;
    }
    default:
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Explanations

void EquationWindow::ExplainUndetermined(int row) {
  const std::string name = variables_->Cell(row, kColName);
  std::vector<std::string> sets;
  int32_t n = 0;
  bool incomplete = false;
  {
    BusyScope busy;
    n = equations->WouldDetermineValue(name, sets);
    incomplete = equations->explanationIncomplete;
    if (BusyScope::CancelRequested()) status_->SetText("Cancelled");
  }
  if (n < 1) {
    std::string message = "Try guessing a value for " + name +
                           " by entering a question mark followed by a number in the input "
                           "column e.g. ?2.3";
    if (incomplete) message += kIncompleteNote;
    Seams::Current().messageBox(message);
    return;
  }
  std::string explanation = "If you want the value of " + name +
                            " you will have to set one of the sets of variables below";
  if (incomplete) explanation += kIncompleteNote;
  ShowListOfSets(explanation, n, sets);
}

bool EquationWindow::theStatus_MouseDown(int, int) {
  if (!equations->IsOverdetermined()) return false;
  auto candidates = std::make_shared<VariableSet>();
  if (equations->variables) {
    for (int32_t i = 0; i < equations->variables->nvariables; ++i) {
      BackgroundTasks();
      const VariablePtr& variable = equations->variables->variables[i];
      if (TextEquals(variable->value->tag, kTagInput)) candidates->Add(variable);
    }
  }
  int32_t count = 0;
  std::vector<VariableSetPtr> found;
  bool incomplete = false;
  {
    BusyScope busy;
    equations->SetsToUnset(count, found, equations->maxToRemove, candidates,
                           std::make_shared<VariableSet>());
    incomplete = equations->explanationIncomplete;
    if (BusyScope::CancelRequested()) status_->SetText("Cancelled");
  }
  std::vector<std::string> texts;
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(found.size()); ++i) {
    texts.push_back(found[static_cast<size_t>(i)]->asString());
  }
  std::string explanation =
      "The equations are overdetermined, to fix this unset one of the sets of variables below";
  if (incomplete) explanation += kIncompleteNote;
  ShowListOfSets(explanation, static_cast<int32_t>(texts.size()), texts);
  return false;
}

void EquationWindow::ShowListOfSets(const std::string& explanation, int32_t count,
                                    const std::vector<std::string>& texts) {
  VariableSetWindow dialog;
  dialog.theExplanation()->SetText(explanation);
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(texts.size()); ++i) {
    BackgroundTasks();
    dialog.theVariables()->AddRow(texts[static_cast<size_t>(i)]);
  }
  BusyScope::Pause pause;
  dialog.ShowModal();
}

// ---------------------------------------------------------------------------
// Documents

bool EquationWindow::IsEmpty() {
  return equations->nequations == 0 && !modified && !theFile;
}

bool EquationWindow::HasFile(const FolderItem& file) {
  return theFile && TextEquals(theFile->AbsolutePath(), file.AbsolutePath());
}

DocumentContents EquationWindow::Contents() {
  DocumentContents contents;
  contents.equations = equations;
  for (int r = 0; r < variables_->ListCount(); ++r) {
    BackgroundTasks();
    DocumentContents::VariableRow row;
    for (int c = 0; c < DocumentContents::kVariableColumns; ++c) {
      row[static_cast<size_t>(c)] = variables_->Cell(r, c);
    }
    contents.variableRows.push_back(std::move(row));
  }
  SnarfDispPrefs();
  contents.hasDisplayPreferences = true;
  contents.dispPrefs = *dispPrefs;
  contents.hasGraphSettings = true;
  contents.xVbl = xVbl_->Text();
  contents.xStart = xStart_->Text();
  contents.xFinish = xFinish_->Text();
  contents.xStep = xStep_->Text();
  contents.graphRowsRead = kGraphRows;
  for (int i = 0; i < kGraphRows; ++i) {
    const auto index = static_cast<size_t>(i);
    auto& row = contents.graphRows[index];
    row.expression = yExpression_[index]->Text();
    row.constraintVbl = yConstraintVbl_[index]->Text();
    row.constraintExpr = yConstraintExpr_[index]->Text();
    row.color = Useful::ColorToString(graphs->colors[index]);
  }
  return contents;
}

bool EquationWindow::SaveEverything(bool saveAs) {
  std::shared_ptr<FolderItem> target = theFile;
  if (!target || saveAs) {
    FileDialogRequest request;
    request.title = "Specify a file to save equations and variables to";
    request.filter = FileTypes::Tamrix().ToString();
    request.suggestedName = "Saved Tamrix Stuff.tamrix";
    BusyScope::Pause pause;
    target = Seams::Current().saveFile(request);
    if (!target) return false;
  }

  const DocumentContents contents = Contents();
  const std::string tooLarge = DocumentTooLarge(contents);
  if (!tooLarge.empty()) {
    Seams::Current().messageBox(tooLarge + ". The document was not saved.");
    return false;
  }

  bool written = false;
  {
    AtomicFile file(*target);
    if (file.IsOpen()) {
      try {
        WriteDocument(file.Binary(), contents);
        written = file.Commit();
      } catch (const std::exception&) {
        written = false;
      }
    }
  }
  if (!written) {
    Seams::Current().messageBox("Unable to write to the file " + target->AbsolutePath());
    return false;
  }
  theFile = target;
  confirmedFile_ = target;
  modified = false;
  return true;
}

void EquationWindow::LoadEverything() { LoadDocument(); }

bool EquationWindow::LoadDocument() {
  std::shared_ptr<FolderItem> source = theFile;
  if (!source) {
    FileDialogRequest request;
    request.title = "Specify a file to load equations and variables from";
    // Documents are suggested with ".tamrix" as well as the type's ".eqns".
    FileType documents = FileTypes::Tamrix();
    documents.extensions = ".eqns;.tamrix";
    request.filter = documents.ToString();
    BusyScope::Pause pause;
    source = Seams::Current().openFile(request);
    if (!source) return false;
  }

  // On any failure the window stays exactly as it was, its file included: a
  // file set by the caller for this load is dropped, so that a later Save
  // never writes over a file that did not load.
  auto fail = [&](const std::string& message) {
    theFile = confirmedFile_;
    Seams::Current().messageBox(message + source->AbsolutePath());
    return false;
  };
  auto stream = FileCompatibility::OpenAsBinaryFile0(source, false);
  if (!stream) return fail("Unable to read from the file ");
  DocumentContents contents;
  try {
    BusyScope busy;
    contents = ReadDocument(*stream);
  } catch (const InvalidDocument&) {
    return fail("Invalid tamrix file ");
  }
  Apply(contents);
  SetTitle(source->Name());
  theFile = source;
  confirmedFile_ = source;
  modified = false;
  return true;
}

void EquationWindow::Apply(const DocumentContents& contents) {
  equations = contents.equations;

  variables_->DeleteAllRows();
  for (const auto& row : contents.variableRows) {
    BackgroundTasks();
    variables_->AddRow(row[kColStatus]);
    const int r = variables_->ListCount() - 1;
    for (int c = 1; c < DocumentContents::kVariableColumns; ++c) {
      variables_->SetCell(r, c, row[static_cast<size_t>(c)]);
    }
  }

  if (contents.hasDisplayPreferences) {
    *dispPrefs = contents.dispPrefs;
    SetDispPrefs();
  }

  if (contents.hasGraphSettings) {
    xVbl_->SetText(contents.xVbl);
    xStart_->SetText(contents.xStart);
    xFinish_->SetText(contents.xFinish);
    xStep_->SetText(contents.xStep);
    for (int i = 0; i < contents.graphRowsRead && i < kGraphRows; ++i) {
      BackgroundTasks();
      const auto index = static_cast<size_t>(i);
      const auto& row = contents.graphRows[index];
      yExpression_[index]->SetText(row.expression);
      yConstraintVbl_[index]->SetText(row.constraintVbl);
      yConstraintExpr_[index]->SetText(row.constraintExpr);
      graphs->colors[index] = Useful::StringToColor(row.color);
    }
  }

  // One row per line of the parsed text, with the line's error text.
  equationsList_->DeleteAllRows();
  const std::string& text = equations->source;
  size_t start = 0;
  size_t line = 0;
  while (start < text.size()) {
    BackgroundTasks();
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    const std::string error = line < equations->eqerrors.size() ? equations->eqerrors[line] : "";
    equationsList_->AddRow(error);
    equationsList_->SetCell(equationsList_->ListCount() - 1, kColEquation,
                            text.substr(start, end - start));
    start = end + 1;
    ++line;
  }
  AddExtraEquation();
  UpdateVariables();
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
  const int tab = whichPanel_->Value();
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
      remove->SetEnabled(equationsList_->ListIndex() >= 0);
    }
    if (insert) insert->SetText("Insert Equation");
  } else if (tab == kTabVariables) {
    if (remove) {
      remove->SetText("Delete Variable");
      remove->SetEnabled(variables_->ListIndex() >= 0);
    }
    if (insert) {
      insert->SetText("Insert Variable");
      insert->SetEnabled(true);
    }
  }
  enable("SolverGraph", true);
}

bool EquationWindow::Event_CancelClose(bool) {
  if (!modified) return false;
  const std::string answer =
      AskYesNoCancel("Do you want to save your changes before closing the window?");
  if (TextEquals(answer, "yes")) return !SaveEverything(false);
  if (TextEquals(answer, "no")) return false;
  // "cancel", or a dialog dismissed without an answer: keep the window and
  // its changes.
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
  if (TextEquals(holder->theString, "ok")) {
    SetDispPrefs();
    modified = true;
  }
  return true;
}

bool EquationWindow::ViewEquations_Action() {
  whichPanel_->SetValue(kTabEquations);
  return true;
}

bool EquationWindow::ViewVariables_Action() {
  whichPanel_->SetValue(kTabVariables);
  return true;
}

bool EquationWindow::ViewGraph_Action() {
  whichPanel_->SetValue(kTabGraphing);
  return true;
}

bool EquationWindow::SolverGraph_Action() {
  DoGraph();
  return true;
}

// ---------------------------------------------------------------------------
// Graphs

GraphRequest EquationWindow::Request() const {
  GraphRequest request;
  request.xVbl = xVbl_->Text();
  request.xStart = xStart_->Text();
  request.xFinish = xFinish_->Text();
  request.xStep = xStep_->Text();
  for (int i = 0; i < kGraphRows; ++i) {
    const auto index = static_cast<size_t>(i);
    request.yExpression[index] = yExpression_[index]->Text();
    request.yConstraintVbl[index] = yConstraintVbl_[index]->Text();
    request.yConstraintExpr[index] = yConstraintExpr_[index]->Text();
  }
  return request;
}

bool EquationWindow::ComputeGraph() {
  GraphValues computed;
  GraphOutcome outcome;
  {
    BusyScope busy;
    outcome = ComputeGraphValues(*equations, Request(),
                                 [this](EquationSet& set) { SnarfVariablesTo(set); }, computed);
  }
  if (!outcome.ok) {
    if (outcome.cancelled) {
      status_->SetText("Cancelled");
    } else if (!outcome.message.empty()) {
      Seams::Current().messageBox(outcome.message);
    }
    return false;
  }
  graphs->CopyFrom(computed);
  RefillPreview();
  return true;
}

void EquationWindow::RefillPreview() {
  while (!preview_->getSets().empty()) {
    BackgroundTasks();
    preview_->removeSet(0);
  }
  const int32_t n = graphs->SampleCount();
  for (int i = kGraphRows - 1; i >= 0; --i) {
    BackgroundTasks();
    const auto index = static_cast<size_t>(i);
    if (graphs->ystrings[index].empty()) continue;
    auto set = std::make_shared<DataSet>(graphs->ystrings[index], Color(0xFFFFFF));
    set->setColor(graphs->colors[index]);
    for (int32_t j = 0; j < n; ++j) {
      BackgroundTasks();
      if (graphs->Computed(i, j)) {
        set->addValue(graphs->xvalues[static_cast<size_t>(j)],
                      graphs->yvalues[index][static_cast<size_t>(j)]);
      }
    }
    preview_->addSet(set);
  }
  preview_->xLabel(graphs->xstring);
}

void EquationWindow::DoGraph() {
  ComputeGraph();
  auto* window = new GraphWindow();
  window->SetupGraphs(graphs);
}

void EquationWindow::thePreviewButton_Action() { ComputeGraph(); }

void EquationWindow::theGraphButton_Action() { DoGraph(); }

void EquationWindow::theExportButton_Action() {
  // Nothing is exported when the values could not be computed: the file
  // would hold an earlier graph's values.
  if (!ComputeGraph()) return;
  FileDialogRequest request;
  request.title = "Specify a file to the computed values to";
  request.filter = FileTypes::Text().ToString();
  request.suggestedName = "Saved Tamrix Data.txt";
  std::shared_ptr<FolderItem> target = Seams::Current().saveFile(request);
  if (!target) return;

  bool written = false;
  {
    AtomicFile file(*target);
    if (file.IsOpen()) {
      try {
        TextOutputStream& out = file.Text();
        for (int32_t j = 0; j < graphs->SampleCount(); ++j) {
          bool first = true;
          for (int i = 0; i < kGraphRows; ++i) {
            const auto index = static_cast<size_t>(i);
            if (!graphs->ystrings[index].empty()) {
              if (!first) out.Write(", ");
              out.Write(graphs->Computed(i, j)
                            ? Str(graphs->yvalues[index][static_cast<size_t>(j)])
                            : std::string("NA"));
              first = false;
            }
            BackgroundTasks();
          }
          out.WriteLine("");
          BackgroundTasks();
        }
        written = file.Commit();
      } catch (const std::exception&) {
        written = false;
      }
    }
  }
  if (!written) Seams::Current().messageBox("Unable to create " + target->AbsolutePath());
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

// The equation window's layout: its properties, the table of its controls
// and how a row of the table becomes a control on the window.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <iterator>

#include "document/EquationWindow.h"
#include "graphing/GraphCanvas.h"
#include "platform/core/Text.h"
#include "platform/ui/Anchors.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/TabPanel.h"
#include "platform/ui/TextField.h"
#include "shell/TamrixBar.h"

namespace tamrix {

namespace {

enum class Kind { Panel, List, Caption, Status, Field, Preview, Swatch, Button };

// Where a control sits: on the window itself, or on a tab of the panel.
constexpr int kOnWindow = -1;
constexpr int kEquationsTab = 0;
constexpr int kVariablesTab = 1;
constexpr int kGraphingTab = 2;

constexpr int L = Anchors::Left;
constexpr int T = Anchors::Top;
constexpr int R = Anchors::Right;
constexpr int B = Anchors::Bottom;

struct ControlRow {
  Kind kind;
  const char* name;
  int index;  // the member of a control array, -1 for a control of its own
  int tab;
  int left, top, width, height;  // in window content coordinates
  int edges;
  // The caption; a list's headings and the panel's tabs separated by ",".
  const char* text;
  const char* columnWidths;  // lists only
};

// Every control in creation order.
constexpr ControlRow kControls[] = {
    {Kind::Panel, "WhichPanel", -1, kOnWindow, 15, 7, 690, 388, L | T | R | B,
     "Equations,Variables,Graphing", nullptr},
    {Kind::List, "theVariables", -1, kVariablesTab, 30, 43, 660, 338, L | T | R | B,
     "St,Input,Name,Output,Comment", "5%,20%,15%,20%,40%"},
    {Kind::List, "theEquations", -1, kEquationsTab, 31, 47, 658, 337, L | T | R | B,
     "Status,Equation", "10%,90%"},
    {Kind::Caption, "StaticText1", -1, kGraphingTab, 30, 63, 57, 20, L | T, "X Axis", nullptr},
    {Kind::Field, "theXVbl", -1, kGraphingTab, 99, 62, 126, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText2", -1, kGraphingTab, 31, 112, 57, 20, L | T, "Y Axes", nullptr},
    {Kind::Caption, "StaticText3", -1, kGraphingTab, 222, 63, 57, 20, L | T, "Range", nullptr},
    {Kind::Field, "theXStart", -1, kGraphingTab, 291, 62, 91, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText4", -1, kGraphingTab, 387, 63, 18, 20, L | T, "to", nullptr},
    {Kind::Field, "theXFinish", -1, kGraphingTab, 420, 61, 91, 22, L | T, "", nullptr},
    {Kind::Field, "theYExpression", 0, kGraphingTab, 100, 110, 226, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText5", -1, kGraphingTab, 525, 61, 29, 20, L | T, "step", nullptr},
    {Kind::Field, "theXStep", -1, kGraphingTab, 570, 61, 91, 22, L | T, "", nullptr},
    {Kind::Preview, "theGraphPreview", -1, kGraphingTab, 414, 104, 247, 244, L | T | R | B, "",
     nullptr},
    {Kind::Caption, "StaticText6", -1, kGraphingTab, 94, 142, 34, 20, L | T, "with", nullptr},
    {Kind::Field, "theYConstraintVbl", 0, kGraphingTab, 134, 141, 91, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText7", -1, kGraphingTab, 225, 140, 18, 20, L | T, "=", nullptr},
    {Kind::Field, "theYConstraintExpr", 0, kGraphingTab, 248, 141, 134, 22, L | T, "", nullptr},
    {Kind::Field, "theYExpression", 1, kGraphingTab, 100, 177, 226, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText8", -1, kGraphingTab, 95, 208, 34, 20, L | T, "with", nullptr},
    {Kind::Field, "theYConstraintVbl", 1, kGraphingTab, 135, 207, 91, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText9", -1, kGraphingTab, 226, 207, 18, 20, L | T, "=", nullptr},
    {Kind::Field, "theYConstraintExpr", 1, kGraphingTab, 249, 207, 134, 22, L | T, "", nullptr},
    {Kind::Field, "theYExpression", 2, kGraphingTab, 100, 239, 226, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText10", -1, kGraphingTab, 95, 270, 34, 20, L | T, "with", nullptr},
    {Kind::Field, "theYConstraintVbl", 2, kGraphingTab, 135, 269, 91, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText11", -1, kGraphingTab, 226, 271, 18, 20, L | T, "=", nullptr},
    {Kind::Field, "theYConstraintExpr", 2, kGraphingTab, 249, 269, 134, 22, L | T, "", nullptr},
    {Kind::Field, "theYExpression", 3, kGraphingTab, 100, 305, 226, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText12", -1, kGraphingTab, 95, 336, 34, 20, L | T, "with", nullptr},
    // The second half of the controls starts here.
    {Kind::Field, "theYConstraintVbl", 3, kGraphingTab, 134, 334, 91, 22, L | T, "", nullptr},
    {Kind::Caption, "StaticText13", -1, kGraphingTab, 226, 335, 18, 20, L | T, "=", nullptr},
    {Kind::Field, "theYConstraintExpr", 3, kGraphingTab, 249, 335, 134, 22, L | T, "", nullptr},
    {Kind::Swatch, "theYColor", 0, kGraphingTab, 338, 110, 44, 22, 0, "", nullptr},
    {Kind::Swatch, "theYColor", 1, kGraphingTab, 338, 177, 44, 22, 0, "", nullptr},
    {Kind::Swatch, "theYColor", 2, kGraphingTab, 338, 239, 44, 22, 0, "", nullptr},
    {Kind::Swatch, "theYColor", 3, kGraphingTab, 338, 305, 44, 22, 0, "", nullptr},
    {Kind::Button, "thePreviewButton", -1, kGraphingTab, 502, 360, 70, 20, R | B, "Preview",
     nullptr},
    {Kind::Button, "theExportButton", -1, kGraphingTab, 414, 360, 70, 20, R | B, "Export", nullptr},
    {Kind::Button, "theGraphButton", -1, kGraphingTab, 591, 360, 70, 20, R | B, "Graph", nullptr},
    {Kind::Status, "theStatus", -1, kOnWindow, 31, 400, 658, 20, L | R | B, "", nullptr},
};
constexpr size_t kControlCount = std::size(kControls);
constexpr size_t kSecondHalf = 30;
static_assert(kControls[kSecondHalf].index == 3 && kControls[kSecondHalf].kind == Kind::Field);

// The fields, swatches and buttons of the graphing tab in the order they are
// read on screen: line by line from the top, each line from the left. A control
// whose top lies above the middle of a line's first control is on that line.
std::vector<size_t> GraphingReadingOrder() {
  std::vector<size_t> rows;
  for (size_t row = 0; row < std::size(kControls); ++row) {
    const ControlRow& c = kControls[row];
    if (c.tab == kGraphingTab &&
        (c.kind == Kind::Field || c.kind == Kind::Button || c.kind == Kind::Swatch)) {
      rows.push_back(row);
    }
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](size_t a, size_t b) { return kControls[a].top < kControls[b].top; });
  for (auto line = rows.begin(); line != rows.end();) {
    const int middle = kControls[*line].top + kControls[*line].height / 2;
    const auto end =
        std::find_if(line, rows.end(), [&](size_t row) { return kControls[row].top >= middle; });
    std::stable_sort(line, end,
                     [](size_t a, size_t b) { return kControls[a].left < kControls[b].left; });
    line = end;
  }
  return rows;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  const int count = CountFields(text, ",");
  for (int i = 1; i <= count; ++i) fields.push_back(NthField(text, ",", i));
  return fields;
}

}  // namespace

// Shrinking the window from its 720 by 429 pulls the controls tied to the
// right and bottom edges towards the fixed ones. The Export button, tied to
// the right, reaches the fixed fields and swatches (which end at 383) when
// the window is 31 narrower, and the X step field (ending at 661) leaves
// the graphing tab when it is about 40 narrower; the fixed fields of the
// fourth Y row (ending at 357) leave the tab when the window is about 34
// lower. A few pixels are kept between them.
const QSize EquationWindow::kMinimumContentSize(696, 400);

// ---------------------------------------------------------------------------
// Colour swatch

EquationWindow::YColorSwatch::YColorSwatch(QWidget* parent, int index)
    : QWidget(parent), index_(index) {
  // Reached with Tab like a button, and chosen with Space.
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  setAccessibleName(QStringLiteral("Colour of Y row %1").arg(index + 1));
}

void EquationWindow::YColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  {
    Graphics g(&painter, width(), height());
    if (Paint) Paint(*this, g);
  }
  if (hasFocus()) {
    // A ring in the desktop's highlight colour inside the border, with a
    // white line inside it, so that it shows on any colour.
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(inside).adjusted(1, 1, -1, -1));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(inside.adjusted(2, 2, -3, -3));
  }
}

void EquationWindow::YColorSwatch::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::KeypadModifier) &&
      !event->isAutoRepeat()) {
    event->accept();
    if (MouseDown) MouseDown(*this, width() / 2, height() / 2);
    return;
  }
  QWidget::keyPressEvent(event);
}

void EquationWindow::YColorSwatch::mousePressEvent(QMouseEvent* event) {
  if (MouseDown &&
      MouseDown(*this, event->position().toPoint().x(), event->position().toPoint().y())) {
    return;
  }
  QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// Window and controls

void EquationWindow::Layout() {
  SetMenuBar(TamrixBar::Default());
  SetContentSize(720, 429);
  SetMinimumContentSize(kMinimumContentSize.width(), kMinimumContentSize.height());
  SetMaximumContentSize(kMaximumContentSize, kMaximumContentSize);
  SetTitle("Equation Window");
  SetResizable(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
}

void EquationWindow::CreateControls() {
  controls_.assign(kControlCount, nullptr);
  CreateControls0();
  CreateControls1();
}

void EquationWindow::CreateControls0() {
  for (size_t row = 0; row < kSecondHalf; ++row) CreateControl(row);
}

void EquationWindow::CreateControls1() {
  for (size_t row = kSecondHalf; row < kControlCount; ++row) CreateControl(row);
  BindControls();
}

void EquationWindow::CreateControl(size_t row) {
  const ControlRow& c = kControls[row];
  QWidget* parent = c.tab == kOnWindow ? Content() : Page(c.tab);
  QWidget* control = nullptr;
  switch (c.kind) {
    case Kind::Panel: {
      auto* panel = new TabPanel(parent, Fields(c.text));
      control = panel;
      break;
    }
    case Kind::List: {
      const std::vector<std::string> headings = Fields(c.text);
      auto* list = new ListBox(parent, static_cast<int>(headings.size()));
      list->SetHeadings(headings);
      list->SetColumnWidths(c.columnWidths);
      control = list;
      break;
    }
    case Kind::Caption: {
      auto* label = new Label(parent, c.text);
      label->SetAlignment(Qt::AlignRight);
      control = label;
      break;
    }
    case Kind::Status: {
      auto* label = new Label(parent);
      label->SetAlignment(Qt::AlignHCenter);
      label->SetTextSize(12);
      label->MouseDown = [this](int x, int y) { return theStatus_MouseDown(x, y); };
      control = label;
      break;
    }
    case Kind::Field: {
      control = new TextField(parent);
      break;
    }
    case Kind::Preview: {
      auto* preview = new GraphCanvas(parent);
      preview->setFocusPolicy(Qt::NoFocus);
      preview->FormatValue = [this](GraphCanvas& canvas, double value, bool isY) {
        return theGraphPreview_FormatValue(canvas, value, isY);
      };
      preview->Paint = [this](GraphCanvas& canvas, Graphics& g) {
        theGraphPreview_Paint(canvas, g);
      };
      control = preview;
      break;
    }
    case Kind::Swatch: {
      auto* swatch = new YColorSwatch(parent, c.index);
      swatch->Paint = [this](YColorSwatch& s, Graphics& g) { theYColor_Paint(s, g); };
      swatch->MouseDown = [this](YColorSwatch& s, int x, int y) {
        return theYColor_MouseDown(s, x, y);
      };
      control = swatch;
      break;
    }
    case Kind::Button: {
      auto* button = new PushButton(parent, c.text);
      control = button;
      break;
    }
  }
  control->setObjectName(c.name);
  if (c.index >= 0) control->setProperty("index", c.index);
  controls_[row] = control;
  Place(control, QRect(c.left, c.top, c.width, c.height), c.edges);
  if (c.kind == Kind::Panel) pageOffset_ = control->pos();
}

void EquationWindow::CreateProgressBar() {
  // At the right end of the status line, inside its height.
  const ControlRow& status = kControls[kControlCount - 1];
  static_assert(kControls[kControlCount - 1].kind == Kind::Status);
  constexpr int kWidth = 120;
  constexpr int kMargin = 3;
  progress_ = new ProgressBar(Content());
  progress_->setObjectName("theProgress");
  Place(progress_,
        QRect(status.left + status.width - kWidth, status.top + kMargin, kWidth,
              status.height - 2 * kMargin),
        status.edges & ~L);
}

void EquationWindow::BindControls() {
  // Each control event goes to its handler.
  ListBox* variables = theVariables();
  variables->CellClick = [this](int row, int column, int x, int y) {
    return theVariables_CellClick(row, column, x, y);
  };
  variables->CellAction = [this](int row, int column) {
    WhenIdle([this, row, column] { theVariables_CellAction(row, column); });
  };
  variables->SortColumn = [this](int column) { return theVariables_SortColumn(column); };
  variables->SetEditColumns({kColInput, kColComment});
  // Results are read whole: the Output column widens to its longest text,
  // taking the room the comments leave, before the Comment column has it.
  variables->SetFitColumn(kColOutput, 0.5);
  variables->RowEditColumns = [this](int row) { return VariableEditColumns(row); };
  variables->UnselectedKeyboardRow = [this] { return VariableTypedInto(); };
  // The order of the rows is stored with the document.
  variables->RowMoved = [this](int, int) { modified = true; };

  ListBox* equationsList = theEquations();
  equationsList->CellClick = [this](int row, int column, int x, int y) {
    return theEquations_CellClick(row, column, x, y);
  };
  equationsList->CellAction = [this](int row, int column) {
    WhenIdle([this, row, column] { theEquations_CellAction(row, column); });
  };
  equationsList->SortColumn = [this](int column) { return theEquations_SortColumn(column); };
  // A line's error is read whole: the Status column widens to its longest
  // error, up to half the list.
  equationsList->SetFitColumn(kColLineStatus, 0.5);
  // Lines pasted into an equation become rows of their own.
  equationsList->SetEditColumns({kColEquation});
  equationsList->SetSplitLinesColumn(kColEquation);
  equationsList->RowMoved = [this](int, int) { WhenIdle([this] { OnEquationRowMoved(); }); };
  // A new window takes what is typed into its equations list.
  equationsList->setFocus();

  thePreviewButton()->Action = [this] { thePreviewButton_Action(); };
  theExportButton()->Action = [this] { theExportButton_Action(); };
  theGraphButton()->Action = [this] { theGraphButton_Action(); };

  // The graph settings are stored in the document: editing them is a change.
  // The fields, swatches and buttons take the keyboard focus in reading
  // order.
  QWidget* previous = nullptr;
  for (size_t row : GraphingReadingOrder()) {
    QWidget* control = controls_[row];
    if (kControls[row].kind == Kind::Field) {
      connect(static_cast<TextField*>(control), &QLineEdit::textEdited, this,
              [this] { modified = true; });
    }
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

QWidget* EquationWindow::Control(const char* name, int index) const {
  for (size_t row = 0; row < controls_.size(); ++row) {
    if (kControls[row].index == index && TextEquals(kControls[row].name, name)) {
      return controls_[row];
    }
  }
  return nullptr;
}

QWidget* EquationWindow::Page(int tab) const { return WhichPanel()->Page(tab); }

void EquationWindow::Place(QWidget* control, const QRect& rect, int edges) {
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

// ---------------------------------------------------------------------------
// Control accessors

TabPanel* EquationWindow::WhichPanel() const {
  return static_cast<TabPanel*>(Control("WhichPanel"));
}
ListBox* EquationWindow::theVariables() const {
  return static_cast<ListBox*>(Control("theVariables"));
}
ListBox* EquationWindow::theEquations() const {
  return static_cast<ListBox*>(Control("theEquations"));
}
Label* EquationWindow::StaticText(int number) const {
  if (number < 1 || number > 13) return nullptr;
  return static_cast<Label*>(Control(("StaticText" + Str(number)).c_str()));
}
TextField* EquationWindow::theXVbl() const { return static_cast<TextField*>(Control("theXVbl")); }
TextField* EquationWindow::theXStart() const {
  return static_cast<TextField*>(Control("theXStart"));
}
TextField* EquationWindow::theXFinish() const {
  return static_cast<TextField*>(Control("theXFinish"));
}
TextField* EquationWindow::theXStep() const { return static_cast<TextField*>(Control("theXStep")); }
TextField* EquationWindow::theYExpression(int index) const {
  return static_cast<TextField*>(Control("theYExpression", index));
}
TextField* EquationWindow::theYConstraintVbl(int index) const {
  return static_cast<TextField*>(Control("theYConstraintVbl", index));
}
TextField* EquationWindow::theYConstraintExpr(int index) const {
  return static_cast<TextField*>(Control("theYConstraintExpr", index));
}
EquationWindow::YColorSwatch* EquationWindow::theYColor(int index) const {
  return static_cast<YColorSwatch*>(Control("theYColor", index));
}
GraphCanvas* EquationWindow::theGraphPreview() const {
  return static_cast<GraphCanvas*>(Control("theGraphPreview"));
}
PushButton* EquationWindow::thePreviewButton() const {
  return static_cast<PushButton*>(Control("thePreviewButton"));
}
PushButton* EquationWindow::theExportButton() const {
  return static_cast<PushButton*>(Control("theExportButton"));
}
PushButton* EquationWindow::theGraphButton() const {
  return static_cast<PushButton*>(Control("theGraphButton"));
}
Label* EquationWindow::theStatus() const { return static_cast<Label*>(Control("theStatus")); }

}  // namespace tamrix

// Menu commands that arrive while a solve, a graph or an explanation runs
// without a key or a click that the input guard could hold back, as a
// desktop's global menu bar or an accessibility tool sends them
// (QAction::trigger): every command that would change the document or start
// other work is disabled and refused, then and afterwards; closing and
// quitting stop the work and then happen, asking to save; the tab commands
// switch tabs; copying copies.
#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "DocumentFixture.h"
#include "graphing/GraphWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/WindowList.h"
#include "shell/TamrixBar.h"
#include "shell/YesNoCancelWindow.h"

namespace tamrix {
namespace {

enum class Work { Solve, Graph, Explanation };
// What a command does when it arrives during the work.
enum class Outcome {
  kRefused,         // nothing, then or afterwards
  kSwitchesTab,     // to `tab`
  kCopies,          // the selected text to the clipboard
  kStopsThenCloses  // the work stops; afterwards the window asks to save
};

struct CommandCase {
  const char* command;  // the menu item's name
  int tab;              // the tab shown when the work starts
  Outcome outcome;
  int tabAfter = -1;  // for kSwitchesTab
};

constexpr int kEquationsTab = 0;  // the tabs, in order
constexpr int kVariablesTab = 1;
constexpr int kGraphTab = 2;

// Every command of the menu bar (the menus' items, separators aside).
const CommandCase kCommands[] = {
    {"FileNew", kEquationsTab, Outcome::kRefused},
    {"FileOpen", kEquationsTab, Outcome::kRefused},
    {"FileSave", kEquationsTab, Outcome::kRefused},
    {"FileSaveAs", kEquationsTab, Outcome::kRefused},
    {"FileClose", kEquationsTab, Outcome::kStopsThenCloses},
    {"FileQuit", kEquationsTab, Outcome::kStopsThenCloses},
    // The text commands, with text selected in a field of the graph tab
    // that has the keyboard focus.
    {"EditUndo", kGraphTab, Outcome::kRefused},
    {"EditCut", kGraphTab, Outcome::kRefused},
    {"EditCopy", kGraphTab, Outcome::kCopies},
    {"EditPaste", kGraphTab, Outcome::kRefused},
    {"EditClear", kGraphTab, Outcome::kRefused},
    {"EditPreferences", kEquationsTab, Outcome::kRefused},
    {"VariablesInsertVariable", kVariablesTab, Outcome::kRefused},
    {"EditDeleteVariable", kEquationsTab, Outcome::kRefused},  // Delete Equation
    {"EditDeleteVariable", kVariablesTab, Outcome::kRefused},
    {"ViewEquations", kVariablesTab, Outcome::kSwitchesTab, kEquationsTab},
    {"ViewVariables", kEquationsTab, Outcome::kSwitchesTab, kVariablesTab},
    {"ViewGraph", kEquationsTab, Outcome::kSwitchesTab, kGraphTab},
    {"ViewAboutTamrix", kEquationsTab, Outcome::kRefused},
    {"SolverSolve", kEquationsTab, Outcome::kRefused},
    {"SolverGraph", kEquationsTab, Outcome::kRefused},
};

// What a command could change, as far as the work itself leaves it alone.
struct Probe {
  std::vector<std::string> equations;  // the equation texts
  std::vector<std::string> variables;  // name, input and comment of each row
  std::string source;                  // what the set was parsed from
  const EquationSet* set = nullptr;
  std::string field;  // the focused field's text
  int windows = 0;
  int tab = 0;
  friend bool operator==(const Probe&, const Probe&) = default;
};

class CommandsDuringWork : public MenuWindowTest, public ::testing::WithParamInterface<Work> {
 protected:
  void SetUp() override {
    MenuWindowTest::SetUp();
    // Anything that would ask the user is counted, and answered at once.
    asked_ = 0;
    dialogs_ = {};
    seams_->openFile = [this](const FileDialogRequest&) {
      ++asked_;
      return std::shared_ptr<FolderItem>();
    };
    seams_->saveFile = seams_->openFile;
    seams_->selectColor = [this](Color&, const std::string&) {
      ++asked_;
      return false;
    };
    AnswerQuestions("cancel", dialogs_);
  }
  // The dialogs, file dialogs and colour choices opened so far, save
  // questions aside.
  int Asked() const { return asked_ + dialogs_.others; }

  void Arrange(Work work) {
    switch (work) {
      case Work::Solve: TypeUnsolvableGuesses(); break;
      case Work::Graph: SetUpLongGraph(); break;
      case Work::Explanation: TypeLongUndeterminedSum(); break;
    }
  }
  // Starts the work; it ends stopped.
  void Run(Work work) {
    switch (work) {
      case Work::Solve: window->SolverSolve_Action(); break;
      case Work::Graph: window->thePreviewButton_Action(); break;
      case Work::Explanation: window->theVariables_CellClick(RowOf("a"), 0, 1, 1); break;
    }
  }

  TextField* Field() { return window->theYExpression(3); }

  Probe Look() {
    Probe probe;
    for (int r = 0; r < Equations()->ListCount(); ++r) {
      probe.equations.push_back(Equations()->Cell(r, 1));
    }
    // (A solve adds an empty row after the last variable's: left out.)
    for (int r = 0; r < Variables()->ListCount(); ++r) {
      if ((Variables()->Cell(r, 1) + Variables()->Cell(r, 2) + Variables()->Cell(r, 4)).empty()) {
        continue;
      }
      for (const int c : {1, 2, 4}) probe.variables.push_back(Variables()->Cell(r, c));
    }
    probe.source = window->equations->source();
    probe.set = window->equations.get();
    probe.field = Field()->Text();
    probe.windows = WindowList::Count();
    probe.tab = window->WhichPanel()->Value();
    return probe;
  }

  int asked_ = 0;
  Dialogs dialogs_;
};

// Each kind of work in a test of its own, so that ctest runs them side by
// side.
TEST_P(CommandsDuringWork, EveryMenuCommandIsRefusedOrWaitsForTheWorkToStop) {
  const Work work = GetParam();
  for (const CommandCase& c : kCommands) {
    const char* kinds[] = {"solve", "graph", "explanation"};
    SCOPED_TRACE(std::string(c.command) + " during a " + kinds[static_cast<int>(work)] + ", tab " +
                 std::to_string(c.tab));
    TearDown();
    SetUp();
    Arrange(work);
    window->WhichPanel()->SetValue(c.tab);
    Equations()->selectRow(0);
    Variables()->selectRow(0);
    Field()->SetText("y*2");
    QApplication::clipboard()->setText("on the clipboard");
    if (c.tab == kGraphTab) {
      QApplication::processEvents();
      Field()->setFocus();
      Field()->selectAll();
    }
    window->modified = true;
    messages.clear();
    const std::string stopped = work == Work::Explanation ? Status() : std::string("Cancelled");
    const Probe before = Look();
    QPointer<EquationWindow> alive(window);

    MenuItem* item = TamrixBar::Default()->FindItem(c.command);
    ASSERT_NE(item, nullptr);
    std::optional<Probe> during;
    bool enabled = false;
    bool stopping = false;
    size_t shownDuring = 0;  // dialogs, questions and messages
    QTimer::singleShot(0, window, [&] {
      ASSERT_TRUE(BusyScope::Active());
      enabled = item->action()->isEnabled();
      item->action()->trigger();
      during = Look();
      stopping = BusyScope::CancelRequested();
      shownDuring = static_cast<size_t>(Asked()) + dialogs_.questions.size() + messages.size();
      // The work is stopped should the command not stop it.
      PressEscapeSoon();
    });
    Run(work);

    ASSERT_TRUE(during);
    ASSERT_TRUE(alive);
    Probe expected = before;
    switch (c.outcome) {
      case Outcome::kRefused: EXPECT_FALSE(enabled); break;
      case Outcome::kSwitchesTab:
        EXPECT_TRUE(enabled);
        expected.tab = c.tabAfter;
        break;
      case Outcome::kCopies:
        EXPECT_TRUE(enabled);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "y*2");
        break;
      case Outcome::kStopsThenCloses:
        EXPECT_TRUE(enabled);
        EXPECT_TRUE(stopping);
        break;
    }
    if (c.outcome != Outcome::kCopies) {
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "on the clipboard");
    }
    EXPECT_TRUE(*during == expected);
    EXPECT_EQ(shownDuring, 0u);
    EXPECT_EQ(Status(), stopped);

    // Nothing of a refused command happens once the work has ended; a
    // close or a quit asks to save, once (and is cancelled here). An
    // explanation stopped by Escape says what it found, in a message or a
    // list; one stopped to close says nothing.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(Look() == expected);
    const bool explained = work == Work::Explanation && c.outcome != Outcome::kStopsThenCloses;
    EXPECT_EQ(Asked() + static_cast<int>(messages.size()), explained ? 1 : 0);
    EXPECT_FALSE(dialogs_.askedWhileBusy);
    EXPECT_EQ(dialogs_.questions.size(), c.outcome == Outcome::kStopsThenCloses ? 1u : 0u);
    EXPECT_TRUE(window->modified);
  }
}

std::string WorkName(const ::testing::TestParamInfo<Work>& kind) {
  const char* names[] = {"Solve", "Graph", "Explanation"};
  return names[static_cast<int>(kind.param)];
}

INSTANTIATE_TEST_SUITE_P(Works, CommandsDuringWork,
                         ::testing::Values(Work::Solve, Work::Graph, Work::Explanation), WorkName);

}  // namespace
}  // namespace tamrix

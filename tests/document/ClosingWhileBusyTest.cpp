// Closing a window or quitting while it solves, graphs or looks for an
// explanation: the work stops as Escape stops it, then the window closes as
// usual, asking to save first; what the stopped work found is not shown.
#include <gmock/gmock.h>

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "DocumentFixture.h"
#include "graphing/GraphWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/WindowList.h"
#include "shell/TamrixBar.h"
#include "shell/YesNoCancelWindow.h"

namespace tamrix {
namespace {

enum class Request { CloseBox, CloseKey, QuitKey };
enum class Work { Solve, Graph, GraphWindow, ExplainUndetermined, ExplainOverdetermined };

struct BusyCloseCase {
  const char* name;
  Request request;
  Work work;
  const char* answer;  // to the save question
  bool closes;
};

class ClosingWhileBusy : public MenuWindowTest {
 protected:
  // The user's request, made the first time the work lets events through.
  void RequestWhenRunning(Request request) {
    QTimer::singleShot(0, window, [this, request] {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      switch (request) {
        case Request::CloseBox: QApplication::postEvent(window, new QCloseEvent); break;
        case Request::CloseKey:
          QApplication::postEvent(
              focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, "w"));
          break;
        case Request::QuitKey:
          QApplication::postEvent(
              focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q"));
          break;
      }
      // Should the request be lost, Escape still ends the work (the checks
      // below then fail) rather than letting it run its whole course.
      QTimer::singleShot(3000, window, [this] { PressEscapeSoon(); });
    });
  }

  static int GraphWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (dynamic_cast<GraphWindow*>(w)) ++count;
    }
    return count;
  }

  // An overdetermined set with 40 inputs to try leaving out.
  void TypeLongOverdeterminedSet() {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
      lines.push_back("y = " + std::to_string(i) + " + z" + std::to_string(i));
    }
    TypeEquations(lines);
    for (int i = 0; i < 40; ++i) TypeInput("z" + std::to_string(i), "1");
    ASSERT_TRUE(window->equations->IsOverdetermined());
  }
};

TEST_F(ClosingWhileBusy, TheWorkStopsThenTheWindowClosesAsUsual) {
  const BusyCloseCase cases[] = {
      {"close box during a solve, kept", Request::CloseBox, Work::Solve, "cancel", false},
      {"close box during a graph", Request::CloseBox, Work::Graph, "no", true},
      {"Ctrl+W during a solve", Request::CloseKey, Work::Solve, "no", true},
      {"Ctrl+W during a graph, kept", Request::CloseKey, Work::Graph, "cancel", false},
      {"Ctrl+Q during a solve, kept", Request::QuitKey, Work::Solve, "cancel", false},
      {"Ctrl+Q during a graph", Request::QuitKey, Work::Graph, "no", true},
      {"close box during Graph: no graph window", Request::CloseBox, Work::GraphWindow, "no", true},
      {"Ctrl+W during Graph, kept: no graph window", Request::CloseKey, Work::GraphWindow, "cancel",
       false},
      {"Ctrl+W during a ??? explanation, kept", Request::CloseKey, Work::ExplainUndetermined,
       "cancel", false},
      {"Ctrl+Q during a ??? explanation", Request::QuitKey, Work::ExplainUndetermined, "no", true},
      {"close box during an overdetermined explanation", Request::CloseBox,
       Work::ExplainOverdetermined, "no", true},
      {"Ctrl+Q during an overdetermined explanation, kept", Request::QuitKey,
       Work::ExplainOverdetermined, "cancel", false},
  };
  for (const BusyCloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    switch (c.work) {
      case Work::Solve: TypeUnsolvableGuesses(); break;
      case Work::Graph:
      case Work::GraphWindow: SetUpLongGraph(); break;
      case Work::ExplainUndetermined: TypeLongUndeterminedSum(); break;
      case Work::ExplainOverdetermined: TypeLongOverdeterminedSet(); break;
    }
    const bool explaining =
        c.work == Work::ExplainUndetermined || c.work == Work::ExplainOverdetermined;
    // An explanation leaves the status line as it found it.
    const std::string stoppedStatus = explaining ? Status() : std::string("Cancelled");
    window->modified = true;
    Dialogs dialogs;
    AnswerQuestions(c.answer, dialogs);
    const std::vector<std::string>& questions = dialogs.questions;
    const int& otherDialogs = dialogs.others;
    const bool& askedWhileBusy = dialogs.askedWhileBusy;
    messages.clear();
    QPointer<EquationWindow> alive(window);
    const int graphWindows = GraphWindows();

    RequestWhenRunning(c.request);
    switch (c.work) {
      case Work::Solve: window->SolverSolve_Action(); break;
      case Work::Graph: window->thePreviewButton_Action(); break;
      case Work::GraphWindow: window->theGraphButton_Action(); break;
      case Work::ExplainUndetermined: window->theVariables_CellClick(RowOf("a"), 0, 1, 1); break;
      case Work::ExplainOverdetermined: window->theStatus_MouseDown(1, 1); break;
    }
    // Work stopped by a close opens no graph window, and shows neither a
    // message nor a list of what it found.
    EXPECT_EQ(GraphWindows(), graphWindows);
    EXPECT_THAT(messages, ::testing::IsEmpty());
    EXPECT_EQ(otherDialogs, 0);
    // The work has ended, stopped; the window is still there and nothing
    // has been asked yet.
    ASSERT_TRUE(alive);
    EXPECT_EQ(Status(), stoppedStatus);
    EXPECT_TRUE(questions.empty());

    // Back in the event loop, the window is asked to close.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(askedWhileBusy);
    ASSERT_EQ(questions.size(), 1u);
    const bool quitting = c.request == Request::QuitKey;
    EXPECT_EQ(questions[0].find(quitting ? "before quitting?" : "before closing the window?") !=
                  std::string::npos,
              true)
        << questions[0];
    EXPECT_EQ(!alive, c.closes);
    if (alive) {
      EXPECT_TRUE(WindowList::Contains(window));
      EXPECT_EQ(Status(), stoppedStatus);
      EXPECT_TRUE(window->modified);
    } else {
      window = nullptr;
    }
    // Nothing more waits to happen.
    QApplication::processEvents();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_THAT(messages, ::testing::IsEmpty());
    EXPECT_EQ(otherDialogs, 0);
  }
}

TEST_F(ClosingWhileBusy, WorkStartedBeforeTheCloseHappensStartsStopped) {
  // A close box pressed during the solve; before the window is asked to
  // close, the same handler starts more work: it is stopped at once too.
  TypeUnsolvableGuesses();
  window->modified = false;
  QPointer<EquationWindow> alive(window);
  RequestWhenRunning(Request::CloseBox);
  window->SolverSolve_Action();
  ASSERT_EQ(Status(), "Cancelled");
  window->theStatus()->SetText("");
  window->SolverSolve_Action();
  EXPECT_EQ(Status(), "Cancelled");
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);  // not modified: closed without a question
  window = nullptr;
}

}  // namespace
}  // namespace tamrix

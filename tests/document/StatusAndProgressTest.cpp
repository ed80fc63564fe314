// What the status line and the progress bar say while long work runs and
// once it has ended.
#include <QTimer>

#include "DocumentFixture.h"
#include "graphing/GraphCanvas.h"
#include "model/Document.h"
#include "platform/ui/ProgressBar.h"
#include "shell/VariableSetWindow.h"

namespace tamrix {
namespace {

class StatusAndProgress : public DocumentTest {
 protected:
  struct Seen {
    std::string status;
    bool barShown = false;
  };
  ProgressBar* Bar() { return window->findChild<ProgressBar*>("theProgress"); }
  // Runs `work`; the first time the work lets events through, notes what
  // the status line and the bar show and then presses Escape.
  Seen WhileRunning(const std::function<void()>& work) {
    Seen seen;
    QTimer::singleShot(0, window, [&] {
      seen.status = Status();
      seen.barShown = Bar()->isVisibleTo(window);
      PressEscapeSoon();
    });
    work();
    return seen;
  }
  void SetUp() override {
    DocumentTest::SetUp();
    window->Show();
  }
};

TEST_F(StatusAndProgress, ASolveSaysItRunsAndShowsTheRetryWalkUntilItEnds) {
  TypeUnsolvableGuesses();
  const Seen seen = WhileRunning([&] { window->SolverSolve_Action(); });
  EXPECT_EQ(seen.status, kSolvingStatus);
  EXPECT_TRUE(seen.barShown);
  EXPECT_EQ(Status(), "Cancelled");
  EXPECT_FALSE(Bar()->isVisibleTo(window));
}

TEST_F(StatusAndProgress, AnExplanationSaysItRunsAndLeavesTheStatusItFound) {
  std::string sum = "a = b0";
  for (int i = 1; i < 24; ++i) sum += " + b" + std::to_string(i);
  TypeEquations({sum});
  const std::string before = Status();
  const Seen seen = WhileRunning([&] { window->theVariables_CellClick(RowOf("a"), 0, 1, 1); });
  EXPECT_EQ(seen.status, kExplainingStatus);
  EXPECT_TRUE(seen.barShown);
  EXPECT_EQ(Status(), before);
  EXPECT_FALSE(Bar()->isVisibleTo(window));

  // The inputs to remove, cut short before any was found: said so in a
  // message, not shown as an empty list.
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i)
    lines.push_back("y = " + std::to_string(i) + " + z" + std::to_string(i));
  TypeEquations(lines);
  for (int i = 0; i < 40; ++i) TypeInput("z" + std::to_string(i), "1");
  ASSERT_TRUE(window->equations->IsOverdetermined());
  bool listShown = false;
  seams_->runModal = [&](Window&) { listShown = true; };
  messages.clear();
  PressEscapeSoon();
  window->theStatus_MouseDown(1, 1);
  EXPECT_FALSE(listShown);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("The search for inputs whose removal", 0), 0u) << messages[0];
  EXPECT_EQ(Status(), kOverdeterminedStatus);
}

TEST_F(StatusAndProgress, AGraphSaysItRunsAndShowsPointsDone) {
  SetUpLongGraph();
  const Seen seen = WhileRunning([&] { window->thePreviewButton_Action(); });
  EXPECT_EQ(seen.status, kGraphingStatus);
  EXPECT_TRUE(seen.barShown);
  EXPECT_EQ(Status(), "Cancelled");
  EXPECT_FALSE(Bar()->isVisibleTo(window));

  // A graph that ends leaves the status line as it found it.
  window->theXFinish()->SetText("10");
  ASSERT_TRUE(window->ComputeGraph());
  EXPECT_EQ(Status(), "Cancelled");
  window->SolverSolve_Action();
  ASSERT_EQ(Status(), "Solved");
  ASSERT_TRUE(window->ComputeGraph());
  EXPECT_EQ(Status(), "Solved");
}

}  // namespace
}  // namespace tamrix

/*
 * Tests BusyScope, which marks long work in progress. While a scope lives, BackgroundTasks keeps
 * Qt events flowing and user input is dropped. Escape is the exception: it is latched as
 * UserCancelled, and shortcuts registered with LetShortcutThrough still fire. A request to close a
 * window cancels the work and reaches the window only after the scope and any open modal dialog
 * have ended. Pause lets input through mid-way, and nested scopes put back the hooks they
 * replaced. Each test ends by deleting closed windows through posted DeferredDelete events.
 */
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "platform/core/Hooks.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowList.h"

namespace tamrix {
namespace {

// Calls the background hook the way an engine loop does, until `done` or a
// generous bound of passes.
template <typename Done>
void SpinEngineLoop(Done done) {
  // The bound of 200,000,000 passes makes a hook that never delivers fail the test instead of
  // hanging it.
  for (long pass = 0; pass < 200000000L && !done(); ++pass) BackgroundTasks();
}

TEST(BusyScopeTest, BackgroundHookKeepsEventsFlowing) {
  bool delivered = false;
  BusyScope busy;
  // The zero-delay timer fires only if the background hook processes pending events.
  QTimer::singleShot(0, [&] { delivered = true; });
  SpinEngineLoop([&] { return delivered; });
  EXPECT_TRUE(delivered);
}

TEST(BusyScopeTest, EscapeIsLatchedAsCancelAndOtherInputIsDropped) {
  auto* window = new Window;
  auto* button = new PushButton(window->Content(), "Go");
  int presses = 0;
  button->Action = [&] { ++presses; };
  window->Show();
  {
    BusyScope busy;
    EXPECT_FALSE(UserCancelled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    // Both the click and the Space key were dropped while busy.
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(UserCancelled());
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(UserCancelled());
    EXPECT_TRUE(UserCancelled());  // stays latched
    {
      BusyScope::Pause pause;  // a dialog shown mid-way takes input
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(presses, 1);
    }
  }
  // Ending the scope clears the latch, and the button takes clicks again.
  EXPECT_FALSE(UserCancelled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(window->Close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window that notes each request to close it that reached it.
class CountingWindow : public Window {
 public:
  explicit CountingWindow(std::vector<bool>* askedWhileBusy) : asked_(askedWhileBusy) {}
  bool Event_CancelClose(bool) override {
    // Records whether work was still running when the request arrived; the test expects false.
    asked_->push_back(BusyScope::Active());
    return false;
  }

 private:
  std::vector<bool>* asked_;
};

TEST(BusyScopeTest, ACloseRequestStopsTheWorkAndTheWindowClosesAfterIt) {
  std::vector<bool> asked;
  QPointer<CountingWindow> window = new CountingWindow(&asked);
  window->Show();
  // This dialog is shown modally inside the scope, so the deferred close must wait until it is
  // hidden.
  QDialog message;  // shown modally once the work has ended
  message.setModal(true);
  {
    BusyScope busy;
    EXPECT_FALSE(UserCancelled());
    // The close box, twice, and a command that closes the window.
    QCloseEvent fromCloseBox;
    QApplication::sendEvent(window, &fromCloseBox);
    // The same close event is sent to the widget and to its window handle. Neither delivery may
    // reach Event_CancelClose while busy.
    QApplication::sendEvent(window->windowHandle(), &fromCloseBox);
    // Close reports that the window did not close while work runs.
    EXPECT_FALSE(window->Close());
    EXPECT_TRUE(UserCancelled());
    {
      // A nested scope sees the cancel latched by the outer one.
      BusyScope nested;
      EXPECT_TRUE(UserCancelled());
    }
    // The work's own event processing closes nothing.
    bool processed = false;
    QTimer::singleShot(0, [&] { processed = true; });
    SpinEngineLoop([&] { return processed; });
    ASSERT_TRUE(window);
    EXPECT_TRUE(WindowList::Contains(window));
    EXPECT_TRUE(asked.empty());
    message.show();
  }
  EXPECT_FALSE(UserCancelled());
  // Work started before the window is asked to close starts stopped.
  {
    BusyScope more;
    // The close is still pending, so the latch stays set for this new work.
    EXPECT_TRUE(UserCancelled());
  }
  // An open modal dialog is answered first.
  QApplication::processEvents();
  EXPECT_TRUE(asked.empty());
  message.hide();
  // qWaitFor processes events until the deferred close request has reached the window.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !asked.empty(); }));
  EXPECT_EQ(asked, std::vector<bool>{false});  // once, with no work running
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The QPointer is null once the closed window has been deleted.
  EXPECT_FALSE(window);
  {
    BusyScope later;
    // With the close done, new work starts uncancelled.
    EXPECT_FALSE(UserCancelled());
  }
}

TEST(BusyScopeTest, OnlyTheShortcutsLetThroughWorkWhileBusy) {
  auto* window = new Window;
  window->Show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  int closes = 0;
  int runs = 0;
  auto* close = new QAction(window);
  close->setShortcut(QKeySequence("Ctrl+W"));
  QObject::connect(close, &QAction::triggered, [&] { ++closes; });
  auto* run = new QAction(window);
  run->setShortcut(QKeySequence("Ctrl+R"));
  QObject::connect(run, &QAction::triggered, [&] { ++runs; });
  window->addAction(close);
  window->addAction(run);
  // Only Ctrl+W is registered, so Ctrl+R is swallowed while busy and works again after the scope
  // ends.
  BusyScope::LetShortcutThrough(close);
  {
    BusyScope busy;
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(closes, 1);
  }
  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(window->Close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(BusyScopeTest, NestedScopesPutThePreviousHooksBack) {
  int outerCalls = 0;
  // Each setter returns the handler it replaces; these handlers stand in place before any scope.
  auto previousBackground = SetBackgroundTasksHandler([&] { ++outerCalls; });
  auto previousCancel = SetUserCancelledHandler([] { return true; });
  {
    BusyScope outer;
    {
      BusyScope inner;
      EXPECT_TRUE(BusyScope::Active());
    }
    EXPECT_TRUE(BusyScope::Active());
    // Inside a scope, UserCancelled is answered by the scope's own handler rather than the
    // installed one, which always returns true.
    EXPECT_FALSE(UserCancelled());
  }
  EXPECT_FALSE(BusyScope::Active());
  EXPECT_TRUE(UserCancelled());
  // After the scopes end, the test's handlers are back, so a single call counts once.
  BackgroundTasks();
  EXPECT_EQ(outerCalls, 1);
  // Restores the handlers that were installed before the test.
  SetBackgroundTasksHandler(previousBackground);
  SetUserCancelledHandler(previousCancel);
}

}  // namespace
}  // namespace tamrix

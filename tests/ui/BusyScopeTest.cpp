#include <gmock/gmock.h>

#include <QApplication>
#include <QCloseEvent>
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
  for (long pass = 0; pass < 200000000L && !done(); ++pass) BackgroundTasks();
}

TEST(BusyScopeTest, BackgroundHookKeepsEventsFlowing) {
  bool delivered = false;
  BusyScope busy;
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
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(window->Close());
    EXPECT_TRUE(WindowList::Contains(window));
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(UserCancelled());
    EXPECT_TRUE(UserCancelled());  // stays latched
    {
      BusyScope::Pause pause;  // a dialog shown mid-way takes input
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(presses, 1);
    }
  }
  EXPECT_FALSE(UserCancelled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(window->Close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(BusyScopeTest, NestedScopesPutThePreviousHooksBack) {
  int outerCalls = 0;
  auto previousBackground = SetBackgroundTasksHandler([&] { ++outerCalls; });
  auto previousCancel = SetUserCancelledHandler([] { return true; });
  {
    BusyScope outer;
    {
      BusyScope inner;
      EXPECT_TRUE(BusyScope::Active());
    }
    EXPECT_TRUE(BusyScope::Active());
    EXPECT_FALSE(UserCancelled());
  }
  EXPECT_FALSE(BusyScope::Active());
  EXPECT_TRUE(UserCancelled());
  BackgroundTasks();
  EXPECT_EQ(outerCalls, 1);
  SetBackgroundTasksHandler(previousBackground);
  SetUserCancelledHandler(previousCancel);
}

}  // namespace
}  // namespace tamrix

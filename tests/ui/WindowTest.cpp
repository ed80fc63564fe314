/*
 * Checks how windows and dialogs respond to keys, close requests, showing order, resizing and
 * mouse clicks. Each test builds its windows, shows them, drives them with Qt events or direct
 * calls, and then checks the answers, visibility, WindowList membership or geometry that results.
 * Tests that close heap windows then run pending deferred deletions before they finish.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Seams.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowList.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {
namespace {

// A dialog with three buttons: Cancel and No carry the cancel flag, Yes is
// the default; it answers through `answer`.
class AnswerDialog : public Dialog {
 public:
  AnswerDialog() {
    SetContentSize(300, 100);
    SetResizable(false);
    cancel = new PushButton(Content(), "Cancel");
    cancel->SetCancel(true);
    no = new PushButton(Content(), "No");
    no->SetCancel(true);
    yes = new PushButton(Content(), "Yes");
    yes->SetDefault(true);
    // Yes carries the cancel flag too, yet Escape is expected to answer "cancel", because Cancel
    // was the first cancel button created.
    yes->SetCancel(true);
    field = new TextField(Content());
    cancel->Action = [this] { Answer("cancel"); };
    no->Action = [this] { Answer("no"); };
    yes->Action = [this] { Answer("yes"); };
  }
  // Only "k" is handled here and returns true. Any other key returns false, so X leaves the dialog
  // open with an empty answer.
  bool Event_KeyDown(const std::string& key) override {
    if (key == "k") {
      Answer("key");
      return true;
    }
    return false;
  }
  // The answer is stored before Close, so tests can read it even after the dialog is hidden.
  void Answer(const std::string& text) {
    answer = text;
    Close();
  }
  PushButton* cancel;
  PushButton* no;
  PushButton* yes;
  TextField* field;
  std::string answer;
};

TEST(WindowTest, KeysPressTheDefaultAndTheFirstCancelButton) {
  struct Case {
    Qt::Key key;
    std::string answer;
  } cases[] = {
      {Qt::Key_Return, "yes"}, {Qt::Key_Enter, "yes"}, {Qt::Key_Escape, "cancel"},
      {Qt::Key_K, "key"},      {Qt::Key_X, ""},
  };
  for (const Case& c : cases) {
    AnswerDialog dialog;
    dialog.show();
    // Letters go to a button, which leaves them to the window; a text field
    // would take them.
    QWidget* target = c.key >= Qt::Key_A && c.key <= Qt::Key_Z
                          ? static_cast<QWidget*>(dialog.no)
                          : static_cast<QWidget*>(dialog.field);
    QTest::keyClick(target, c.key);
    EXPECT_EQ(dialog.answer, c.answer) << "key " << c.key;
    // The dialog should stay visible only in the X case, where no answer was given.
    EXPECT_EQ(dialog.isVisible(), c.answer.empty());
  }
}

TEST(WindowTest, DisabledDefaultButtonIsNotPressed) {
  AnswerDialog dialog;
  dialog.yes->setEnabled(false);
  dialog.show();
  // With Yes disabled, Return presses nothing; it does not fall through to another button.
  QTest::keyClick(dialog.field, Qt::Key_Return);
  EXPECT_EQ(dialog.answer, "");
}

TEST(WindowTest, ShowModalRunsThroughTheSeam) {
  ScopedSeams seams;
  // The seam stands in for the modal loop. Clicking No answers "no" and closes the dialog, which
  // should leave WindowList.
  seams->runModal = [](Window& window) { static_cast<AnswerDialog&>(window).no->click(); };
  AnswerDialog dialog;
  dialog.ShowModal();
  EXPECT_EQ(dialog.answer, "no");
  EXPECT_FALSE(WindowList::Contains(&dialog));
}

class KeepOpenWindow : public Window {
 public:
  bool keep = true;
  bool quitting = false;
  // Returning true vetoes the close. The flag Close passes is recorded, so the test can see that
  // Close(true) reports the application as quitting.
  bool Event_CancelClose(bool appQuitting) override {
    quitting = appQuitting;
    return keep;
  }
};

TEST(WindowTest, CloseRequestCanKeepTheWindowOpen) {
  auto* window = new KeepOpenWindow;
  window->Show();
  // A vetoed Close returns false and leaves the window shown and listed.
  EXPECT_FALSE(window->Close(true));
  EXPECT_TRUE(window->quitting);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(WindowList::Contains(window));
  window->keep = false;
  EXPECT_TRUE(window->Close());
  EXPECT_FALSE(WindowList::Contains(window));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Asks whether to close; while it asks, the user presses the window's close
// box again (the window system sends the window a request of its own).
class AskingWindow : public Window {
 public:
  // The second close event is sent synchronously while the question is still open. The test
  // expects asked to stay at 1, so the nested request must not ask again or close the window.
  bool Event_CancelClose(bool) override {
    ++asked;
    QCloseEvent again;
    QApplication::sendEvent(windowHandle(), &again);
    return true;  // "Cancel"
  }
  int asked = 0;
};

TEST(WindowTest, ACloseRequestWhileTheWindowAsksWhetherToCloseChangesNothing) {
  QPointer<AskingWindow> window = new AskingWindow;
  window->Show();
  EXPECT_FALSE(window->Close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->asked, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(WindowList::Contains(window));
  // The cancelled close left the window alive after deferred deletions ran, so the test deletes it
  // itself.
  delete window;
}

TEST(WindowTest, ShownWindowsComeToTheFront) {
  auto* a = new Window;
  auto* b = new Window;
  a->Show();
  b->Show();
  // Each Show moves the window to the front, even when it is already shown.
  EXPECT_EQ(WindowList::Front(), b);
  a->Show();
  EXPECT_EQ(WindowList::Front(), a);
  EXPECT_EQ(WindowList::At(1), b);
  // Indexes run from 0 to Count() - 1; At(Count()) is past the end and returns null.
  EXPECT_EQ(WindowList::At(WindowList::Count()), nullptr);
  a->Close();
  b->Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WindowTest, TiedControlsFollowTheirEdges) {
  auto* window = new Window;
  window->SetContentSize(400, 300);
  struct Case {
    int edges;
    QRect before;
    QRect after;  // once the content grew by 100 x 50
  } cases[] = {
      {Anchors::All, {10, 10, 380, 250}, {10, 10, 480, 300}},
      {Anchors::Right | Anchors::Bottom, {300, 270, 80, 20}, {400, 320, 80, 20}},
      {Anchors::Left | Anchors::Top, {20, 20, 50, 20}, {20, 20, 50, 20}},
      {Anchors::Left | Anchors::Right | Anchors::Bottom, {30, 280, 340, 20}, {30, 330, 440, 20}},
      {0, {100, 100, 10, 10}, {100, 100, 10, 10}},
  };
  std::vector<Label*> labels;
  for (const Case& c : cases) {
    auto* label = new Label(window->Content());
    label->setGeometry(c.before);
    window->Tie(label, c.edges);
    labels.push_back(label);
  }
  window->Show();
  QApplication::processEvents();
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]->geometry(), cases[i].before) << i;
  // The window grows by 100 x 50, and the content is expected to grow by the same amount, from 400
  // x 300 to 500 x 350.
  window->resize(window->width() + 100, window->height() + 50);
  QApplication::processEvents();
  EXPECT_EQ(window->Content()->size(), QSize(500, 350));
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]->geometry(), cases[i].after) << i;
  window->Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WindowTest, LabelReportsMouseDownInItsOwnCoordinates) {
  Window* window = new Window;
  auto* label = new Label(window->Content(), "status");
  label->setGeometry(10, 10, 100, 20);
  QPoint at;
  label->MouseDown = [&](int x, int y) {
    at = QPoint(x, y);
    return true;
  };
  window->Show();
  // The click at (7, 5) is in the label's own coordinates and should come back unchanged, not
  // offset by the label's position at (10, 10).
  QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(7, 5));
  EXPECT_EQ(at, QPoint(7, 5));
  window->Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tamrix

/*
 * Tests three dialogs directly, without the shell fixture. YesNoCancelWindow writes "yes", "no" or
 * "cancel" into a shared StringHolder. AskForStringWindow writes the button pressed and the
 * entry's text into two holders. VariableSetWindow closes on Return or Escape and lays out its
 * explanation, list and OK button as it is resized. The case tables run each action on a fresh,
 * shown dialog, labelled with SCOPED_TRACE. ScopedSeams replaces runModal, so ShowModal goes
 * through a stub that clicks No.
 */
#include <gmock/gmock.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Seams.h"
#include "platform/ui/WindowList.h"
#include "shell/AskForStringWindow.h"
#include "shell/VariableSetWindow.h"
#include "shell/YesNoCancelWindow.h"
#include "tests/support/FindControl.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {
namespace {

struct AnswerCase {
  const char* how;
  std::function<void(YesNoCancelWindow&)> act;
  // An empty answer also means the dialog is expected to stay visible.
  std::string answer;  // "" when the dialog stays open
};

TEST(YesNoCancelWindowTest, AnswersByButtonKeyAndCloseBox) {
  // Builds an action that sends one key to the Yes button.
  auto key = [](Qt::Key k) {
    return
        [k](YesNoCancelWindow& d) { QTest::keyClick(FindControl<PushButton>(d, "YesButton"), k); };
  };
  const AnswerCase cases[] = {
      {"Yes button", [](YesNoCancelWindow& d) { FindControl<PushButton>(d, "YesButton")->click(); },
       "yes"},
      {"No button", [](YesNoCancelWindow& d) { FindControl<PushButton>(d, "NoButton")->click(); },
       "no"},
      {"Cancel button",
       [](YesNoCancelWindow& d) { FindControl<PushButton>(d, "CancelButton")->click(); }, "cancel"},
      {"Return", key(Qt::Key_Return), "yes"},
      {"Enter", key(Qt::Key_Enter), "yes"},
      {"Escape", key(Qt::Key_Escape), "cancel"},
      {"y", key(Qt::Key_Y), "yes"},
      {"n", key(Qt::Key_N), "no"},
      {"another letter", key(Qt::Key_X), ""},
      {"close box", [](YesNoCancelWindow& d) { d.Close(); }, "cancel"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.how);
    YesNoCancelWindow dialog;
    auto holder = std::make_shared<StringHolder>();
    dialog.theHolder = holder;
    dialog.theQuery()->SetText("Do you want to save your changes before closing the window?");
    dialog.show();
    c.act(dialog);
    EXPECT_EQ(holder->theString, c.answer);
    // Visibility and answer are tied: an answer closes the dialog, and no answer leaves it shown.
    EXPECT_EQ(dialog.isVisible(), c.answer.empty());
  }
}

TEST(YesNoCancelWindowTest, LayoutAndModalUse) {
  ScopedSeams seams;
  // The seam receives the base Window, so it casts back to reach the No button. ShowModal's answer
  // then comes from that click.
  seams->runModal = [](Window& w) {
    FindControl<PushButton>(static_cast<YesNoCancelWindow&>(w), "NoButton")->click();
  };
  YesNoCancelWindow dialog;
  EXPECT_EQ(dialog.Title(), "");
  EXPECT_EQ(dialog.Content()->size(), QSize(431, 122));
  // Yes is on the right at x 331 and No beside it at 239, while Cancel stands apart at the left
  // edge, all 80x20 on the same row.
  EXPECT_EQ(FindControl<PushButton>(dialog, "YesButton")->geometry(), QRect(331, 86, 80, 20));
  EXPECT_EQ(FindControl<PushButton>(dialog, "NoButton")->geometry(), QRect(239, 86, 80, 20));
  EXPECT_EQ(FindControl<PushButton>(dialog, "CancelButton")->geometry(), QRect(20, 86, 80, 20));
  EXPECT_EQ(dialog.theQuery()->geometry(), QRect(20, 11, 391, 59));
  EXPECT_TRUE(dialog.theQuery()->wordWrap());
  auto holder = std::make_shared<StringHolder>();
  dialog.theHolder = holder;
  dialog.ShowModal();
  EXPECT_EQ(holder->theString, "no");
}

TEST(AskForStringWindowTest, AnswersOkWithTheTextAsTypedOrCancel) {
  struct Case {
    const char* how;
    std::function<void(AskForStringWindow&)> act;
    std::string button;
    std::string result;
  } cases[] = {
      {"OK", [](AskForStringWindow& d) { FindControl<PushButton>(d, "OKButton")->click(); }, "ok",
       "  x y  "},
      {"Return",
       [](AskForStringWindow& d) {
         QTest::keyClick(FindControl<TextField>(d, "theEntry"), Qt::Key_Return);
       },
       "ok", "  x y  "},
      {"Cancel", [](AskForStringWindow& d) { FindControl<PushButton>(d, "CancelButton")->click(); },
       "cancel", "untouched"},
      {"Escape",
       [](AskForStringWindow& d) {
         QTest::keyClick(FindControl<TextField>(d, "theEntry"), Qt::Key_Escape);
       },
       "cancel", "untouched"},
      {"close box", [](AskForStringWindow& d) { d.Close(); }, "", "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    AskForStringWindow dialog;
    EXPECT_EQ(dialog.Title(), "Enter a string");
    auto button = std::make_shared<StringHolder>();
    auto result = std::make_shared<StringHolder>();
    // The preset value shows whether a cancelled dialog wrote anything to the result.
    result->theString = "untouched";
    dialog.theButton = button;
    dialog.theResult = result;
    dialog.show();
    QTest::keyClicks(FindControl<TextField>(dialog, "theEntry"), "  x y  ");
    c.act(dialog);
    EXPECT_EQ(button->theString, c.button);
    EXPECT_EQ(result->theString, c.result);
    EXPECT_FALSE(dialog.isVisible());
  }
  // The entry has no length limit.
  AskForStringWindow dialog;
  auto result = std::make_shared<StringHolder>();
  dialog.theResult = result;
  // Set directly on a dialog that is never shown, to check that 40000 characters come back whole.
  const std::string longText(40000, 'v');
  FindControl<TextField>(dialog, "theEntry")->SetText(longText);
  FindControl<PushButton>(dialog, "OKButton")->click();
  EXPECT_EQ(result->theString, longText);
}

TEST(VariableSetWindowTest, ReturnAndEscapeCloseAndTheListGrowsWithTheWindow) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    VariableSetWindow dialog;
    FindControl<Label>(dialog, "theExplanation")->SetText("The constraints");
    dialog.theVariables()->AddRow("a, b");
    dialog.show();
    QTest::keyClick(dialog.theVariables(), key);
    EXPECT_FALSE(dialog.isVisible());
  }
  VariableSetWindow dialog;
  EXPECT_EQ(dialog.Title(), "Variables");
  EXPECT_EQ(FindControl<Label>(dialog, "theExplanation")->Text(), "Untitled");
  dialog.show();
  QApplication::processEvents();
  // Growing the window by 100 by 60 gives the list all the extra room. Its height of 245 is 185
  // plus 60, while the explanation stays 40 high and only widens, to 543.
  dialog.resize(dialog.width() + 100, dialog.height() + 60);
  QApplication::processEvents();
  EXPECT_EQ(dialog.theVariables()->geometry(), QRect(20, 72, 543, 245));
  EXPECT_EQ(FindControl<PushButton>(dialog, "OKButton")->geometry(), QRect(483, 329, 80, 20));
  EXPECT_EQ(FindControl<Label>(dialog, "theExplanation")->geometry(), QRect(20, 14, 543, 40));
}

TEST(VariableSetWindowTest, ALongExplanationIsReadWholeAboveTheList) {
  for (const std::string& text :
       {std::string("The constraints"),
        std::string(
            "If you want the value of w you will have to set one of the sets of variables below\n"
            "(The search was stopped before it tried every combination, so the list may be "
            "incomplete.)")}) {
    VariableSetWindow dialog;
    dialog.SetExplanation(text);
    dialog.show();
    QApplication::processEvents();
    const QRect label = FindControl<Label>(dialog, "theExplanation")->geometry();
    const QRect list = dialog.theVariables()->geometry();
    EXPECT_EQ(FindControl<Label>(dialog, "theExplanation")->Text(), text);
    // heightForWidth gives the height the wrapped text needs at the label's width, so the label
    // never clips the explanation.
    EXPECT_GE(label.height(),
              FindControl<Label>(dialog, "theExplanation")->heightForWidth(label.width()))
        << text;
    EXPECT_GT(list.top(), label.bottom()) << text;
    // Both texts leave the list at 185, so a long explanation does not take room from the list.
    EXPECT_EQ(list.height(), 185) << text;  // the list keeps its room
    EXPECT_GT(FindControl<PushButton>(dialog, "OKButton")->geometry().top(), list.bottom()) << text;
  }
}

}  // namespace
}  // namespace tamrix

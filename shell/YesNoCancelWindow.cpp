/*
 * Builds the fixed-size three-answer dialog. The buttons and the y and n keys all go through
 * Answer, which writes "yes", "no" or "cancel" into the shared holder, if there is one, and then
 * closes the window.
 */
#include "shell/YesNoCancelWindow.h"

#include "platform/core/Text.h"

namespace tamrix {

YesNoCancelWindow::YesNoCancelWindow() {
  Layout();
  CreateControls();
}

void YesNoCancelWindow::Layout() {
  SetTitle("");
  SetContentSize(431, 122);
  SetResizable(false);
}

void YesNoCancelWindow::CreateControls() { CreateControls0(); }

void YesNoCancelWindow::CreateControls0() {
  theQuery_ = new Label(Content(), "theQuery", "", {20, 11, 391, 59});
  theQuery_->SetMultiline(true);
  theQuery_->SetAlignment(Qt::AlignHCenter);

  cancelButton_ = AddButton("CancelButton", "Cancel", {20, 86, 80, 20}, kCancelButton,
                            [this] { CancelButton_Action(); });
  yesButton_ = AddButton("YesButton", "Yes", {331, 86, 80, 20}, kDefaultButton | kCancelButton,
                         [this] { YesButton_Action(); });
  noButton_ =
      AddButton("NoButton", "No", {239, 86, 80, 20}, kCancelButton, [this] { NoButton_Action(); });

  setTabOrder(cancelButton_, yesButton_);
  setTabOrder(yesButton_, noButton_);
  // Yes gets the first focus.
  yesButton_->setFocus();
}

void YesNoCancelWindow::Answer(const std::string& answer) {
  // Without a holder the answer is dropped, but the window still closes.
  if (theHolder) theHolder->theString = answer;
  Close();
}

void YesNoCancelWindow::CancelButton_Action() { Answer(kAnswerCancel); }
void YesNoCancelWindow::YesButton_Action() { Answer(kAnswerYes); }
void YesNoCancelWindow::NoButton_Action() { Answer(kAnswerNo); }

// Returns true only for y and n.
bool YesNoCancelWindow::Event_KeyDown(const std::string& key) {
  if (TextEquals(key, "y")) {
    Answer(kAnswerYes);
    return true;
  }
  if (TextEquals(key, "n")) {
    Answer(kAnswerNo);
    return true;
  }
  return false;
}

bool YesNoCancelWindow::Event_CancelClose(bool) {
  // Closed without a button: the question was dismissed, not answered "no".
  if (theHolder && theHolder->theString.empty()) theHolder->theString = kAnswerCancel;
  return false;
}

}  // namespace tamrix

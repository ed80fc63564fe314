/*
 * Shows a dialog with a query label, an entry field and Cancel and OK buttons, with focus starting
 * in the entry. Each button writes its answer into the shared StringHolders the caller set,
 * skipping any left null, then closes. A caller reads them once the dialog is done.
 */
#include "shell/AskForStringWindow.h"

namespace tamrix {

AskForStringWindow::AskForStringWindow() {
  Layout();
  CreateControls();
}

void AskForStringWindow::Layout() {
  SetTitle("Enter a string");
  SetContentSize(353, 126);
  SetResizable(false);
}

void AskForStringWindow::CreateControls() { CreateControls0(); }

void AskForStringWindow::CreateControls0() {
  theQuery_ = new Label(Content(), "theQuery", "", {20, 14, 313, 20});
  theQuery_->SetAlignment(Qt::AlignHCenter);

  theEntry_ = new TextField(Content(), "theEntry", {20, 46, 313, 22});

  cancelButton_ = AddButton("CancelButton", "Cancel", {20, 86, 80, 20}, kCancelButton,
                            [this] { CancelButton_Action(); });
  okButton_ =
      AddButton("OKButton", "OK", {253, 86, 80, 20}, kDefaultButton, [this] { OKButton_Action(); });

  setTabOrder(theEntry_, cancelButton_);
  setTabOrder(cancelButton_, okButton_);
  theEntry_->setFocus();
}

void AskForStringWindow::CancelButton_Action() {
  if (theButton) theButton->theString = kAnswerCancel;
  Close();
}

void AskForStringWindow::OKButton_Action() {
  if (theButton) theButton->theString = kAnswerOk;
  // theButton and theResult are checked separately, so a caller may supply only the holder it
  // needs.
  if (theResult) theResult->theString = theEntry_->Text();
  Close();
}

}  // namespace tamrix

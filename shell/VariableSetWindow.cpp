#include "shell/VariableSetWindow.h"

namespace tamrix {

VariableSetWindow::VariableSetWindow() {
  Layout();
  CreateControls();
}

void VariableSetWindow::Layout() {
  SetTitle("Variables");
  SetContentSize(483, 307);
  SetResizable(true);
  SetMinimumContentSize(64, 64);
}

void VariableSetWindow::CreateControls() { CreateControls0(); }

void VariableSetWindow::CreateControls0() {
  theVariables_ = new ListBox(Content(), 1);
  theVariables_->setObjectName("theVariables");
  theVariables_->setGeometry(20, 72, 443, 185);
  theVariables_->SetHasHeading(false);
  theVariables_->SetColumnWidths("100%");
  Tie(theVariables_, Anchors::All);

  okButton_ = new PushButton(Content(), "OKButton", "OK", {383, 269, 80, 20});
  okButton_->SetDefault(true);
  okButton_->SetCancel(true);
  okButton_->Action = [this] { OKButton_Action(); };
  Tie(okButton_, Anchors::Right | Anchors::Bottom);

  theExplanation_ = new Label(Content(), "theExplanation", "Untitled", {20, 14, 443, 40});
  theExplanation_->SetMultiline(true);
  theExplanation_->SetAlignment(Qt::AlignHCenter);
  Tie(theExplanation_, Anchors::Left | Anchors::Top | Anchors::Right);

  setTabOrder(theVariables_, okButton_);
}

void VariableSetWindow::OKButton_Action() { Close(); }

}  // namespace tamrix

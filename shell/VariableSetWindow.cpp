/*
 * Builds the variables dialog: the constructor sets the window's title and size, then places an
 * explanation label, a one-column list and an OK button at fixed frames. SetExplanation later
 * makes the label tall enough for its text and moves the list and the button down by the same
 * amount. OK only closes the window.
 */
#include "shell/VariableSetWindow.h"

#include <algorithm>

namespace tamrix {

namespace {

constexpr int kContentWidth = 483;
constexpr int kContentHeight = 307;
constexpr QRect kExplanationFrame(20, 14, 443, 40);
constexpr QRect kVariablesFrame(20, 72, 443, 185);
constexpr QRect kOKFrame(383, 269, 80, 20);

}  // namespace

VariableSetWindow::VariableSetWindow() {
  Layout();
  CreateControls();
}

void VariableSetWindow::Layout() {
  SetTitle("Variables");
  SetContentSize(kContentWidth, kContentHeight);
  SetResizable(true);
  SetMinimumContentSize(64, 64);
}

void VariableSetWindow::CreateControls() { CreateControls0(); }

void VariableSetWindow::CreateControls0() {
  theVariables_ = new ListBox(Content(), 1);
  theVariables_->setObjectName("theVariables");
  theVariables_->setGeometry(kVariablesFrame);
  theVariables_->SetHasHeading(false);
  theVariables_->SetColumnWidths("100%");
  Tie(theVariables_, Anchors::All);

  // OK is both the default and the cancel button, so Return and Escape both reach OKButton_Action
  // and close the window.
  okButton_ = AddButton("OKButton", "OK", kOKFrame, kDefaultButton | kCancelButton,
                        [this] { OKButton_Action(); });
  Tie(okButton_, Anchors::Right | Anchors::Bottom);

  theExplanation_ = new Label(Content(), "theExplanation", "Untitled", kExplanationFrame);
  theExplanation_->SetMultiline(true);
  theExplanation_->SetAlignment(Qt::AlignHCenter);
  Tie(theExplanation_, Anchors::Left | Anchors::Top | Anchors::Right);

  setTabOrder(theVariables_, okButton_);
}

void VariableSetWindow::SetExplanation(const std::string& text) {
  theExplanation_->SetText(text);
  // Worked example: if the text needs 70 pixels at a width of 443, extra is 30. The label becomes
  // 70 tall, the list starts at 102, OK moves to 299 and the content becomes 337 tall. Text that
  // fits in 40 pixels gives 0, so the layout never shrinks.
  const int extra = std::max(
      0, theExplanation_->heightForWidth(kExplanationFrame.width()) - kExplanationFrame.height());
  theExplanation_->setGeometry(kExplanationFrame.adjusted(0, 0, 0, extra));
  theVariables_->setGeometry(kVariablesFrame.translated(0, extra));
  okButton_->setGeometry(kOKFrame.translated(0, extra));
  SetContentSize(kContentWidth, kContentHeight + extra);
  Tie(theVariables_, Anchors::All);
  Tie(okButton_, Anchors::Right | Anchors::Bottom);
  Tie(theExplanation_, Anchors::Left | Anchors::Top | Anchors::Right);
}

void VariableSetWindow::OKButton_Action() { Close(); }

}  // namespace tamrix

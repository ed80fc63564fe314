#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/PushButton.h"

namespace tamrix {

// Shows an explanation above a one-column list; only has to be dismissed
// (OK, Return or Escape). The list grows with the window.
class VariableSetWindow : public Dialog {
  Q_OBJECT

 public:
  VariableSetWindow();

  ListBox* theVariables() const { return theVariables_; }
  // Shows `text` above the list, the window taller by what the text needs
  // beyond the two lines it has room for. Before the window is shown.
  void SetExplanation(const std::string& text);

  virtual void OKButton_Action();

 protected:
  virtual void Layout();
  virtual void CreateControls();
  virtual void CreateControls0();

 private:
  ListBox* theVariables_ = nullptr;
  PushButton* okButton_ = nullptr;
  Label* theExplanation_ = nullptr;
};

}  // namespace tamrix

#pragma once

#include <memory>

#include "platform/ui/Dialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/TextField.h"
#include "shell/StringHolder.h"

namespace tamrix {

// Asks for one line of text. OK puts "ok" into theButton and the entry,
// exactly as typed, into theResult; Cancel puts "cancel" into theButton and
// leaves theResult alone; the close box writes nothing.
class AskForStringWindow : public Dialog {
  Q_OBJECT

 public:
  AskForStringWindow();

  std::shared_ptr<StringHolder> theResult;
  std::shared_ptr<StringHolder> theButton;

  Label* theQuery() const { return theQuery_; }

  virtual void CancelButton_Action();
  virtual void OKButton_Action();

 protected:
  virtual void Layout();
  virtual void CreateControls();
  virtual void CreateControls0();

 private:
  Label* theQuery_ = nullptr;
  TextField* theEntry_ = nullptr;
  PushButton* cancelButton_ = nullptr;
  PushButton* okButton_ = nullptr;
};

}  // namespace tamrix

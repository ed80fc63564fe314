#pragma once

#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/PushButton.h"
#include "shell/StringHolder.h"

namespace tamrix {

// Asks a question with three answers. theHolder receives "yes", "no" or
// "cancel". Return presses Yes, Escape presses Cancel, the keys y and n
// answer yes and no; closing the dialog by its close box answers "cancel",
// so a dismissed question never counts as "no".
class YesNoCancelWindow : public Dialog {
  Q_OBJECT

 public:
  YesNoCancelWindow();

  std::shared_ptr<StringHolder> theHolder;

  Label* theQuery() const { return theQuery_; }

  virtual void CancelButton_Action();
  virtual void YesButton_Action();
  virtual void NoButton_Action();
  bool Event_KeyDown(const std::string& key) override;
  bool Event_CancelClose(bool appQuitting) override;

 protected:
  virtual void Layout();
  virtual void CreateControls();
  virtual void CreateControls0();

 private:
  void Answer(const std::string& answer);

  Label* theQuery_ = nullptr;
  PushButton* cancelButton_ = nullptr;
  PushButton* yesButton_ = nullptr;
  PushButton* noButton_ = nullptr;
};

}  // namespace tamrix

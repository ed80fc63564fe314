#pragma once

#include <memory>
#include <string>

#include "engine/EquationSet.h"
#include "model/DisplayPreferences.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/TextField.h"
#include "shell/StringHolder.h"

namespace tamrix {

// Edits the six solver settings of an equation set and the list font and
// size of a display preferences record, in place. OK clamps every field into
// its range and writes it, keeps the setting as it was for a field whose
// text is not a number, says in one message which values it did not take as
// typed, then answers "ok"; Cancel answers "cancel" and writes nothing; the
// close box writes nothing at all.
class PreferencesWindow : public Dialog {
  Q_OBJECT

 public:
  PreferencesWindow();

  std::shared_ptr<EquationSet> theEquations;
  std::shared_ptr<DisplayPreferences> theDispPrefs;
  std::shared_ptr<StringHolder> theHolder;

  virtual void OKButton_Action();
  virtual void CancelButton_Action();
  // Shows the settings of `equations` and keeps it.
  virtual void SetValues(const std::shared_ptr<EquationSet>& equations);
  // Fills the font pop-up, selects the record's font and size, keeps it.
  virtual void SetDispPrefs(const std::shared_ptr<DisplayPreferences>& prefs);

 protected:
  virtual void Layout();
  virtual void CreateControls();
  virtual void CreateControls0();

 private:
  Label* NewLabel(const std::string& name, const std::string& text, int left, int top, int width);
  TextField* NewField(const std::string& name, int top);
  // The field's number: the setting shown by SetValues while the field still
  // holds the text SetValues put there, else the number typed.
  double FieldValue(const TextField* field, const std::string& shown, double setting) const;

  Label* staticText1_ = nullptr;
  TextField* maxIters_ = nullptr;
  Label* staticText2_ = nullptr;
  TextField* iterTol_ = nullptr;
  Label* staticText3_ = nullptr;
  TextField* consTol_ = nullptr;
  Label* staticText4_ = nullptr;
  TextField* derStep_ = nullptr;
  PushButton* okButton_ = nullptr;
  PushButton* cancelButton_ = nullptr;
  Label* staticText5_ = nullptr;
  TextField* maxIgn_ = nullptr;
  PopupMenu* textFont_ = nullptr;
  PopupMenu* textSize_ = nullptr;
  Label* staticText8_ = nullptr;
  TextField* intSteps_ = nullptr;

  // What SetValues showed, so that untouched fields keep their exact value.
  struct Shown {
    std::string maxIters, iterTol, consTol, derStep, maxIgn, intSteps;
  } shown_;
};

}  // namespace tamrix

/*
 * Builds the fixed-size preferences dialog and moves values between its controls, an equation
 * set's solver settings and a display preferences record. SetValues and SetDispPrefs fill the
 * controls and keep the objects. OKButton_Action reads each field, clamps it, gathers notes on
 * what it did not take as typed, writes everything back and answers through theHolder. shown_
 * keeps each field's shown text, so an untouched field gives back the exact setting rather than
 * its text read again.
 */
#include "shell/PreferencesWindow.h"

#include <cmath>

#include "platform/core/Text.h"
#include "platform/ui/Seams.h"

namespace tamrix {

namespace {

// Within [low, high]: first the upper bound, then the lower; NaN gives low.
double Clamp(double value, double low, double high) {
  if (std::isnan(value)) return low;
  return std::max(low, std::min(high, value));
}

}  // namespace

PreferencesWindow::PreferencesWindow() {
  // Layout fixes the 402 by 331 content area before CreateControls places every control at
  // absolute coordinates inside it.
  Layout();
  CreateControls();
}

void PreferencesWindow::Layout() {
  SetTitle("Tamrix Preferences");
  SetContentSize(402, 331);
  SetResizable(false);
}

void PreferencesWindow::CreateControls() { CreateControls0(); }

Label* PreferencesWindow::NewLabel(const std::string& name, const std::string& text, int left,
                                   int top, int width) {
  // Labels are 20 high and right-aligned, so their text ends near the field column that starts at
  // x 247.
  auto* label = new Label(Content(), name, text, {left, top, width, 20});
  label->SetAlignment(Qt::AlignRight);
  return label;
}

TextField* PreferencesWindow::NewField(const std::string& name, int top) {
  return new TextField(Content(), name, {247, top, 135, 22});
}

void PreferencesWindow::CreateControls0() {
  staticText1_ = NewLabel("StaticText1", "Maximum Number of Iterations", 20, 16, 213);
  maxIters_ = NewField("MaxIters", 17);
  staticText2_ = NewLabel("StaticText2", "Iteration Tolerance", 20, 50, 213);
  iterTol_ = NewField("IterTol", 51);
  staticText3_ = NewLabel("StaticText3", "Constraint Tolerance", 20, 84, 213);
  consTol_ = NewField("ConsTol", 85);
  staticText4_ = NewLabel("StaticText4", "Derivative Step", 20, 119, 213);
  derStep_ = NewField("DerStep", 120);

  okButton_ = AddButton("OKButton", "OK", {302, 296, 80, 20}, kDefaultButton,
                        [this] { OKButton_Action(); });
  cancelButton_ = AddButton("CancelButton", "Cancel", {20, 296, 80, 20}, kCancelButton,
                            [this] { CancelButton_Action(); });

  staticText5_ = NewLabel("StaticText5", "Maximum Guesses to Ignore", 20, 153, 213);
  maxIgn_ = NewField("MaxIgn", 154);
  NewLabel("StaticText6", "Text Font", 20, 227, 148);
  NewLabel("StaticText7", "Text Size", 20, 260, 148);

  textFont_ = new PopupMenu(Content());
  textFont_->setObjectName("TextFont");
  textFont_->setGeometry(191, 226, 191, 20);

  textSize_ = new PopupMenu(Content());
  textSize_->setObjectName("TextSize");
  textSize_->setGeometry(191, 259, 191, 20);
  // The size list is fixed; row 0, "9", stays selected until SetDispPrefs finds the record's size.
  for (const char* size : {"9", "10", "11", "12", "14", "16", "18", "24"}) textSize_->AddRow(size);
  textSize_->SetListIndex(0);

  staticText8_ = NewLabel("StaticText8", "Integration Steps", 20, 189, 213);
  intSteps_ = NewField("IntSteps", 190);

  // Tab order follows creation order.
  QWidget* order[] = {maxIters_,     iterTol_, consTol_,  derStep_,  okButton_,
                      cancelButton_, maxIgn_,  textFont_, textSize_, intSteps_};
  // Each call links a widget to the next, so Tab walks the array in order, which puts OK and
  // Cancel between the derivative step and guesses fields.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  maxIters_->setFocus();
}

void PreferencesWindow::SetValues(const std::shared_ptr<EquationSet>& equations) {
  // A null set leaves the fields, shown_ and theEquations as they were.
  if (!equations) return;
  consTol_->SetText(Str(equations->settings().constraintTolerance));
  derStep_->SetText(Str(equations->settings().derivativeFraction));
  maxIters_->SetText(Str(static_cast<int>(equations->settings().maxIterations)));
  iterTol_->SetText(Str(equations->settings().IterationTolerance));
  maxIgn_->SetText(Str(static_cast<int>(equations->settings().maxToRemove)));
  intSteps_->SetText(Str(static_cast<int>(equations->settings().integrationSteps)));
  // The texts are read back from the fields after SetText, so FieldValue compares against exactly
  // what the user saw.
  shown_ = {maxIters_->Text(), iterTol_->Text(), consTol_->Text(),
            derStep_->Text(),  maxIgn_->Text(),  intSteps_->Text()};
  theEquations = equations;
}

void PreferencesWindow::SetDispPrefs(const std::shared_ptr<DisplayPreferences>& prefs) {
  // Stored before the null check, unlike SetValues: a null record clears theDispPrefs, so OK then
  // writes no font or size.
  theDispPrefs = prefs;
  if (!prefs) return;
  int selected = -1;
  textFont_->DeleteAllRows();
  const std::vector<std::string> fonts = Seams::Current().fontNames();
  for (size_t i = 0; i < fonts.size(); ++i) {
    // The last font whose name TextEquals the record's wins; with no match, selected stays -1.
    if (TextEquals(fonts[i], prefs->font)) selected = static_cast<int>(i);
    textFont_->AddRow(fonts[i]);
  }
  textFont_->SetListIndex(selected);
  for (int row = 0; row < textSize_->ListCount(); ++row) {
    // The first row whose number equals the size is chosen: a size of 12 picks row 3. A size not
    // listed leaves the previous selection.
    if (Val(textSize_->List(row)) == static_cast<double>(prefs->textSize)) {
      textSize_->SetListIndex(row);
      break;
    }
  }
}

double PreferencesWindow::FieldValue(const TextField* field, const std::string& shown,
                                     double setting) const {
  const std::string text = field->Text();
  // An empty shown text means SetValues never filled this field, so the typed text is always read.
  if (!shown.empty() && TextEquals(text, shown)) return setting;
  return Val(text);
}

void PreferencesWindow::OKButton_Action() {
  // What a field gives, clamped into [low, high]; a value the clamp changed
  // is noted, so that the user is told.
  std::string notes;
  bool notNumbers = false;
  auto limited = [&](const Label* label, const TextField* field, const std::string& shown,
                     double setting, double low, double high) {
    // A text that is not a number leaves the setting as it was.
    const std::string typedText = Trim(field->Text());
    // Only a changed, non-blank text is tested here: a blank field falls through to FieldValue and
    // the clamp, and one still holding its shown text keeps the setting.
    if (!typedText.empty() && !TextEquals(field->Text(), shown) && !IsNumberText(field->Text())) {
      notes += "\n" + label->Text() + ": \"" + typedText + "\" is not a number, so it stays " +
               Str(setting) + ".";
      notNumbers = true;
      return setting;
    }
    const double typed = FieldValue(field, shown, setting);
    const double value = Clamp(typed, low, high);
    // For example 5000 iterations becomes 1000, noted as "can be at most 1000"; a NaN is not above
    // high, so it is reported against the lower bound.
    if (value != typed || std::isnan(typed)) {
      const bool above = typed > high;
      notes += "\n" + label->Text() + (above ? " can be at most " : " must be at least ") +
               Str(above ? high : low) + ", so " +
               (typedText.empty() ? "the empty field" : typedText) + " was changed to " +
               Str(value) + ".";
    }
    return value;
  };
  if (EquationSet* e = theEquations.get()) {
    // In the dialog's order, top to bottom, so that the notes read so.
    const double iterations =
        limited(staticText1_, maxIters_, shown_.maxIters, e->settings().maxIterations, 1, 1000);
    const double iterationTolerance =
        limited(staticText2_, iterTol_, shown_.iterTol, e->settings().IterationTolerance, 1e-12, 1);
    const double constraintTolerance = limited(staticText3_, consTol_, shown_.consTol,
                                               e->settings().constraintTolerance, 1e-12, 1);
    const double derivativeStep =
        limited(staticText4_, derStep_, shown_.derStep, e->settings().derivativeFraction, 1e-12, 1);
    const double guesses =
        limited(staticText5_, maxIgn_, shown_.maxIgn, e->settings().maxToRemove, 0, 9);
    const double steps =
        limited(staticText8_, intSteps_, shown_.intSteps, e->settings().integrationSteps, 3, 1000);
    e->settings().maxIterations = ToInt32(iterations);
    e->settings().derivativeFraction = derivativeStep;
    e->settings().constraintTolerance = constraintTolerance;
    e->settings().IterationTolerance = iterationTolerance;
    e->settings().maxToRemove = ToInt32(guesses);
    e->settings().integrationSteps = ToInt32(steps);
  }
  if (theDispPrefs) {
    theDispPrefs->font = textFont_->Text();
    theDispPrefs->textSize = static_cast<float>(Val(textSize_->Text()));
  }
  if (!notes.empty()) {
    // One heading covers every note: any text that was not a number picks the first heading, even
    // when range notes are listed as well.
    Seams::Current().messageBox((notNumbers ? "Some settings were not taken as typed:"
                                            : "Some settings lay outside their limits:") +
                                notes);
  }
  // OK is answered even when notes were shown, since the clamped values have already been written.
  if (theHolder) theHolder->theString = kAnswerOk;
  Close();
}

void PreferencesWindow::CancelButton_Action() {
  // Cancel writes only the answer; no setting or preference changes.
  if (theHolder) theHolder->theString = kAnswerCancel;
  Close();
}

}  // namespace tamrix

/*
 * Tests the dialog that edits the solver settings of a shared EquationSet and the font and size of
 * a DisplayPreferences record, and reports how it closed through a StringHolder. SetUp builds the
 * dialog, loads both records, and hands it the holder. Each test then finds controls by object
 * name, types or sets text, and ends with OK, Return, Cancel, Escape or the close box. It checks
 * what was written back, the answer string ("ok", "cancel" or untouched), and the text passed to
 * the seams' message box hook.
 */
#include <gmock/gmock.h>

#include <QTest>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "platform/core/Text.h"
#include "platform/ui/Seams.h"
#include "shell/PreferencesWindow.h"
#include "tests/support/FindControl.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {
namespace {

class PreferencesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Courier is listed twice, so the font menu holds three entries and the duplicate case at the
    // end can check which one is selected.
    seams->fontNames = [] { return std::vector<std::string>{"Courier", "Helvetica", "Courier"}; };
    equations = std::make_shared<EquationSet>();
    equations->SetDefaults();
    prefs = std::make_shared<DisplayPreferences>();
    prefs->font = "Helvetica";
    prefs->textSize = 12;
    prefs->eqColWidths = "10%,90%";
    holder = std::make_shared<StringHolder>();
    dialog = std::make_unique<PreferencesWindow>();
    dialog->SetValues(equations);
    dialog->SetDispPrefs(prefs);
    dialog->theHolder = holder;
  }

  // The font list and message box hooks set through this object are what the dialog uses in these
  // tests.
  ScopedSeams seams;
  std::shared_ptr<EquationSet> equations;
  std::shared_ptr<DisplayPreferences> prefs;
  std::shared_ptr<StringHolder> holder;
  std::unique_ptr<PreferencesWindow> dialog;
};

TEST_F(PreferencesWindowTest, FieldsShowTheSettingsAndTheRecordsFontAndSize) {
  EXPECT_EQ(dialog->Title(), "Tamrix Preferences");
  // SetDefaults gives these values, so the fields show defaults as text, with small tolerances in
  // exponent form such as "1e-06".
  EXPECT_EQ(FindControl<TextField>(*dialog, "MaxIters")->Text(), "50");
  EXPECT_EQ(FindControl<TextField>(*dialog, "IterTol")->Text(), "1e-06");
  EXPECT_EQ(FindControl<TextField>(*dialog, "ConsTol")->Text(), "0.0001");
  EXPECT_EQ(FindControl<TextField>(*dialog, "DerStep")->Text(), "0.0001");
  EXPECT_EQ(FindControl<TextField>(*dialog, "MaxIgn")->Text(), "3");
  EXPECT_EQ(FindControl<TextField>(*dialog, "IntSteps")->Text(), "24");
  EXPECT_EQ(FindControl<PopupMenu>(*dialog, "TextFont")->ListCount(), 3);
  EXPECT_EQ(FindControl<PopupMenu>(*dialog, "TextFont")->Text(), "Helvetica");
  EXPECT_EQ(FindControl<PopupMenu>(*dialog, "TextSize")->Text(), "12");
  EXPECT_EQ(FindControl<PopupMenu>(*dialog, "TextSize")->ListCount(), 8);
}

TEST_F(PreferencesWindowTest, UntouchedFieldsKeepEveryValueExactly) {
  // Clicking OK on unedited fields must hand back these exact doubles; taking the shorter shown
  // text again would lose digits.
  equations->settings().IterationTolerance =
      1.2345678901234e-7;  // more digits than the field shows
  equations->settings().derivativeFraction = 0.000123456789012345;
  dialog->SetValues(equations);
  const SolverSettings before = equations->settings();
  FindControl<PushButton>(*dialog, "OKButton")->click();
  EXPECT_EQ(holder->theString, "ok");
  EXPECT_EQ(equations->settings().maxIterations, before.maxIterations);
  EXPECT_EQ(equations->settings().IterationTolerance, before.IterationTolerance);
  EXPECT_EQ(equations->settings().constraintTolerance, before.constraintTolerance);
  EXPECT_EQ(equations->settings().derivativeFraction, before.derivativeFraction);
  EXPECT_EQ(equations->settings().maxToRemove, before.maxToRemove);
  EXPECT_EQ(equations->settings().integrationSteps, before.integrationSteps);
  EXPECT_EQ(prefs->font, "Helvetica");
  EXPECT_EQ(prefs->textSize, 12.0f);
  EXPECT_EQ(prefs->eqColWidths, "10%,90%");
}

struct ClampCase {
  std::string text;
  int32_t maxIterations;
  double tolerance;
  int32_t maxToRemove;
  int32_t integrationSteps;
};

TEST_F(PreferencesWindowTest, AnyTextIsClampedIntoItsRange) {
  // The same text goes into all six fields, so each row shows every range at once: iterations
  // 1..1000, the three tolerances 1e-12..1, guesses to ignore 0..9, steps 3..1000. Integers are
  // rounded before clamping: "2.5" gives 3 in each integer field, and "1e-8" rounds to 0, so
  // iterations become 1 and steps 3. Empty text takes the lower bounds; "1e999" and "-1e999"
  // overflow to the upper and lower bounds.
  const ClampCase cases[] = {
      {"200", 200, 1, 9, 200},
      {"5", 5, 1, 5, 5},
      {"1e-8", 1, 1e-8, 0, 3},
      {"0", 1, 1e-12, 0, 3},
      {"-3", 1, 1e-12, 0, 3},
      {"-1", 1, 1e-12, 0, 3},
      {"2", 2, 1, 2, 3},
      {"12", 12, 1, 9, 12},
      {"50", 50, 1, 9, 50},
      {"5000", 1000, 1, 9, 1000},
      {"100000", 1000, 1, 9, 1000},
      {"", 1, 1e-12, 0, 3},
      {"1e999", 1000, 1, 9, 1000},
      {"-1e999", 1, 1e-12, 0, 3},
      {"2.5", 3, 1, 3, 3},
      {"999.6", 1000, 1, 9, 1000},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // A fresh window for each row, but the EquationSet is shared, so each row writes over the last
    // row's results.
    PreferencesWindow window;
    window.SetValues(equations);
    for (TextField* field :
         {FindControl<TextField>(window, "MaxIters"), FindControl<TextField>(window, "IterTol"),
          FindControl<TextField>(window, "ConsTol"), FindControl<TextField>(window, "DerStep"),
          FindControl<TextField>(window, "MaxIgn"), FindControl<TextField>(window, "IntSteps")}) {
      field->SetText(c.text);
    }
    FindControl<PushButton>(window, "OKButton")->click();
    EXPECT_EQ(equations->settings().maxIterations, c.maxIterations);
    EXPECT_EQ(equations->settings().IterationTolerance, c.tolerance);
    EXPECT_EQ(equations->settings().constraintTolerance, c.tolerance);
    EXPECT_EQ(equations->settings().derivativeFraction, c.tolerance);
    EXPECT_EQ(equations->settings().maxToRemove, c.maxToRemove);
    EXPECT_EQ(equations->settings().integrationSteps, c.integrationSteps);
  }
}

// A text that is not a number leaves its setting as it was, and the
// message says so, field by field.
TEST_F(PreferencesWindowTest, TextThatIsNotANumberKeepsTheSetting) {
  // Words such as "nan" and "inf", trailing junk, a comma decimal and a bare exponent all count as
  // not numbers; std::string by value so Trim can take it below.
  for (const std::string text : {"abc", "nan", "inf", "  7xyz", "1e-8 abc", "?2", "1,5", "e5"}) {
    SCOPED_TRACE("text \"" + text + "\"");
    std::vector<std::string> messages;
    // The hook is set before SetUp runs again, so it is in place for the fresh dialog SetUp builds
    // for each text.
    seams->messageBox = [&](const std::string& message) { messages.push_back(message); };
    SetUp();
    // A value unlike the default proves the message and the kept setting come from what was
    // loaded: it shows "1e-08", not "1e-06".
    equations->settings().IterationTolerance = 1e-8;  // the previous value, not the default
    dialog->SetValues(equations);
    const SolverSettings before = equations->settings();
    for (TextField* field :
         {FindControl<TextField>(*dialog, "MaxIters"), FindControl<TextField>(*dialog, "IterTol"),
          FindControl<TextField>(*dialog, "ConsTol"), FindControl<TextField>(*dialog, "DerStep"),
          FindControl<TextField>(*dialog, "MaxIgn"), FindControl<TextField>(*dialog, "IntSteps")}) {
      field->SetText(text);
    }
    FindControl<PushButton>(*dialog, "OKButton")->click();
    EXPECT_EQ(holder->theString, "ok");
    EXPECT_EQ(equations->settings().maxIterations, before.maxIterations);
    EXPECT_EQ(equations->settings().IterationTolerance, 1e-8);
    EXPECT_EQ(equations->settings().constraintTolerance, before.constraintTolerance);
    EXPECT_EQ(equations->settings().derivativeFraction, before.derivativeFraction);
    EXPECT_EQ(equations->settings().maxToRemove, before.maxToRemove);
    EXPECT_EQ(equations->settings().integrationSteps, before.integrationSteps);
    // Leading spaces are trimmed in the message, so "  7xyz" shows as "7xyz".
    const std::string shown = "\"" + Trim(text) + "\" is not a number, so it stays ";
    EXPECT_EQ(messages, std::vector<std::string>{"Some settings were not taken as typed:"
                                                 "\nMaximum Number of Iterations: " +
                                                 shown + "50.\nIteration Tolerance: " + shown +
                                                 "1e-08.\nConstraint Tolerance: " + shown +
                                                 "0.0001.\nDerivative Step: " + shown +
                                                 "0.0001.\nMaximum Guesses to Ignore: " + shown +
                                                 "3.\nIntegration Steps: " + shown + "24."});
  }
}

TEST_F(PreferencesWindowTest, OutOfRangeSettingsAreClampedEvenWhenUntouched) {
  // Values put straight into the settings, not typed, are still clamped on OK: 5000 iterations
  // becomes 1000, and a NaN tolerance takes the lower bound 1e-12.
  equations->settings().maxIterations = 5000;
  equations->settings().IterationTolerance = std::numeric_limits<double>::quiet_NaN();
  dialog->SetValues(equations);
  FindControl<PushButton>(*dialog, "OKButton")->click();
  EXPECT_EQ(equations->settings().maxIterations, 1000);
  EXPECT_EQ(equations->settings().IterationTolerance, 1e-12);
}

TEST_F(PreferencesWindowTest, CancelEscapeAndTheCloseBoxWriteNothing) {
  // Three ways to leave without OK; each must leave both records as SetUp made them and hide the
  // dialog.
  const std::function<void()> ways[] = {
      [&] { FindControl<PushButton>(*dialog, "CancelButton")->click(); },
      [&] { QTest::keyClick(FindControl<TextField>(*dialog, "MaxIters"), Qt::Key_Escape); },
      [&] { dialog->Close(); },
  };
  // Cancel and Escape answer "cancel"; the close box leaves the holder's string as it was.
  const std::string answers[] = {"cancel", "cancel", ""};
  // SetUp runs again each time so every way starts from a fresh dialog and fresh records.
  for (int i = 0; i < 3; ++i) {
    SetUp();
    dialog->show();
    FindControl<TextField>(*dialog, "MaxIters")->SetText("7");
    // Index 7 is size 24, a change that must not reach the record.
    FindControl<PopupMenu>(*dialog, "TextSize")->SetListIndex(7);
    ways[i]();
    EXPECT_EQ(holder->theString, answers[i]);
    EXPECT_EQ(equations->settings().maxIterations, 50);
    EXPECT_EQ(prefs->textSize, 12.0f);
    EXPECT_FALSE(dialog->isVisible());
  }
}

TEST_F(PreferencesWindowTest, UnknownFontAndSizeFallBackToNoFontAndNine) {
  // Neither 13 nor 0 is in the size menu, so the menu falls back to 9 and OK writes 9; the unknown
  // font leaves no item chosen and OK writes an empty name.
  for (float size : {13.0f, 0.0f}) {
    prefs->font = "NoSuchFont";
    prefs->textSize = size;
    PreferencesWindow window;
    window.SetValues(equations);
    window.SetDispPrefs(prefs);
    EXPECT_EQ(FindControl<PopupMenu>(window, "TextFont")->currentIndex(), -1);
    EXPECT_EQ(FindControl<PopupMenu>(window, "TextSize")->Text(), "9");
    FindControl<PushButton>(window, "OKButton")->click();
    EXPECT_EQ(prefs->font, "");
    EXPECT_EQ(prefs->textSize, 9.0f);
  }
  // A name listed twice selects its last occurrence.
  prefs->font = "Courier";
  // Only the display record is loaded here; the font choice does not need the settings.
  PreferencesWindow window;
  window.SetDispPrefs(prefs);
  EXPECT_EQ(FindControl<PopupMenu>(window, "TextFont")->currentIndex(), 2);
}

TEST_F(PreferencesWindowTest, OKSaysWhichValuesItClamped) {
  // One row per OK: the fields typed into, the notes expected in order, and the heading above
  // them.
  struct Case {
    std::vector<std::pair<const char*, std::string>> typed;  // field name, text
    std::vector<std::string> notes;                          // empty: no message
    std::string heading = "Some settings lay outside their limits:";
  };
  // Notes follow field order in the dialog, not typing order. A rounded value that lands inside
  // its range gives no note. When a non-number is among them the heading changes to "not taken as
  // typed", and the non-number's field keeps its value while the others are still clamped.
  const Case cases[] = {
      {{{"IntSteps", "2000"}},
       {"Integration Steps can be at most 1000, so 2000 was changed to 1000."}},
      {{{"IntSteps", "2"}}, {"Integration Steps must be at least 3, so 2 was changed to 3."}},
      {{{"MaxIters", "0"}},
       {"Maximum Number of Iterations must be at least 1, so 0 was changed to 1."}},
      {{{"IterTol", "1e-13"}},
       {"Iteration Tolerance must be at least 1e-12, so 1e-13 was changed to 1e-12."}},
      {{{"DerStep", "2"}}, {"Derivative Step can be at most 1, so 2 was changed to 1."}},
      {{{"ConsTol", ""}},
       {"Constraint Tolerance must be at least 1e-12, so the empty field was changed to "
        "1e-12."}},
      // Listed top to bottom, whatever order they were typed in.
      {{{"IntSteps", "5000"}, {"MaxIgn", "-1"}},
       {"Maximum Guesses to Ignore must be at least 0, so -1 was changed to 0.",
        "Integration Steps can be at most 1000, so 5000 was changed to 1000."}},
      // Inside the limits, rounding included: nothing to say.
      {{{"IntSteps", "1000"}, {"MaxIters", "2.5"}}, {}},
      // A text that is not a number is not clamped: the setting stays.
      {{{"IterTol", "abc"}, {"IntSteps", "2"}},
       {"Iteration Tolerance: \"abc\" is not a number, so it stays 1e-06.",
        "Integration Steps must be at least 3, so 2 was changed to 3."},
       "Some settings were not taken as typed:"},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    seams->messageBox = [&](const std::string& message) { messages.push_back(message); };
    SetUp();
    dialog->show();
    std::string trace;
    // Clearing and typing with key events, rather than SetText, goes through the field as a user
    // would.
    for (const auto& [field, text] : c.typed) {
      TextField* edit = FindControl<TextField>(*dialog, field);
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, QString::fromStdString(text));
      trace += edit->objectName().toStdString() + "=" + text + " ";
    }
    SCOPED_TRACE(trace);
    // Return in a text field acts as OK.
    QTest::keyClick(FindControl<TextField>(*dialog, "MaxIters"), Qt::Key_Return);
    EXPECT_EQ(holder->theString, "ok");
    EXPECT_FALSE(dialog->isVisible());
    if (c.notes.empty()) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    std::string expected = c.heading;
    for (const auto& note : c.notes) expected += "\n" + note;
    EXPECT_EQ(messages, std::vector<std::string>{expected});
  }
}

// Index 0 is Courier and index 7 is 24, as in the lists SetUp gives.
TEST_F(PreferencesWindowTest, ChosenFontAndSizeGoIntoTheRecord) {
  FindControl<PopupMenu>(*dialog, "TextFont")->SetListIndex(0);
  FindControl<PopupMenu>(*dialog, "TextSize")->SetListIndex(7);
  QTest::keyClick(FindControl<TextField>(*dialog, "MaxIters"), Qt::Key_Return);
  EXPECT_EQ(holder->theString, "ok");
  EXPECT_EQ(prefs->font, "Courier");
  EXPECT_EQ(prefs->textSize, 24.0f);
}

}  // namespace
}  // namespace tamrix

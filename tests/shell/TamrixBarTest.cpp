/*
 * Tests the shared menu bar. TamrixBar::Default hands out the same bar on each call. The bar has
 * four menus with their captions and Alt mnemonics, and every item of those menus matches a table,
 * in order. Once an App is given the bar, the application's item accessors return the very items
 * found through it. The table drives the second test, and TearDown releases the bar after each
 * test.
 */
#include <gmock/gmock.h>

#include <QAction>
#include <string>

#include "shell/App.h"
#include "shell/TamrixBar.h"

namespace tamrix {
namespace {

// The menu item subclass a row expects. KindOf reads it back from a live item.
enum Kind { Plain, About, Prefs, Quit };

// One expected menu item: its menu, its name and its caption, where "-" marks a separator. It also
// holds the shortcut in two forms and the AutoEnable flag. A "Cmd" shortcut appears as "Ctrl" in
// the portable text Qt reports.
struct Row {
  const char* menu;
  const char* name;
  Kind kind;
  const char* text;
  const char* shortcut;  // as given, and as Qt gets it
  const char* qtShortcut;
  bool autoEnable;
};

// Rows are grouped by menu and listed in item order. The test restarts its index whenever the menu
// name changes, so one menu's rows must stay together. For example, the ten EditMenu rows are
// checked as items 0 to 9.
const Row kMenuTable[] = {
    {"FileMenu", "FileNew", Plain, "New", "Cmd+N", "Ctrl+N", true},
    {"FileMenu", "FileOpen", Plain, "Open", "Cmd+O", "Ctrl+O", true},
    {"FileMenu", "FileSave", Plain, "Save", "Cmd+S", "Ctrl+S", true},
    {"FileMenu", "FileSaveAs", Plain, "Save As", "", "", true},
    {"FileMenu", "FileClose", Plain, "Close", "Cmd+W", "Ctrl+W", true},
    {"FileMenu", "UntitledSeparator", Plain, "-", "", "", true},
    {"FileMenu", "FileQuit", Quit, "Quit", "Cmd+Q", "Ctrl+Q", true},
    {"EditMenu", "EditUndo", Plain, "&Undo", "Cmd+Z", "Ctrl+Z", false},
    {"EditMenu", "UntitledMenu0", Plain, "-", "", "", false},
    {"EditMenu", "EditCut", Plain, "Cu&t", "Cmd+X", "Ctrl+X", false},
    {"EditMenu", "EditCopy", Plain, "&Copy", "Cmd+C", "Ctrl+C", false},
    {"EditMenu", "EditPaste", Plain, "&Paste", "Cmd+V", "Ctrl+V", false},
    {"EditMenu", "EditClear", Plain, "Clear", "", "", false},
    {"EditMenu", "EditPreferences", Prefs, "Preferences", "Cmd+,", "Ctrl+,", true},
    {"EditMenu", "UntitledSeparator0", Plain, "-", "", "", true},
    {"EditMenu", "VariablesInsertVariable", Plain, "Insert Variable", "Cmd+I", "Ctrl+I", false},
    {"EditMenu", "EditDeleteVariable", Plain, "Delete Variable", "Cmd+D", "Ctrl+D", false},
    {"ViewMenu", "ViewEquations", Plain, "Equations", "Cmd+1", "Ctrl+1", true},
    {"ViewMenu", "ViewVariables", Plain, "Variables", "Cmd+2", "Ctrl+2", true},
    {"ViewMenu", "ViewGraph", Plain, "Graph", "Cmd+3", "Ctrl+3", true},
    {"ViewMenu", "ViewAboutTamrix", About, "About Tamrix", "", "", true},
    {"SolverMenu", "SolverSolve", Plain, "Solve", "Cmd+R", "Ctrl+R", true},
    {"SolverMenu", "SolverGraph", Plain, "Graph", "Cmd+G", "Ctrl+G", true},
};

// The three subclasses are tried in turn. Any other item counts as Plain, so such an item needs
// Plain in its row.
Kind KindOf(MenuItem* item) {
  if (dynamic_cast<AppleMenuItem*>(item)) return About;
  if (dynamic_cast<PrefsMenuItem*>(item)) return Prefs;
  if (dynamic_cast<QuitMenuItem*>(item)) return Quit;
  return Plain;
}

class TamrixBarTest : public ::testing::Test {
 protected:
  void TearDown() override { TamrixBar::Release(); }
};

TEST_F(TamrixBarTest, MenusStandInOrderWithTheirCaptions) {
  TamrixBar* bar = TamrixBar::Default();
  EXPECT_EQ(bar, TamrixBar::Default());
  ASSERT_EQ(bar->Count(), 4);
  struct {
    const char* name;
    const char* text;
    bool autoEnable;
  } menus[] = {{"FileMenu", "&File", false},
               {"EditMenu", "&Edit", false},
               {"ViewMenu", "&View", true},
               {"SolverMenu", "&Solver", true}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bar->Item(i)->Name(), menus[i].name);
    EXPECT_EQ(bar->Item(i)->Text(), menus[i].text);
    EXPECT_EQ(bar->Item(i)->AutoEnable(), menus[i].autoEnable);
    // The menus themselves carry no keyboard shortcut.
    EXPECT_EQ(bar->Item(i)->KeyboardShortcut(), "");
  }
  // Every menu opens with Alt and a letter of its own.
  std::string letters;
  for (int i = 0; i < 4; ++i) {
    // The mnemonic is the letter after '&' in the caption, so "&File" gives Alt+F. A caption
    // without '&' would give an empty sequence and fail the assertion.
    const QKeySequence mnemonic =
        QKeySequence::mnemonic(QString::fromStdString(bar->Item(i)->Text()));
    ASSERT_FALSE(mnemonic.isEmpty()) << bar->Item(i)->Name();
    letters += mnemonic.toString(QKeySequence::PortableText).toStdString() + " ";
  }
  EXPECT_EQ(letters, "Alt+F Alt+E Alt+V Alt+S ");
}

TEST_F(TamrixBarTest, EveryItemHasItsNameCaptionShortcutFlagAndKindInOrder) {
  TamrixBar* bar = TamrixBar::Default();
  int index = 0;
  std::string menu;
  int total = 0;
  for (const Row& row : kMenuTable) {
    // A row from a new menu starts counting that menu's items from 0.
    if (menu != row.menu) {
      menu = row.menu;
      index = 0;
    }
    SCOPED_TRACE(row.name);
    MenuItem* item = bar->Child(row.menu)->Item(index++);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name(), row.name);
    EXPECT_EQ(item->Text(), row.text);
    EXPECT_EQ(item->KeyboardShortcut(), row.shortcut);
    EXPECT_EQ(item->action()->shortcut().toString(QKeySequence::PortableText).toStdString(),
              row.qtShortcut);
    EXPECT_EQ(item->AutoEnable(), row.autoEnable);
    EXPECT_EQ(KindOf(item), row.kind);
    // An item is a separator exactly when its caption is "-".
    EXPECT_EQ(item->IsSeparator(), std::string(row.text) == "-");
    // FindItem searches every menu of the bar, so each name must lead to this same item.
    EXPECT_EQ(bar->FindItem(row.name), item);
    ++total;
  }
  int items = 0;
  // The items of all menus must add up to the table's rows, so the bar holds nothing the table
  // omits.
  for (int m = 0; m < bar->Count(); ++m) items += bar->Item(m)->Count();
  EXPECT_EQ(items, total);
}

TEST_F(TamrixBarTest, ApplicationItemAccessorsFindTheItemsInTheirMenus) {
  App app;
  // The accessors are checked only after the App has been given the bar, and they must return the
  // same objects that Child finds.
  app.SetMenuBar(TamrixBar::Default());
  EXPECT_EQ(TamrixBar::Default()->Child("FileMenu")->Child("FileNew"), FileNew());
  EXPECT_EQ(FileOpen()->Name(), "FileOpen");
  EXPECT_EQ(FileClose()->Name(), "FileClose");
  ASSERT_NE(ViewAboutTamrix(), nullptr);
  EXPECT_EQ(TamrixBar::Default()->Child("ViewMenu")->Child("ViewAboutTamrix"), ViewAboutTamrix());
}

}  // namespace
}  // namespace tamrix

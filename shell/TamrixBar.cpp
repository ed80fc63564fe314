/*
 * Builds the program's shared menu bar and fills it menu by menu. The constructor's four calls
 * append File, Edit, View and Solver in that order, each through AddMenu and then AddItem calls
 * that find the menu by name. Once its items exist, each builder looks some up again to mark which
 * run while a window is busy and which act on the text being edited. Default builds the bar on
 * first use; Release destroys it, and a later Default builds a new one.
 */
#include "shell/TamrixBar.h"

#include "platform/ui/BusyScope.h"

namespace tamrix {

namespace {
std::unique_ptr<TamrixBar>& Shared() {
  // A function-local static, so the bar is built only when Default first asks, and Release can
  // reset it.
  static std::unique_ptr<TamrixBar> bar;
  return bar;
}

std::unique_ptr<MenuItem> Plain() { return std::make_unique<MenuItem>(); }
}  // namespace

TamrixBar::TamrixBar() {
  Untitled0();
  Untitled2();
  Untitled3();
  Untitled4();
}

TamrixBar* TamrixBar::Default() {
  auto& bar = Shared();
  if (!bar) bar = std::make_unique<TamrixBar>();
  return bar.get();
}

void TamrixBar::Release() { Shared().reset(); }

void TamrixBar::AddMenu(const std::string& name, const std::string& text, bool autoEnable) {
  auto menu = std::make_unique<MenuItem>();
  menu->SetName(name);
  menu->SetAutoEnable(autoEnable);
  menu->SetText(text);
  // Appended, so menus appear in the order AddMenu is called.
  Append(std::move(menu));
}

void TamrixBar::AddItem(const std::string& menu, std::unique_ptr<MenuItem> item,
                        const std::string& name, bool autoEnable, const std::string& text,
                        const std::string& shortcut) {
  item->SetName(name);
  item->SetAutoEnable(autoEnable);
  item->SetText(text);
  item->SetKeyboardShortcut(shortcut);
  // The menu must already exist through AddMenu, since the item goes to the child found by that
  // name.
  Child(menu)->Append(std::move(item));
}

void TamrixBar::Untitled0() {
  AddMenu("FileMenu", "&File", false);
  AddItem("FileMenu", Plain(), "FileNew", true, "New", "Cmd+N");
  AddItem("FileMenu", Plain(), "FileOpen", true, "Open", "Cmd+O");
  AddItem("FileMenu", Plain(), "FileSave", true, "Save", "Cmd+S");
  AddItem("FileMenu", Plain(), "FileSaveAs", true, "Save As", "");
  AddItem("FileMenu", Plain(), "FileClose", true, "Close", "Cmd+W");
  AddItem("FileMenu", Plain(), "UntitledSeparator", true, "-", "");
  // Quit, Preferences and About are the only items made from their own item types rather than
  // Plain.
  AddItem("FileMenu", std::make_unique<QuitMenuItem>(), "FileQuit", true, "Quit", "Cmd+Q");
  // Closing and quitting stop the work under way and then happen: they run,
  // and their keys work, while it runs.
  for (const char* name : {"FileClose", "FileQuit"}) {
    // Looked up after the items are added; BusyScope is given the item's action so its keyboard
    // shortcut works while busy, as the menu item does.
    MenuItem* item = Child("FileMenu")->Child(name);
    item->SetRunsWhileBusy(true);
    BusyScope::LetShortcutThrough(item->action());
  }
}

void TamrixBar::Untitled2() {
  AddMenu("EditMenu", "&Edit", false);
  AddItem("EditMenu", Plain(), "EditUndo", false, "&Undo", "Cmd+Z");
  AddItem("EditMenu", Plain(), "UntitledMenu0", false, "-", "");
  AddItem("EditMenu", Plain(), "EditCut", false, "Cu&t", "Cmd+X");
  AddItem("EditMenu", Plain(), "EditCopy", false, "&Copy", "Cmd+C");
  AddItem("EditMenu", Plain(), "EditPaste", false, "&Paste", "Cmd+V");
  AddItem("EditMenu", Plain(), "EditClear", false, "Clear", "");
  AddItem("EditMenu", std::make_unique<PrefsMenuItem>(), "EditPreferences", true, "Preferences",
          "Cmd+,");
  AddItem("EditMenu", Plain(), "UntitledSeparator0", true, "-", "");
  AddItem("EditMenu", Plain(), "VariablesInsertVariable", false, "Insert Variable", "Cmd+I");
  AddItem("EditMenu", Plain(), "EditDeleteVariable", false, "Delete Variable", "Cmd+D");
  // These act on the text field or cell editor being typed in.
  Child("EditMenu")->Child("EditUndo")->SetTextCommand(MenuItem::TextCommand::Undo);
  Child("EditMenu")->Child("EditCut")->SetTextCommand(MenuItem::TextCommand::Cut);
  Child("EditMenu")->Child("EditCopy")->SetTextCommand(MenuItem::TextCommand::Copy);
  Child("EditMenu")->Child("EditPaste")->SetTextCommand(MenuItem::TextCommand::Paste);
  Child("EditMenu")->Child("EditClear")->SetTextCommand(MenuItem::TextCommand::Clear);
  // Copying changes nothing: it runs while a window works, as its other
  // commands do not.
  Child("EditMenu")->Child("EditCopy")->SetRunsWhileBusy(true);
}

void TamrixBar::Untitled3() {
  AddMenu("ViewMenu", "&View", true);
  AddItem("ViewMenu", Plain(), "ViewEquations", true, "Equations", "Cmd+1");
  AddItem("ViewMenu", Plain(), "ViewVariables", true, "Variables", "Cmd+2");
  AddItem("ViewMenu", Plain(), "ViewGraph", true, "Graph", "Cmd+3");
  AddItem("ViewMenu", std::make_unique<AppleMenuItem>(), "ViewAboutTamrix", true, "About Tamrix",
          "");
  // Switching tabs changes no document: it runs while a window works.
  for (const char* name : {"ViewEquations", "ViewVariables", "ViewGraph"}) {
    // Only the three tab switches are marked; About is not.
    Child("ViewMenu")->Child(name)->SetRunsWhileBusy(true);
  }
}

void TamrixBar::Untitled4() {
  AddMenu("SolverMenu", "&Solver", true);
  AddItem("SolverMenu", Plain(), "SolverSolve", true, "Solve", "Cmd+R");
  AddItem("SolverMenu", Plain(), "SolverGraph", true, "Graph", "Cmd+G");
}

}  // namespace tamrix

#pragma once

#include <memory>
#include <string>

#include "platform/ui/MenuBar.h"

namespace tamrix {

// The program's one menu bar: File, Edit, View and Solver. Handlers are
// bound by item name (MenuTarget::AddMenuHandler): the application object
// binds FileNew, FileOpen and ViewAboutTamrix; the about window FileClose;
// each document window FileClose, FileSave, FileSaveAs, EditPreferences,
// SolverSolve, EditDeleteVariable, ViewEquations, ViewVariables,
// VariablesInsertVariable, SolverGraph and ViewGraph. FileQuit (a
// QuitMenuItem) quits through Application::Quit.
class TamrixBar : public MenuBar {
 public:
  TamrixBar();

  // The shared instance, built on first use.
  static TamrixBar* Default();
  // Releases the shared instance (exit).
  static void Release();

 protected:
  virtual void Untitled0();  // File
  virtual void Untitled2();  // Edit
  virtual void Untitled3();  // View
  virtual void Untitled4();  // Solver

 private:
  void AddMenu(const std::string& name, const std::string& text, bool autoEnable);
  void AddItem(const std::string& menu, std::unique_ptr<MenuItem> item, const std::string& name,
               bool autoEnable, const std::string& text, const std::string& shortcut);
};

}  // namespace tamrix

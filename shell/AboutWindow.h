#pragma once

#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Window.h"

namespace tamrix {

// The about window: version, a short description and the notices, "Go to
// Website" (opens the product page, then closes; when the desktop cannot
// open it, a message says where it is) and "Done". Not modal; it shows
// itself when created and deletes itself when closed. Return, Escape,
// File > Close and Ctrl+W close it.
class AboutWindow : public Window {
  Q_OBJECT

 public:
  AboutWindow();

  // The product page: the TAMRIX_WEBSITE build setting, or by default the
  // README (ReadmePath) as a file:// address.
  static std::string ProductPageAddress();
  // The README, looked for when asked: where an installation puts it
  // relative to `programFolder` (the executable's), then where this build
  // installs it, then in the sources it was built from. Empty when none of
  // them holds it.
  static std::string ReadmePath(const std::string& programFolder);
  static std::string AboutText();

  virtual void GotoWebsiteButton_Action();
  virtual void GotoWebsiteButton1_Action();
  virtual void AddMenuHandlers();
  void Event_EnableMenuItems() override;
  virtual bool FileClose_Action();

 protected:
  virtual void Layout();
  virtual void CreateControls();
  virtual void CreateControls0();

 private:
  Label* staticText1_ = nullptr;
  Label* staticText2_ = nullptr;
  PushButton* gotoWebsiteButton_ = nullptr;
  PushButton* gotoWebsiteButton1_ = nullptr;
};

}  // namespace tamrix

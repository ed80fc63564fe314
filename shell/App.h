#pragma once

#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/MenuItem.h"

namespace tamrix {

// The application object: File > New, File > Open, the About item, and
// documents opened from the desktop. It reaches document windows only
// through DocumentWindow and its factory.
class App : public Application {
 public:
  // The registered application object as an App, or nullptr.
  static App* Default();

  // Enables FileNew, FileOpen and ViewAboutTamrix.
  void Event_EnableMenuItems() override;
  // The message for a file that cannot be read, followed by its path.
  static const char* const kUnableToRead;

  // The window that already holds the file comes to the front; otherwise the
  // first empty document window, or else a new one, loads it. A file that
  // is not a readable regular file gets kUnableToRead and no window; a new
  // window whose load failed (it is still empty) closes again.
  void Event_OpenDocument(const std::shared_ptr<FolderItem>& item) override;
  // A new document window.
  virtual bool FileNew_Action();
  // Asks for a file, then opens it as a document from the desktop is
  // opened: the window that holds it comes to the front, or the first empty
  // window, or else a new one, loads it. A cancelled dialog, or a file that
  // does not load, leaves no new window behind.
  virtual bool FileOpen_Action();
  // A new about window.
  virtual bool ViewAboutTamrix_Action();
};

// Items of the application object's menu bar, found by name (nullptr when
// there is no such item or no menu bar).
MenuItem* FileNew();
MenuItem* FileOpen();
MenuItem* FileClose();
AppleMenuItem* ViewAboutTamrix();

}  // namespace tamrix

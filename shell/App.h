#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/MenuItem.h"

namespace tamrix {

class DocumentWindow;

// The application object: File > New, File > Open, the About item, and
// documents opened from the desktop. It reaches document windows only
// through DocumentWindow and its factory.
class App : public Application {
 public:
  // While a batch lives, a window made for a document that did not load
  // stays open, still empty, so that the next document of the batch takes
  // it (as the first empty window); End closes those still empty. A long
  // list of files that are not documents then costs one window, not one
  // made and closed for each.
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void End();

   private:
    friend class App;
    std::vector<QPointer<DocumentWindow>> spare_;
    Batch* outer_;
    bool ended_ = false;
  };

  // The registered application object as an App, or nullptr.
  static App* Default();

  // Enables FileNew, FileOpen and ViewAboutTamrix.
  void Event_EnableMenuItems() override;
  // The window that already holds the file comes to the front; otherwise the
  // first empty document window, or else a new one, loads it. A file that
  // is not a readable regular file gets kUnableToReadFile (with "it is not a
  // regular file" when that is why) and no window; a new
  // window whose load failed (it is still empty) closes again, at the end
  // of the Batch when there is one.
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

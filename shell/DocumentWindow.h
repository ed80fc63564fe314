#pragma once

#include <functional>
#include <memory>

#include "platform/core/FolderItem.h"
#include "platform/ui/Seams.h"
#include "platform/ui/Window.h"

namespace tamrix {

// What the application object needs of a document window. The document
// window class derives from this; the shell never sees that class, only a
// factory that the executable installs at start-up:
//
//   DocumentWindow::SetFactory([] { return new EquationWindow(); },
//                              [] { return EquationWindow::Default(); });
//
// A factory returns a window that is built and shown (or nullptr). Closing,
// also for File > Quit, goes through Window::Event_CancelClose.
class DocumentWindow : public Window {
  Q_OBJECT

 public:
  DocumentWindow() : Window(Frame::Document) {}

  // The window's document file; nil until it is saved or loaded. The
  // application object sets it before asking the window to load a document
  // opened from the desktop.
  std::shared_ptr<FolderItem> theFile;

  // No equations, no unsaved change and no file.
  virtual bool IsEmpty() = 0;
  // The window's file has the same absolute path as `file`.
  virtual bool HasFile(const FolderItem& file) = 0;
  // Loads theFile, or asks for a file first when theFile is nil. A load
  // that fails says why in a message and leaves the window as it was, its
  // theFile included (a file set by the caller for this load is dropped).
  virtual void LoadEverything() = 0;

  // The open dialog that asks for a document (".eqns" or ".tamrix").
  static FileDialogRequest OpenRequest();

  using Factory = std::function<DocumentWindow*()>;
  // `create` makes a new window; `defaultInstance` gives the default window
  // (start-up asks for it once), and when empty `create` serves for it too.
  static void SetFactory(Factory create, Factory defaultInstance = nullptr);
  static bool HasFactory();
  // A new window, or nullptr when no factory is installed.
  static DocumentWindow* New();
  // The default window, or nullptr when no factory is installed.
  static DocumentWindow* Default();
};

}  // namespace tamrix

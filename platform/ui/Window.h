#pragma once

#include <QMainWindow>
#include <QMargins>
#include <functional>
#include <string>

#include "platform/ui/Anchors.h"
#include "platform/ui/MenuTarget.h"

class QWidget;

namespace tamrix {

class MenuBar;
class PushButton;

// A top-level window. Controls are children of Content() at fixed positions
// in content coordinates (below the menu bar, when there is one); Tie keeps
// chosen controls tied to the content's edges (Anchors).
//
// - Document frame: an ordinary window with close and minimise buttons. It
//   deletes itself once closed, so create it with new.
// - Movable modal frame: a dialog window, shown with ShowModal; it is not
//   deleted when closed and normally lives on the caller's stack.
//
// Every window is in the WindowList from construction until it has agreed
// to close. A document-frame window answers the shared menu bar's shortcuts
// even without a menu bar of its own; menu commands reach the handlers
// bound with AddMenuHandler while the window is in front.
//
// While Event_CancelClose runs (asking a question, say), a further request
// to close the window is ignored: the answer decides.
//
// Keys: Event_KeyDown sees every key that no control took; when it declines,
// Return and Enter press the default button and Escape the first button (in
// creation order) that carries the cancel flag.
class Window : public QMainWindow, public MenuTarget {
  Q_OBJECT

 public:
  enum class Frame { Document, MovableModal };

  explicit Window(Frame frame = Frame::Document);
  ~Window() override;

  QWidget* Content() const { return content_; }

  void SetTitle(const std::string& title);
  std::string Title() const;
  // Unsaved changes, shown in the title in the desktop's way (Qt's "[*]"
  // marker). A window that never calls it has no marker in its title.
  void SetModified(bool modified);

  // Gives the window its own menu bar built from `bar`.
  void SetMenuBar(MenuBar* bar);

  // The content area's size, and its position on the screen.
  void SetContentSize(int width, int height);
  void SetResizable(bool resizable);
  void SetMinimumContentSize(int width, int height);
  void SetMaximumContentSize(int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  // How far the window system's frame (title bar and edges) reaches beyond
  // the window on each side.
  QMargins FrameMargins() const;

  // Ties `control` (a descendant of Content()) to the given Anchors::Edge
  // flags at its present geometry.
  void Tie(QWidget* control, int edges);

  // Makes the window visible and brings it to the front. A document window
  // shown for the first time that nothing has placed (SetLeft, SetTop, a
  // move) opens wholly within the area that windows may use on the screen:
  // a step down and to the right of the front window, and a step more
  // for each window that stands there already (back at the area's top left
  // corner when that would leave it), or where the desktop
  // puts it when no other window is open; one larger than the area is
  // made smaller, as far as its minimum size allows.
  void Show();
  // Asks the window to close, as its close box does; false when it stayed
  // open. `appQuitting` is passed on to Event_CancelClose.
  bool Close(bool appQuitting = false);
  // Shows the window modally and returns once it has closed; input goes to
  // it even while work runs (BusyScope::Pause). Runs through
  // Seams::runModal, which tests replace.
  void ShowModal();

  // Return true to keep the window open.
  virtual bool Event_CancelClose(bool /*appQuitting*/) { return false; }
  // The application is about to quit, and no window has closed yet: ask
  // here what closing would ask (the quit then closes the window with
  // `appQuitting` true). Return false to stop the quit.
  virtual bool Event_MayQuit() { return true; }
  // After the window agreed to close.
  virtual void Event_Close() {}
  // `key` is the typed text (UTF-8); return true when handled.
  virtual bool Event_KeyDown(const std::string& /*key*/) { return false; }

  PushButton* FindDefaultButton() const;
  PushButton* FindCancelButton() const;

  // The flags of AddButton.
  enum ButtonFlags { kPlainButton = 0, kDefaultButton = 1, kCancelButton = 2 };
  // A push button on the content named `name` at `geometry`, carrying the
  // default and cancel flags that `flags` names, whose Action is `action`.
  PushButton* AddButton(const std::string& name, const std::string& caption, const QRect& geometry,
                        int flags, std::function<void()> action);

 signals:
  // Emitted once the window has agreed to close.
  void Closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class ContentArea;
  int MenuBarHeight() const;
  void ApplySizeLimits();

  void ApplyTitle();
  void PlaceNew();
  // Whether another shown document window has its frame's corner there.
  bool OtherWindowAt(const QPoint& corner) const;

  Frame frame_;
  QWidget* content_;
  std::string title_;
  bool modifiedMarker_ = false;
  Anchors anchors_;
  int contentWidth_ = 0;
  int contentHeight_ = 0;
  bool resizable_ = true;
  int minWidth_ = 0, minHeight_ = 0;
  int maxWidth_ = QWIDGETSIZE_MAX, maxHeight_ = QWIDGETSIZE_MAX;
  bool appQuitting_ = false;
  // Shown once already: placed by then.
  bool shownBefore_ = false;
  // Event_CancelClose runs: the window is asking whether it may close.
  bool deciding_ = false;
};

}  // namespace tamrix

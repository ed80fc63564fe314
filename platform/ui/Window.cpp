#include "platform/ui/Window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWindow>
#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/PushButton.h"
#include "platform/ui/Seams.h"
#include "platform/ui/WindowList.h"

namespace tamrix {

namespace {
// How far a new window opens down and to the right of the front one, when
// the window manager's title bar is not higher.
constexpr int kCascadeStep = 24;
}  // namespace

// The content area: re-places the tied controls whenever it is resized.
class Window::ContentArea : public QWidget {
 public:
  ContentArea(Window* window) : QWidget(window), window_(window) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    window_->anchors_.Apply(size());
  }

 private:
  Window* window_;
};

Window::Window(Frame frame) : frame_(frame), content_(new ContentArea(this)) {
  setCentralWidget(content_);
  Qt::WindowFlags flags = frame == Frame::Document ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  if (frame == Frame::Document) {
    setAttribute(Qt::WA_DeleteOnClose);
    Application* app = Application::Instance();
    if (app && app->GetMenuBar()) app->GetMenuBar()->AttachShortcuts(this);
  }
  WindowList::Add(this);
}

Window::~Window() { WindowList::Remove(this); }

void Window::SetTitle(const std::string& title) {
  title_ = title;
  ApplyTitle();
}

std::string Window::Title() const { return title_; }

void Window::SetModified(bool modified) {
  if (!modifiedMarker_) {
    modifiedMarker_ = true;
    ApplyTitle();
  }
  setWindowModified(modified);
}

void Window::ApplyTitle() {
  QString title = QString::fromStdString(title_);
  if (modifiedMarker_) {
    // "[*]" of the title's own (in a file name, say) is doubled to show as
    // itself; the one added marks the changes.
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    title += QLatin1String("[*]");
  }
  setWindowTitle(title);
}

void Window::SetMenuBar(MenuBar* bar) {
  if (!bar) return;
  setMenuBar(bar->CreateQMenuBar(this));
  if (frame_ != Frame::Document) bar->AttachShortcuts(this);
  if (contentWidth_ > 0) SetContentSize(contentWidth_, contentHeight_);
}

int Window::MenuBarHeight() const {
  QWidget* bar = menuWidget();
  return bar ? bar->sizeHint().height() : 0;
}

void Window::ApplySizeLimits() {
  const int extra = MenuBarHeight();
  if (!resizable_) {
    setFixedSize(contentWidth_, contentHeight_ + extra);
    return;
  }
  setMinimumSize(minWidth_, minHeight_ > 0 ? minHeight_ + extra : 0);
  setMaximumSize(maxWidth_,
                 maxHeight_ >= QWIDGETSIZE_MAX - extra ? QWIDGETSIZE_MAX : maxHeight_ + extra);
}

void Window::SetContentSize(int width, int height) {
  contentWidth_ = width;
  contentHeight_ = height;
  ApplySizeLimits();
  resize(width, height + MenuBarHeight());
  content_->resize(width, height);
}

void Window::SetResizable(bool resizable) {
  resizable_ = resizable;
  if (resizable) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  ApplySizeLimits();
}

void Window::SetMinimumContentSize(int width, int height) {
  minWidth_ = width;
  minHeight_ = height;
  ApplySizeLimits();
}

void Window::SetMaximumContentSize(int width, int height) {
  maxWidth_ = width;
  maxHeight_ = height;
  ApplySizeLimits();
}

int Window::Left() const { return geometry().x(); }
int Window::Top() const { return geometry().y(); }
int Window::Width() const { return width(); }
int Window::Height() const { return height() - MenuBarHeight(); }

void Window::SetLeft(int left) { setGeometry(left, Top(), width(), height()); }
void Window::SetTop(int top) { setGeometry(Left(), top, width(), height()); }
void Window::SetWidth(int width) { setGeometry(Left(), Top(), width, height()); }
void Window::SetHeight(int h) { setGeometry(Left(), Top(), width(), h + MenuBarHeight()); }

QMargins Window::FrameMargins() const {
  const QRect inner = geometry();
  const QRect outer = frameGeometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void Window::Tie(QWidget* control, int edges) {
  QSize basis = content_->size();
  // Before the window is laid out the content area has no meaningful size:
  // measure against the size it is being laid out for.
  if (!content_->testAttribute(Qt::WA_WState_Created) || !isVisible()) {
    if (contentWidth_ > 0) basis = QSize(contentWidth_, contentHeight_);
  }
  anchors_.Tie(control, edges, basis);
}

bool Window::OtherWindowAt(const QPoint& corner) const {
  for (int i = 0; i < WindowList::Count(); ++i) {
    const Window* other = WindowList::At(i);
    if (other != this && other->frame_ == Frame::Document && other->isVisible() &&
        !other->isMinimized() && other->frameGeometry().topLeft() == corner) {
      return true;
    }
  }
  return false;
}

void Window::PlaceNew() {
  // The front window that this one steps down from.
  Window* reference = nullptr;
  for (int i = 0; i < WindowList::Count() && !reference; ++i) {
    Window* other = WindowList::At(i);
    if (other != this && other->frame_ == Frame::Document && other->isVisible() &&
        !other->isMinimized()) {
      reference = other;
    }
  }
  const ScreenSize screen =
      Seams::Current().screenAt(reference ? reference->frameGeometry().center() : QCursor::pos());
  const QRect area(screen.left, screen.top, screen.width, screen.height);
  if (area.isEmpty()) return;
  // The window's frame is not known before the window system shows it: the
  // front window's, drawn by the same window manager, stands for it.
  const QMargins frame = reference ? reference->FrameMargins() : QMargins();
  const QSize room = area.size().shrunkBy(frame);
  if (width() > room.width() || height() > room.height()) {
    // A window of fixed size has its fixed size as minimum: the content's
    // least size is its limit then.
    const QSize least = resizable_ ? minimumSize() : QSize(minWidth_, minHeight_ + MenuBarHeight());
    const QSize smaller = size().boundedTo(room).expandedTo(least);
    if (resizable_) {
      resize(smaller);
    } else {
      SetContentSize(smaller.width(), smaller.height() - MenuBarHeight());
    }
  }
  const QSize outer = size().grownBy(frame);
  QPoint at;
  if (reference) {
    // A title bar's height down and to the right; the cascade starts again
    // at the corner when that would leave the area.
    const int step = std::max(frame.top(), kCascadeStep);
    at = reference->frameGeometry().topLeft() + QPoint(step, step);
    // A window already there (the graph window the front window opened
    // before, say) would be hidden exactly: one more step for each.
    for (int i = 0; i < WindowList::Count() && OtherWindowAt(at); ++i) at += QPoint(step, step);
    if (!area.contains(QRect(at, outer))) at = area.topLeft();
  } else if (outer.width() > area.width() || outer.height() > area.height()) {
    at = area.topLeft();
  } else {
    return;  // where the desktop puts a first window
  }
  move(at);
}

void Window::Show() {
  if (!shownBefore_ && frame_ == Frame::Document && !testAttribute(Qt::WA_Moved)) PlaceNew();
  shownBefore_ = true;
  show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  activateWindow();
  WindowList::BringToFront(this);
}

bool Window::Close(bool appQuitting) {
  appQuitting_ = appQuitting;
  const bool closed = close();
  appQuitting_ = false;
  return closed;
}

void Window::ShowModal() { Seams::Current().runModal(*this); }

PushButton* Window::FindDefaultButton() const {
  for (PushButton* button : findChildren<PushButton*>()) {
    if (button->Default() && button->isEnabled() && button->isVisibleTo(this)) return button;
  }
  return nullptr;
}

PushButton* Window::FindCancelButton() const {
  for (PushButton* button : findChildren<PushButton*>()) {
    if (button->Cancel() && button->isEnabled() && button->isVisibleTo(this)) return button;
  }
  return nullptr;
}

void Window::keyPressEvent(QKeyEvent* event) {
  if (Event_KeyDown(event->text().toStdString())) {
    event->accept();
    return;
  }
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    PushButton* button = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
      button = FindDefaultButton();
    if (event->key() == Qt::Key_Escape) button = FindCancelButton();
    if (button) {
      event->accept();
      button->click();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}

void Window::closeEvent(QCloseEvent* event) {
  deciding_ = true;
  const bool keep = Event_CancelClose(appQuitting_);
  deciding_ = false;
  if (keep) {
    event->ignore();
    return;
  }
  event->accept();
  WindowList::Remove(this);
  Event_Close();
  emit Closed();
}

bool Window::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && WindowList::Contains(this)) {
    WindowList::BringToFront(this);
  }
  // The window system's close requests reach the window's QWindow first;
  // while a close is being decided, Qt would let one through and take the
  // window down under the question.
  if (event->type() == QEvent::Show && windowHandle()) windowHandle()->installEventFilter(this);
  return QMainWindow::event(event);
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
  if (deciding_ && event->type() == QEvent::Close && watched == windowHandle()) {
    event->ignore();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tamrix

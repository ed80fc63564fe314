#include "platform/ui/BusyScope.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <chrono>
#include <memory>

#include "platform/core/Hooks.h"

namespace tamrix {

namespace {

using Clock = std::chrono::steady_clock;

class InputHolder : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

struct State {
  int depth = 0;
  int pauses = 0;
  bool cancelled = false;
  Clock::time_point nextProcessing;
  std::function<void()> savedBackground;
  std::function<bool()> savedCancel;
  std::unique_ptr<InputHolder> holder;
};

State& S() {
  static State state;
  return state;
}

void ProcessEventsNow() {
  if (!qApp) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Tick() {
  State& state = S();
  const Clock::time_point now = Clock::now();
  if (now < state.nextProcessing) return;
  state.nextProcessing = now + std::chrono::milliseconds(BusyScope::kIntervalMs);
  ProcessEventsNow();
}

bool InputHolder::eventFilter(QObject*, QEvent* event) {
  State& state = S();
  if (state.depth == 0 || state.pauses > 0) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) state.cancelled = true;
      return true;
    case QEvent::ShortcutOverride:
      // Accepting it keeps the key from any shortcut; the key press that
      // follows is then dropped (or latched, for Escape) above.
      event->accept();
      return true;
    case QEvent::Close: event->ignore(); return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Drop: return true;
    default: return false;
  }
}

}  // namespace

BusyScope::BusyScope() {
  State& state = S();
  if (state.depth++ > 0) return;
  state.cancelled = false;
  state.nextProcessing = Clock::now() + std::chrono::milliseconds(kIntervalMs);
  state.savedBackground = SetBackgroundTasksHandler(Tick);
  state.savedCancel = SetUserCancelledHandler([] {
    Tick();
    return S().cancelled;
  });
  if (qApp) {
    state.holder = std::make_unique<InputHolder>();
    qApp->installEventFilter(state.holder.get());
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
}

BusyScope::~BusyScope() {
  State& state = S();
  if (--state.depth > 0) return;
  SetBackgroundTasksHandler(std::move(state.savedBackground));
  SetUserCancelledHandler(std::move(state.savedCancel));
  state.savedBackground = nullptr;
  state.savedCancel = nullptr;
  if (state.holder) {
    if (qApp) {
      qApp->removeEventFilter(state.holder.get());
      QApplication::restoreOverrideCursor();
    }
    state.holder.reset();
  }
  state.cancelled = false;
}

bool BusyScope::Active() { return S().depth > 0; }

bool BusyScope::CancelRequested() { return S().depth > 0 && S().cancelled; }

BusyScope::Pause::Pause() : cursorSet_(qApp && S().depth > 0) {
  ++S().pauses;
  if (cursorSet_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

BusyScope::Pause::~Pause() {
  if (cursorSet_ && qApp) QApplication::restoreOverrideCursor();
  --S().pauses;
}

}  // namespace tamrix

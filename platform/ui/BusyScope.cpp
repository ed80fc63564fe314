#include "platform/ui/BusyScope.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Hooks.h"

namespace tamrix {

namespace {

using Clock = std::chrono::steady_clock;

class InputHolder : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// An action that waits for the work to end (BusyScope::StopThen).
struct Waiting {
  QPointer<QObject> owner;
  std::function<void()> action;
};

struct State {
  int depth = 0;
  int pauses = 0;
  bool cancelled = false;
  Clock::time_point nextProcessing;
  std::function<void()> savedBackground;
  std::function<bool()> savedCancel;
  std::unique_ptr<InputHolder> holder;
  std::vector<Waiting> waiting;
  bool runScheduled = false;
  std::vector<QPointer<QAction>> letThrough;
  std::vector<std::pair<const void*, std::function<void()>>> watchers;
};

// Never destroyed: objects that outlive the program's own (the shared menu
// bar, say) still reach it as they go.
State& S() {
  static State& state = *new State;
  return state;
}

// Tells the watchers that work has started or ended. A watcher may add or
// remove watchers: they are called from a copy.
void TellWatchers() {
  const auto watchers = S().watchers;
  for (const auto& watcher : watchers) watcher.second();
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

// While a modal dialog is open (a message that the work ended with, say),
// waiting actions wait for it to be answered; how often they look.
constexpr int kModalPollMs = 100;

void RunWaiting();

void ScheduleWaiting(int delayMs) {
  State& state = S();
  if (state.runScheduled || state.waiting.empty() || !qApp) return;
  state.runScheduled = true;
  QTimer::singleShot(delayMs, qApp, RunWaiting);
}

// Runs from the event loop, never from inside the work: the work's own
// event processing may get here, and then only stops the work again.
void RunWaiting() {
  State& state = S();
  state.runScheduled = false;
  if (state.depth > 0) {
    // The outermost scope schedules this again when it ends.
    state.cancelled = true;
    return;
  }
  if (QApplication::activeModalWidget()) {
    ScheduleWaiting(kModalPollMs);
    return;
  }
  std::vector<Waiting> waiting = std::exchange(state.waiting, {});
  for (Waiting& w : waiting) {
    if (w.owner) w.action();
  }
}

bool LetThrough(const QObject* action) {
  const auto& actions = S().letThrough;
  return std::any_of(actions.begin(), actions.end(),
                     [&](const QPointer<QAction>& a) { return a && a == action; });
}

bool LetThrough(const QKeySequence& keys) {
  for (const QPointer<QAction>& action : S().letThrough) {
    if (action && action->shortcuts().contains(keys)) return true;
  }
  return false;
}

// The top-level widget that a close request is for: the widget itself, or
// the widget shown in a window of the window system.
QWidget* ClosedWidget(QObject* watched) {
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->isWindow() ? widget : nullptr;
  if (auto* window = qobject_cast<QWindow*>(watched)) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowHandle() == window) return widget;
    }
  }
  return nullptr;
}

bool InputHolder::eventFilter(QObject* watched, QEvent* event) {
  State& state = S();
  if (state.depth == 0 || state.pauses > 0) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) state.cancelled = true;
      return true;
    case QEvent::ShortcutOverride: {
      // Accepting it keeps the key from any shortcut; the key press that
      // follows is then dropped (or latched, for Escape) above. The keys of
      // the shortcuts let through go on to them.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_Escape && LetThrough(QKeySequence(key->keyCombination()))) {
        return false;
      }
      event->accept();
      return true;
    }
    case QEvent::Shortcut: return !LetThrough(watched);
    case QEvent::Close:
      if (QWidget* widget = ClosedWidget(watched)) {
        BusyScope::StopThen(widget, [widget = QPointer<QWidget>(widget)] {
          if (widget) widget->close();
        });
      }
      event->ignore();
      return true;
    case QEvent::KeyRelease:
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
  std::erase_if(state.waiting, [](const Waiting& w) { return !w.owner; });
  state.cancelled = !state.waiting.empty();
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
  TellWatchers();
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
  TellWatchers();
  ScheduleWaiting(0);
}

bool BusyScope::Active() { return S().depth > 0; }

bool BusyScope::CancelRequested() { return S().depth > 0 && S().cancelled; }

void BusyScope::StopThen(QObject* owner, std::function<void()> action) {
  State& state = S();
  if (state.depth == 0) {
    if (action) action();
    return;
  }
  state.cancelled = true;
  if (!Waits(owner)) state.waiting.push_back({owner, std::move(action)});
}

bool BusyScope::Waits(const QObject* owner) {
  const std::vector<Waiting>& waiting = S().waiting;
  return owner && std::any_of(waiting.begin(), waiting.end(),
                              [&](const Waiting& w) { return w.owner == owner; });
}

void BusyScope::LetShortcutThrough(QAction* action) {
  if (action && !LetThrough(action)) S().letThrough.emplace_back(action);
}

void BusyScope::AddWatcher(const void* key, std::function<void()> changed) {
  RemoveWatcher(key);
  S().watchers.emplace_back(key, std::move(changed));
}

void BusyScope::RemoveWatcher(const void* key) {
  std::erase_if(S().watchers, [&](const auto& watcher) { return watcher.first == key; });
}

BusyScope::Pause::Pause() : cursorSet_(qApp && S().depth > 0) {
  ++S().pauses;
  if (cursorSet_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

BusyScope::Pause::~Pause() {
  if (cursorSet_ && qApp) QApplication::restoreOverrideCursor();
  --S().pauses;
}

}  // namespace tamrix

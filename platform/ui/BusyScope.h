#pragma once

#include <functional>

class QAction;
class QObject;

namespace tamrix {

// While a window solves or graphs on the event thread:
// - the background-task hook (BackgroundTasks) lets Qt process pending
//   events, painting included, at most about every 30 ms; between those
//   moments it only reads the clock and returns;
// - user input is held back: mouse buttons, keys, the wheel and shortcuts
//   are dropped, so nothing edits a window mid-way;
// - Escape is latched as the user's cancel: UserCancelled() answers true
//   from then until the scope ends;
// - a request to close a window (its close button, or a command that
//   closes it) stops the work as Escape does; the window is asked to close
//   once the work has ended, so nothing is deleted under it;
// - the cursor shows that the program is busy.
// Scopes nest; the hooks installed before the outermost one come back when
// it ends.
class BusyScope {
 public:
  BusyScope();
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  static bool Active();
  static bool CancelRequested();

  // Stops the work under way as Escape does, and runs `action` once no work
  // runs and no modal dialog is open; at once when there is no work. One
  // action waits per `owner` (a later one for the same owner is dropped),
  // and none runs once its owner is gone. Work that starts while an action
  // waits starts stopped.
  static void StopThen(QObject* owner, std::function<void()> action);
  // Whether an action of `owner` waits for the work to end.
  static bool Waits(const QObject* owner);

  // Lets the keyboard shortcut of `action` through while work runs. Its
  // command must wait for the work to end, as closing a window does (a
  // window's close request is held as above) and as quitting does.
  static void LetShortcutThrough(QAction* action);

  // Runs `changed` whenever work starts (the outermost scope begins) and
  // whenever it has ended, until RemoveWatcher is given the same `key`
  // (the menu bar brings its commands' enabled states up to date so).
  static void AddWatcher(const void* key, std::function<void()> changed);
  static void RemoveWatcher(const void* key);

  // Lets input through again for its lifetime, for a dialog that must be
  // answered while a scope is active (message boxes, modal runs).
  class Pause {
   public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    bool cursorSet_;
  };

  // The interval between two event-processing moments, in milliseconds.
  static constexpr int kIntervalMs = 30;
};

}  // namespace tamrix

#pragma once

#include <functional>

namespace tamrix {

// While a window solves or graphs on the event thread:
// - the background-task hook (BackgroundTasks) lets Qt process pending
//   events, painting included, at most about every 30 ms; between those
//   moments it only reads the clock and returns;
// - user input is held back: mouse buttons, keys, the wheel, shortcuts and
//   close requests are dropped, so nothing edits or closes a window mid-way;
// - Escape is latched as the user's cancel: UserCancelled() answers true
//   from then until the scope ends;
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

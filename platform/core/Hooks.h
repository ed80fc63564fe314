#pragma once

#include <functional>
#include <utility>

namespace tamrix {

namespace hooks_detail {
// True while a background-task (or cancel) handler is installed; lets the
// hot loops skip the call entirely when there is nothing to do.
extern bool backgroundHandlerInstalled;
extern bool cancelHandlerInstalled;
void RunBackgroundTasks();
bool RunUserCancelled();
}  // namespace hooks_detail

// Called by every loop of the system's own code on each pass, so that a
// long computation can keep the user interface alive. Does nothing until a
// handler is installed.
inline void BackgroundTasks() {
  if (hooks_detail::backgroundHandlerInstalled) hooks_detail::RunBackgroundTasks();
}

// Polled by long computations; true when the user asked to cancel. Answers
// false until a handler is installed.
inline bool UserCancelled() {
  return hooks_detail::cancelHandlerInstalled && hooks_detail::RunUserCancelled();
}

// Reported by long computations of known size: `done` steps of `total` made
// so far. Does nothing until a handler is installed.
void ReportProgress(long long done, long long total);

// Install (or, with an empty function, remove) the handlers. Each returns the
// handler it replaces, so a scope can put the previous one back.
std::function<void()> SetBackgroundTasksHandler(std::function<void()> handler);
std::function<bool()> SetUserCancelledHandler(std::function<bool()> handler);
std::function<void(long long, long long)> SetProgressHandler(
    std::function<void(long long, long long)> handler);

// Keeps the progress reports of a computation nested inside a larger one
// (a graph point's solve, the Newton solve inside a bisection trial) away
// from whoever follows the larger one, for the scope's life.
class QuietProgress {
 public:
  QuietProgress() : saved_(SetProgressHandler(nullptr)) {}
  ~QuietProgress() { SetProgressHandler(std::move(saved_)); }
  QuietProgress(const QuietProgress&) = delete;
  QuietProgress& operator=(const QuietProgress&) = delete;

 private:
  std::function<void(long long, long long)> saved_;
};

}  // namespace tamrix

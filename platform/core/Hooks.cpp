/*
 * Holds the three process-wide handlers in function-local statics and lets callers swap them, each
 * setter returning the handler it replaced. The two installed flags track whether the background
 * and cancel handlers are non-empty, so the header's inline wrappers test a bool before calling
 * in. Progress has no flag: every report goes through ReportProgress, which checks the handler
 * itself.
 */
#include "platform/core/Hooks.h"

#include <utility>

namespace tamrix {

namespace {
// A function-local static is built on first use, so a handler installed while other statics are
// being initialized is not lost to initialization order.
std::function<void()>& BackgroundHandler() {
  static std::function<void()> handler;
  return handler;
}
std::function<bool()>& CancelHandler() {
  static std::function<bool()> handler;
  return handler;
}
std::function<void(long long, long long)>& ProgressHandler() {
  static std::function<void(long long, long long)> handler;
  return handler;
}
}  // namespace

namespace hooks_detail {
bool backgroundHandlerInstalled = false;
bool cancelHandlerInstalled = false;

void RunBackgroundTasks() {
  auto& handler = BackgroundHandler();
  if (handler) handler();
}

bool RunUserCancelled() {
  auto& handler = CancelHandler();
  return handler ? handler() : false;
}
}  // namespace hooks_detail

void ReportProgress(long long done, long long total) {
  auto& handler = ProgressHandler();
  if (handler) handler(done, total);
}

std::function<void()> SetBackgroundTasksHandler(std::function<void()> handler) {
  hooks_detail::backgroundHandlerInstalled = static_cast<bool>(handler);
  return std::exchange(BackgroundHandler(), std::move(handler));
}

std::function<bool()> SetUserCancelledHandler(std::function<bool()> handler) {
  hooks_detail::cancelHandlerInstalled = static_cast<bool>(handler);
  return std::exchange(CancelHandler(), std::move(handler));
}

std::function<void(long long, long long)> SetProgressHandler(
    std::function<void(long long, long long)> handler) {
  return std::exchange(ProgressHandler(), std::move(handler));
}

}  // namespace tamrix

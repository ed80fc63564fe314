#pragma once

#include <utility>

#include "platform/core/SystemCalls.h"

namespace tamrix {

// Installs a set of system calls for its lifetime, then puts the previous
// set back: a test wraps the system's own calls to see every call a save
// makes or to make one of them fail.
class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(SystemCalls calls)
      : saved_(std::exchange(SystemCalls::Current(), std::move(calls))) {}
  ~ScopedSystemCalls() { SystemCalls::Current() = std::move(saved_); }
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  SystemCalls saved_;
};

}  // namespace tamrix

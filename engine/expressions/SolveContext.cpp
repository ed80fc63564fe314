/*
 * Raises the cancel flag when a poll sees the user's request, and keeps one stop reason per value
 * in a list searched from the front, where a later note replaces the earlier one.
 */
#include "engine/expressions/SolveContext.h"

#include "platform/core/Hooks.h"

namespace tamrix {

bool SolveContext::PollCancel() {
  if (!UserCancelled()) return false;
  SetCancelled(true);
  return true;
}

void SolveContext::NoteStopped(const Value* value, Stopped why) {
  for (auto& [noted, reason] : stopped_) {
    if (noted == value) {
      reason = why;
      return;
    }
  }
  stopped_.emplace_back(value, why);
}

Stopped SolveContext::WhyStopped(const Value* value) const {
  for (const auto& [noted, reason] : stopped_) {
    if (noted == value) return reason;
  }
  return Stopped::kNothingNoted;
}

}  // namespace tamrix

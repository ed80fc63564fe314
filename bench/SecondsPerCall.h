#pragma once

#include <algorithm>
#include <chrono>
#include <limits>

namespace tamrix::bench {

// Seconds per call of `work`, over batches of calls lasting at least
// `batchSeconds` each; the fastest of three batches.
template <typename Work>
double SecondsPerCall(Work&& work, double batchSeconds) {
  using Clock = std::chrono::steady_clock;
  double best = std::numeric_limits<double>::infinity();
  for (int batch = 0; batch < 3; ++batch) {
    long calls = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
      work();
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < batchSeconds);
    best = std::min(best, elapsed / static_cast<double>(calls));
  }
  return best;
}

}  // namespace tamrix::bench

// A long table of cases checked in several tests, so that ctest runs them
// side by side: a test instantiated over ::testing::Range(0, count) takes
// its part of the table with Shard. A part is every count-th case, so that
// a run of slow cases in the table is spread over the parts.
#pragma once

#include <cstddef>
#include <vector>

namespace tamrix::testing {

// Whether case `index` of a table belongs to part `shard` of `count` parts.
inline bool InShard(size_t index, int shard, int count) {
  return index % static_cast<size_t>(count) == static_cast<size_t>(shard);
}

// Part `shard` of `count` parts of `cases`, in their order.
template <typename T>
std::vector<T> Shard(const std::vector<T>& cases, int shard, int count) {
  std::vector<T> part;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (InShard(i, shard, count)) part.push_back(cases[i]);
  }
  return part;
}

}  // namespace tamrix::testing

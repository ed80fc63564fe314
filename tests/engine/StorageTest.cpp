// The storage under the engine's objects: the short arrays held inside an
// operator node, and the per-size pools the shared objects come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/expressions/SmallArray.h"
#include "platform/core/Pool.h"

namespace tamrix {
namespace {

using Slots = SmallArray<std::shared_ptr<int>, 3>;

std::vector<int> Contents(const Slots& slots) {
  std::vector<int> result;
  for (const auto& slot : slots) result.push_back(slot ? *slot : -1);
  return result;
}

TEST(SmallArray, ResizingAcrossTheInlineLimitKeepsElementsAndEmptiesNewOnes) {
  // Sizes in order, each reached from the one before: within the object,
  // out to the heap, longer, back inside, and to nothing.
  const size_t sizes[] = {3, 5, 8, 2, 4, 0, 6};
  Slots slots;
  std::vector<std::shared_ptr<int>> model;
  int next = 0;
  for (size_t size : sizes) {
    slots.resize(size);
    model.resize(size);
    ASSERT_EQ(slots.size(), size);
    EXPECT_EQ(slots.empty(), size == 0);
    for (size_t i = 0; i < size; ++i) {
      EXPECT_EQ(slots[i], model[i]) << "size " << size << " slot " << i;
      if (!slots[i]) slots[i] = model[i] = std::make_shared<int>(next++);
    }
  }
  // Nothing the array dropped is still held by it.
  std::weak_ptr<int> watched = model[5];
  model.clear();
  slots.resize(2);
  EXPECT_TRUE(watched.expired());
}

TEST(SmallArray, CopiesAndMovesAreIndependent) {
  for (size_t size : {2u, 3u, 7u}) {
    Slots original;
    original.assign(size, nullptr);
    for (size_t i = 0; i < size; ++i) original[i] = std::make_shared<int>(static_cast<int>(i));
    Slots copy = original;
    copy[0] = std::make_shared<int>(99);
    EXPECT_EQ(*original[0], 0) << size;
    EXPECT_EQ(Contents(copy).size(), size);

    Slots moved = std::move(copy);
    EXPECT_EQ(moved.size(), size);
    EXPECT_EQ(*moved[0], 99);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty

    Slots assigned(1);
    assigned = original;
    EXPECT_EQ(Contents(assigned), Contents(original)) << size;
    assigned.assign(size + 1, original[1]);
    EXPECT_EQ(Contents(assigned), std::vector<int>(size + 1, 1)) << size;
  }
}

// A size no engine type has, so that the test owns its pool.
struct Probe {
  unsigned char bytes[328];
};

TEST(Pool, LiveBlocksAreNeverHandedOutTwiceAndKeepTheirContents) {
  PoolAllocator<Probe> pool;
  std::vector<Probe*> live;
  auto fill = [](Probe* block, unsigned char mark) {
    std::memset(block->bytes, mark, sizeof block->bytes);
  };
  for (int i = 0; i < 700; ++i) {  // more than one chunk
    live.push_back(pool.allocate(1));
    fill(live.back(), static_cast<unsigned char>(i));
  }
  // Free every third block, scattered, then take as many again.
  std::vector<Probe*> kept;
  for (size_t i = 0; i < live.size(); ++i) {
    if (i % 3 == 1) pool.deallocate(live[i], 1);
    else kept.push_back(live[i]);
  }
  std::vector<Probe*> again;
  for (size_t i = 0; i < live.size() / 3; ++i) {
    again.push_back(pool.allocate(1));
    fill(again.back(), 0xEE);
  }
  std::set<Probe*> distinct(kept.begin(), kept.end());
  distinct.insert(again.begin(), again.end());
  EXPECT_EQ(distinct.size(), kept.size() + again.size());
  for (size_t i = 0, k = 0; i < live.size(); ++i) {
    if (i % 3 == 1) continue;
    const Probe* block = kept[k++];
    EXPECT_TRUE(std::all_of(block->bytes, block->bytes + sizeof block->bytes,
                            [&](unsigned char b) { return b == static_cast<unsigned char>(i); }))
        << "block " << i;
  }
  for (Probe* block : kept) pool.deallocate(block, 1);
  for (Probe* block : again) pool.deallocate(block, 1);
}

TEST(Pool, OnceEverythingIsFreedBlocksAreLaidOutAgainInOrder) {
  PoolAllocator<Probe> pool;
  std::vector<Probe*> first;
  for (int i = 0; i < 600; ++i) first.push_back(pool.allocate(1));
  // Freed in an order unlike the allocation order.
  std::vector<Probe*> order = first;
  std::reverse(order.begin(), order.end());
  std::rotate(order.begin(), order.begin() + 250, order.end());
  for (Probe* block : order) pool.deallocate(block, 1);

  std::vector<Probe*> second;
  for (int i = 0; i < 600; ++i) second.push_back(pool.allocate(1));
  EXPECT_EQ(std::set<Probe*>(second.begin(), second.end()).size(), second.size());
  if (pool_detail::PoolEnabled()) {
    // The same blocks in the same order as the first time, not in the
    // order they were freed.
    EXPECT_EQ(second, first);
  }
  for (Probe* block : second) pool.deallocate(block, 1);
}

}  // namespace
}  // namespace tamrix

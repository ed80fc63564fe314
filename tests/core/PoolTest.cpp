#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Pool.h"

namespace tamrix {
namespace {

// A size no other type of the program has, so that the test owns its pool.
struct Block {
  char bytes[152];
};

TEST(PoolPoisoning, BlocksTheCheckedPoolHoldsFreeAreUnreadable) {
#if !defined(TAMRIX_POOL_UNDER_ASAN)
  GTEST_SKIP() << "only under AddressSanitizer";
#else
  if (!pool_detail::PoolEnabled()) GTEST_SKIP() << "only in the run that checks the pool";
  PoolAllocator<Block> pool;
  std::vector<Block*> blocks;
  for (int i = 0; i < 300; ++i) blocks.push_back(pool.allocate(1));  // more than one chunk
  Block* freed = blocks[7];
  pool.deallocate(freed, 1);
  EXPECT_TRUE(__asan_address_is_poisoned(freed->bytes));
  EXPECT_TRUE(__asan_address_is_poisoned(freed->bytes + sizeof freed->bytes - 1));
  EXPECT_FALSE(__asan_address_is_poisoned(blocks[6]->bytes + sizeof blocks[6]->bytes - 1));
  EXPECT_FALSE(__asan_address_is_poisoned(blocks[8]->bytes));
  // Handed out again, the block can be used.
  Block* again = pool.allocate(1);
  EXPECT_EQ(again, freed);
  EXPECT_FALSE(__asan_address_is_poisoned(again->bytes + sizeof again->bytes - 1));
  blocks[7] = again;
  // Once all are free, every block is.
  for (Block* block : blocks) pool.deallocate(block, 1);
  for (Block* block : blocks) EXPECT_TRUE(__asan_address_is_poisoned(block->bytes));
#endif
}

}  // namespace
}  // namespace tamrix

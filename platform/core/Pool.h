#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include <cstdlib>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define TAMRIX_POOL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMRIX_POOL_UNDER_ASAN 1
#endif
#endif
#if defined(TAMRIX_POOL_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace tamrix {

namespace pool_detail {

// Under AddressSanitizer the pool stands aside, so that the sanitizer's own
// allocator checks every block, unless the run checks the pool itself
// (TAMRIX_POOL_POISON=1 in the environment as the program starts): then the
// pool runs and every block it holds free is poisoned, so that a read or
// write of a freed block is reported.
#if defined(TAMRIX_POOL_UNDER_ASAN)
inline bool PoolEnabled() {
  static const bool enabled = [] {
    const char* setting = std::getenv("TAMRIX_POOL_POISON");
    return setting && std::string_view(setting) == "1";
  }();
  return enabled;
}
inline void Poison(void* block, size_t size) { ASAN_POISON_MEMORY_REGION(block, size); }
inline void Unpoison(void* block, size_t size) { ASAN_UNPOISON_MEMORY_REGION(block, size); }
#else
constexpr bool PoolEnabled() { return true; }
inline void Poison(void*, size_t) {}
inline void Unpoison(void*, size_t) {}
#endif

// A free list of blocks of one size. Blocks are carved from chunks that are
// kept for the life of the thread; a freed block is reused by the next
// allocation of the same size, so the engine's many small objects cost a
// push and a pop instead of a trip through malloc. When every block of the
// pool has been freed (a document's whole structure torn down before the
// next parse), the free list is dropped and carving starts again from the
// first chunk: the next structure is then laid out in allocation order
// instead of being scattered over the order of the last teardown. Blocks are
// freed on the thread that made them (the chunks belong to that thread).
template <size_t Size, size_t Align>
class FixedPool {
 public:
  static void* Allocate() {
    State& s = state();
    ++s.live;
    if (s.free) {
      Node* node = s.free;
      Unpoison(node, kBlock);
      s.free = node->next;
      // The free list follows the order blocks were freed in, which may be
      // scattered over memory: fetch the next block now so that the next
      // allocation does not wait for it.
      if (s.free) {
        const char* next = reinterpret_cast<const char*>(s.free);
        for (size_t offset = 0; offset < kBlock; offset += 64) __builtin_prefetch(next + offset, 1);
      }
      return node;
    }
    if (s.left == 0) NextChunk(s);
    void* block = s.next;
    s.next += kBlock;
    --s.left;
    Unpoison(block, kBlock);
    return block;
  }
  static void Deallocate(void* block) {
    State& s = state();
    if (--s.live == 0) {
      Poison(block, kBlock);
      Rewind(s);
      return;
    }
    Node* node = static_cast<Node*>(block);
    node->next = s.free;
    s.free = node;
    Poison(node, kBlock);
  }

 private:
  struct Node {
    Node* next;
  };
  static constexpr size_t kAlign = Align > alignof(Node) ? Align : alignof(Node);
  static constexpr size_t kBlock =
      ((Size > sizeof(Node) ? Size : sizeof(Node)) + kAlign - 1) / kAlign * kAlign;
  static constexpr size_t kPerChunk = 256;
  struct Chunk {
    Chunk* following;
  };
  static constexpr size_t kHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

  struct State {
    Node* free = nullptr;
    char* next = nullptr;
    size_t left = 0;
    size_t live = 0;         // blocks handed out and not yet freed
    Chunk* first = nullptr;  // chunks in the order they were made
    Chunk* last = nullptr;
    Chunk* current = nullptr;  // the chunk being carved
    ~State() {
      while (first) {
        Chunk* following = first->following;
        Unpoison(first, kHeader + kBlock * kPerChunk);
        ::operator delete(static_cast<void*>(first), std::align_val_t(kAlign));
        first = following;
      }
    }
  };
  static State& state() {
    thread_local State s;
    return s;
  }
  static void Carve(State& s, Chunk* chunk) {
    s.current = chunk;
    s.next = reinterpret_cast<char*>(chunk) + kHeader;
    s.left = kPerChunk;
  }
  static void NextChunk(State& s) {
    if (s.current && s.current->following) {
      Carve(s, s.current->following);
      return;
    }
    char* raw =
        static_cast<char*>(::operator new(kHeader + kBlock * kPerChunk, std::align_val_t(kAlign)));
    Chunk* chunk = reinterpret_cast<Chunk*>(raw);
    chunk->following = nullptr;
    Poison(raw + kHeader, kBlock * kPerChunk);
    if (s.last) s.last->following = chunk;
    else s.first = chunk;
    s.last = chunk;
    Carve(s, chunk);
  }
  static void Rewind(State& s) {
    s.free = nullptr;
    if (s.first) Carve(s, s.first);
  }
};

}  // namespace pool_detail

// Allocator whose allocations of one to four objects come from per-size
// pools (shared objects made by allocate_shared, short arrays).
template <typename T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) {}

  T* allocate(size_t n) {
    if (pool_detail::PoolEnabled()) {
      switch (n) {
        case 1: return static_cast<T*>(pool_detail::FixedPool<sizeof(T), alignof(T)>::Allocate());
        case 2:
          return static_cast<T*>(pool_detail::FixedPool<2 * sizeof(T), alignof(T)>::Allocate());
        case 3:
          return static_cast<T*>(pool_detail::FixedPool<3 * sizeof(T), alignof(T)>::Allocate());
        case 4:
          return static_cast<T*>(pool_detail::FixedPool<4 * sizeof(T), alignof(T)>::Allocate());
        default: break;
      }
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (pool_detail::PoolEnabled()) {
      switch (n) {
        case 1: return pool_detail::FixedPool<sizeof(T), alignof(T)>::Deallocate(p);
        case 2: return pool_detail::FixedPool<2 * sizeof(T), alignof(T)>::Deallocate(p);
        case 3: return pool_detail::FixedPool<3 * sizeof(T), alignof(T)>::Deallocate(p);
        case 4: return pool_detail::FixedPool<4 * sizeof(T), alignof(T)>::Deallocate(p);
        default: break;
      }
    }
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

// make_shared for the engine's small, numerous objects.
template <typename T, typename... Args>
std::shared_ptr<T> MakeShared(Args&&... args) {
  return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace tamrix

#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace tamrix {

namespace pool_detail {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPoolEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPoolEnabled = false;
#else
inline constexpr bool kPoolEnabled = true;
#endif
#else
inline constexpr bool kPoolEnabled = true;
#endif

// A free list of blocks of one size. Blocks are carved from chunks that are
// kept for the life of the thread; a freed block is reused by the next
// allocation of the same size, so the engine's many small objects cost a
// push and a pop instead of a trip through malloc.
template <size_t Size, size_t Align>
class FixedPool {
 public:
  static void* Allocate() {
    State& s = state();
    if (s.free) {
      Node* node = s.free;
      s.free = node->next;
      return node;
    }
    if (s.left == 0) Refill(s);
    void* block = s.next;
    s.next += kBlock;
    --s.left;
    return block;
  }
  static void Deallocate(void* block) {
    State& s = state();
    Node* node = static_cast<Node*>(block);
    node->next = s.free;
    s.free = node;
  }

 private:
  struct Node { Node* next; };
  static constexpr size_t kAlign = Align > alignof(Node) ? Align : alignof(Node);
  static constexpr size_t kBlock = ((Size > sizeof(Node) ? Size : sizeof(Node)) + kAlign - 1) / kAlign * kAlign;
  static constexpr size_t kPerChunk = 256;

  struct Chunk { Chunk* previous; };
  struct State {
    Node* free = nullptr;
    char* next = nullptr;
    size_t left = 0;
    Chunk* chunks = nullptr;
    ~State() {
      while (chunks) {
        Chunk* previous = chunks->previous;
        ::operator delete(static_cast<void*>(chunks), std::align_val_t(kAlign));
        chunks = previous;
      }
    }
  };
  static State& state() {
    thread_local State s;
    return s;
  }
  static void Refill(State& s) {
    constexpr size_t header = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;
    char* raw = static_cast<char*>(::operator new(header + kBlock * kPerChunk, std::align_val_t(kAlign)));
    Chunk* chunk = reinterpret_cast<Chunk*>(raw);
    chunk->previous = s.chunks;
    s.chunks = chunk;
    s.next = raw + header;
    s.left = kPerChunk;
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
    if constexpr (pool_detail::kPoolEnabled) {
      switch (n) {
        case 1: return static_cast<T*>(pool_detail::FixedPool<sizeof(T), alignof(T)>::Allocate());
        case 2: return static_cast<T*>(pool_detail::FixedPool<2 * sizeof(T), alignof(T)>::Allocate());
        case 3: return static_cast<T*>(pool_detail::FixedPool<3 * sizeof(T), alignof(T)>::Allocate());
        case 4: return static_cast<T*>(pool_detail::FixedPool<4 * sizeof(T), alignof(T)>::Allocate());
        default: break;
      }
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if constexpr (pool_detail::kPoolEnabled) {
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
  bool operator==(const PoolAllocator<U>&) const { return true; }
};

// make_shared for the engine's small, numerous objects.
template <typename T, typename... Args>
std::shared_ptr<T> MakeShared(Args&&... args) {
  return std::allocate_shared<T>(PoolAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace tamrix

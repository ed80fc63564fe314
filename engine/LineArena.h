#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "platform/core/Pool.h"

namespace tamrix {

namespace line_arena_detail {

// The objects of parsed lines (operands, operator nodes, the values of
// literals and results) are carved one after the other from chunks, so that
// one line's objects, of whatever kind, lie together in the order they were
// made, each beside its shared count. A chunk counts the objects it holds;
// when the last of them is freed the chunk is carved again from its start
// (the chunk being carved) or kept aside for reuse. Chunks are kept for the
// life of the thread, as the pools keep theirs, and objects are freed on the
// thread that made them.
inline constexpr size_t kChunkSize = size_t{16} * 1024;
// Larger objects (none of the engine's) go to the general allocator.
inline constexpr size_t kLargest = kChunkSize / 8;

struct Chunk {
  size_t live;
  Chunk* nextSpare;
};
inline constexpr size_t kHeader = (sizeof(Chunk) + 15) / 16 * 16;

// Trivially destructible, so that an object freed after its thread's
// destructors ran finds the state as it was (chunks still in use at thread
// exit are left to the process).
struct State {
  Chunk* current;
  char* next;
  Chunk* spares;
};
inline State& state() {
  thread_local State s{};
  return s;
}

inline Chunk* ChunkOf(const void* block) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(kChunkSize - 1));
}

inline void Carve(State& s, Chunk* chunk) {
  s.current = chunk;
  s.next = reinterpret_cast<char*>(chunk) + kHeader;
}

[[gnu::noinline]] inline void NextChunk(State& s) {
  Chunk* chunk = s.spares;
  if (chunk) {
    s.spares = chunk->nextSpare;
  } else {
    chunk = static_cast<Chunk*>(::operator new(kChunkSize, std::align_val_t(kChunkSize)));
    pool_detail::Poison(reinterpret_cast<char*>(chunk) + kHeader, kChunkSize - kHeader);
  }
  chunk->live = 0;
  chunk->nextSpare = nullptr;
  Carve(s, chunk);
}

inline void* Allocate(size_t size, size_t align) {
  State& s = state();
  for (;;) {
    if (s.current) {
      const uintptr_t at = (reinterpret_cast<uintptr_t>(s.next) + align - 1) & ~(align - 1);
      const uintptr_t end = reinterpret_cast<uintptr_t>(s.current) + kChunkSize;
      if (at + size <= end) {
        s.next = reinterpret_cast<char*>(at + size);
        ++s.current->live;
        void* block = reinterpret_cast<void*>(at);
        pool_detail::Unpoison(block, size);
        return block;
      }
      // The chunk is full; it goes when its last object does.
      if (s.current->live == 0) {
        Carve(s, s.current);
        continue;
      }
    }
    NextChunk(s);
  }
}

inline void Deallocate(void* block, size_t size) {
  pool_detail::Poison(block, size);
  Chunk* chunk = ChunkOf(block);
  State& s = state();
  if (--chunk->live != 0) {
    // The last object made (a line's root link, dropped once the line is
    // parsed) gives its room back at once.
    if (chunk == s.current && static_cast<char*>(block) + size == s.next) {
      s.next = static_cast<char*>(block);
    }
    return;
  }
  if (chunk == s.current) {
    Carve(s, chunk);
  } else {
    chunk->nextSpare = s.spares;
    s.spares = chunk;
  }
}

}  // namespace line_arena_detail

// Allocator of the objects of parsed lines (see line_arena_detail).
template <typename T>
struct LineAllocator {
  using value_type = T;
  LineAllocator() = default;
  template <typename U>
  LineAllocator(const LineAllocator<U>&) {}

  static constexpr bool Arena(size_t n) {
    return pool_detail::kPoolEnabled && alignof(T) <= 16 &&
           n <= line_arena_detail::kLargest / sizeof(T);
  }
  T* allocate(size_t n) {
    if (Arena(n)) return static_cast<T*>(line_arena_detail::Allocate(n * sizeof(T), alignof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (Arena(n)) return line_arena_detail::Deallocate(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  bool operator==(const LineAllocator<U>&) const {
    return true;
  }
};

// make_shared for the objects of a line being parsed.
template <typename T, typename... Args>
std::shared_ptr<T> MakeLineShared(Args&&... args) {
  return std::allocate_shared<T>(LineAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace tamrix

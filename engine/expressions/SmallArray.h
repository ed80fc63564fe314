#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace tamrix {

// A short array whose first N elements live inside the object itself, so
// that an operator node and its operand and value slots are one allocation
// and one run of memory; longer arrays (calls with many arguments) move to
// the heap, and the pointer to them takes the place of the inner elements.
// Elements beyond the size are always empty (value-initialised), and growing
// gives value-initialised elements, as std::vector does. The size is the
// last field, so that a node may place small fields of its own after it
// (see Operator).
template <typename T, size_t N>
class SmallArray {
 public:
  SmallArray() { MakeLocal(); }
  explicit SmallArray(size_t count) : SmallArray() { resize(count); }
  SmallArray(const SmallArray& other) : SmallArray() { CopyFrom(other); }
  SmallArray& operator=(const SmallArray& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  SmallArray(SmallArray&& other) noexcept : SmallArray() { MoveFrom(other); }
  SmallArray& operator=(SmallArray&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
  }
  ~SmallArray() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return Spilled() ? spill_ : local_; }
  const T* data() const { return Spilled() ? spill_ : local_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  void resize(size_t count) {
    if (count == size_) return;
    if (count <= N) {
      if (Spilled()) {
        T* heap = spill_;
        MakeLocal();
        for (size_t i = 0; i < count; ++i) local_[i] = std::move(heap[i]);
        delete[] heap;
      } else {
        for (size_t i = count; i < size_; ++i) local_[i] = T();
      }
    } else {
      T* grown = new T[count]();
      T* from = data();
      const size_t kept = size_ < count ? size_ : count;
      for (size_t i = 0; i < kept; ++i) grown[i] = std::move(from[i]);
      Release();
      spill_ = grown;
    }
    size_ = static_cast<uint32_t>(count);
  }

  void assign(size_t count, const T& value) {
    resize(0);
    resize(count);
    T* to = data();
    for (size_t i = 0; i < count; ++i) to[i] = value;
  }

 private:
  bool Spilled() const { return size_ > N; }
  // The inner elements, made empty (over storage that holds none).
  void MakeLocal() {
    for (size_t i = 0; i < N; ++i) new (&local_[i]) T();
  }
  // Ends what the storage holds: the inner elements or the heap array. The
  // storage then holds nothing; the caller makes it hold something again.
  void Release() {
    if (Spilled()) {
      delete[] spill_;
    } else {
      for (size_t i = 0; i < N; ++i) local_[i].~T();
    }
  }
  void CopyFrom(const SmallArray& other) {
    resize(0);
    resize(other.size_);
    T* to = data();
    const T* from = other.data();
    for (size_t i = 0; i < size_; ++i) to[i] = from[i];
  }
  void MoveFrom(SmallArray& other) {
    resize(0);
    if (other.Spilled()) {
      Release();
      spill_ = other.spill_;
      other.MakeLocal();
    } else {
      for (size_t i = 0; i < N; ++i) local_[i] = std::move(other.local_[i]);
    }
    size_ = std::exchange(other.size_, 0);
  }

  union {
    T local_[N];
    T* spill_;
  };
  uint32_t size_ = 0;
};

}  // namespace tamrix

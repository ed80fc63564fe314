#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace tamrix {

// A short array whose first N elements live inside the object itself, so
// that an operator node and its operand and value slots are one allocation
// and one run of memory; longer arrays (calls with many arguments) move to
// the heap. Elements beyond the size are always empty (value-initialised),
// and growing gives value-initialised elements, as std::vector does.
template <typename T, size_t N>
class SmallArray {
 public:
  SmallArray() = default;
  explicit SmallArray(size_t count) { resize(count); }
  SmallArray(const SmallArray& other) { CopyFrom(other); }
  SmallArray& operator=(const SmallArray& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  SmallArray(SmallArray&& other) noexcept { MoveFrom(other); }
  SmallArray& operator=(SmallArray&& other) noexcept {
    if (this != &other) MoveFrom(other);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return spill_ ? spill_.get() : local_; }
  const T* data() const { return spill_ ? spill_.get() : local_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  void resize(size_t count) {
    if (count == size_) return;
    if (count <= N) {
      if (spill_) {
        for (size_t i = 0; i < count; ++i) local_[i] = std::move(spill_[i]);
        spill_.reset();
      } else {
        for (size_t i = count; i < size_; ++i) local_[i] = T();
      }
    } else {
      std::unique_ptr<T[]> grown(new T[count]());
      T* from = data();
      const size_t kept = size_ < count ? size_ : count;
      for (size_t i = 0; i < kept; ++i) grown[i] = std::move(from[i]);
      if (!spill_) {
        for (size_t i = 0; i < N; ++i) local_[i] = T();
      }
      spill_ = std::move(grown);
    }
    size_ = count;
  }

  void assign(size_t count, const T& value) {
    resize(0);
    resize(count);
    T* to = data();
    for (size_t i = 0; i < count; ++i) to[i] = value;
  }

 private:
  void CopyFrom(const SmallArray& other) {
    resize(0);
    resize(other.size_);
    T* to = data();
    const T* from = other.data();
    for (size_t i = 0; i < size_; ++i) to[i] = from[i];
  }
  void MoveFrom(SmallArray& other) {
    resize(0);
    for (size_t i = 0; i < N; ++i) local_[i] = std::move(other.local_[i]);
    spill_ = std::move(other.spill_);
    size_ = std::exchange(other.size_, 0);
  }

  T local_[N] = {};
  std::unique_ptr<T[]> spill_;
  size_t size_ = 0;
};

}  // namespace tamrix

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/expressions/Value.h"

namespace tamrix {

// A number for each of a structure's values, by its address: a table of
// open addressing in one block (a structure of thousands of values would
// otherwise cost an allocation per value). The block of a small table is
// kept for the thread's next one: taking and giving back a block of this
// size for every set made the heap grow and shrink each time.
class ValueIds {
 public:
  // Room for `count` values.
  explicit ValueIds(size_t count);
  ~ValueIds();
  ValueIds(const ValueIds&) = delete;
  ValueIds& operator=(const ValueIds&) = delete;
  // Enters `value` under `id` unless it is entered already; true when it
  // was entered now.
  bool Insert(const Value* value, int32_t id) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = First(value);; at = (at + 1) & mask) {
      if (slots_[at].first == value) return false;
      if (!slots_[at].first) {
        slots_[at] = {value, id};
        return true;
      }
    }
  }
  // The value's number, or -1 for a value not entered.
  int32_t Find(const Value* value) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = First(value); slots_[at].first; at = (at + 1) & mask) {
      if (slots_[at].first == value) return slots_[at].second;
    }
    return -1;
  }

 private:
  using Slots = std::vector<std::pair<const Value*, int32_t>>;
  static Slots& Spare();
  size_t First(const Value* value) const {
    // Values are blocks of tens of bytes: the low bits of an address say
    // little, a multiplicative hash spreads the rest over the table.
    const uint64_t address = reinterpret_cast<uintptr_t>(value);
    return static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  Slots slots_;
};

}  // namespace tamrix

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Value.h"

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
  bool Insert(const Value* value, int32_t id);
  // The value's number, or -1 for a value not entered.
  int32_t Find(const Value* value) const;

 private:
  using Slots = std::vector<std::pair<const Value*, int32_t>>;
  static Slots& Spare();
  size_t First(const Value* value) const;
  Slots slots_;
};

}  // namespace tamrix

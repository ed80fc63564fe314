#include "engine/ValueIds.h"

namespace tamrix {

ValueIds::ValueIds(size_t count) {
  slots_.swap(Spare());
  // At most half full.
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, {nullptr, -1});
}

ValueIds::~ValueIds() {
  // The block of a large structure is not worth keeping.
  constexpr size_t kKeptSlots = size_t{1} << 16;
  Slots& spare = Spare();
  if (slots_.capacity() <= kKeptSlots && slots_.capacity() > spare.capacity()) slots_.swap(spare);
}

ValueIds::Slots& ValueIds::Spare() {
  thread_local Slots spare;
  return spare;
}

size_t ValueIds::First(const Value* value) const {
  // Values are blocks of tens of bytes: the low bits of an address say
  // little, a multiplicative hash spreads the rest over the table.
  const uint64_t address = reinterpret_cast<uintptr_t>(value);
  return static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

bool ValueIds::Insert(const Value* value, int32_t id) {
  const size_t mask = slots_.size() - 1;
  for (size_t at = First(value);; at = (at + 1) & mask) {
    if (slots_[at].first == value) return false;
    if (!slots_[at].first) {
      slots_[at] = {value, id};
      return true;
    }
  }
}

int32_t ValueIds::Find(const Value* value) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = First(value); slots_[at].first; at = (at + 1) & mask) {
    if (slots_[at].first == value) return slots_[at].second;
  }
  return -1;
}

}  // namespace tamrix

#include "engine/expressions/ValueIds.h"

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

}  // namespace tamrix

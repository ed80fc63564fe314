#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/core/Variant.h"

namespace tamrix {

// An ordered list of variants whose items are numbered from 1.
class Collection {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void Add(Variant item) { items_.push_back(std::move(item)); }
  // Item `number` (from 1); out of range throws std::out_of_range.
  const Variant& Item(int32_t number) const {
    if (number < 1 || number > Count()) throw std::out_of_range("Index out of range");
    return items_[static_cast<size_t>(number - 1)];
  }

 private:
  std::vector<Variant> items_;
};

}  // namespace tamrix

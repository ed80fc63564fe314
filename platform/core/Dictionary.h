#pragma once

#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"

namespace tamrix {

class KeyNotFoundException : public std::out_of_range {
 public:
  KeyNotFoundException() : std::out_of_range("Key not found") {}
};

// Variant keys to variant values, enumerated in the order the keys were
// first added. Keys compare by Variant::KeyEquals: texts byte for byte,
// objects by identity.
class Dictionary {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool HasKey(const Variant& key) const;
  // Throws KeyNotFoundException when the key is absent.
  Variant Value(const Variant& key) const;
  Variant Lookup(const Variant& key, const Variant& fallback) const;
  // Replaces the value of an existing key in place; appends a new key.
  void SetValue(const Variant& key, Variant value);
  void Remove(const Variant& key);
  void Clear();

  // Entry `index` (from 0) in enumeration order; out of range throws.
  const Variant& Key(int32_t index) const;
  const Variant& ValueAt(int32_t index) const;

 private:
  std::vector<std::pair<Variant, Variant>> entries_;
  std::unordered_map<Variant, size_t, VariantKeyHash, VariantKeyEqual> index_;
};

}  // namespace tamrix

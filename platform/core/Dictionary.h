#pragma once

#include <cstdint>
#include <stdexcept>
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
// objects by identity. The entries lie in one array, found through an
// open-addressed table of their positions, so that adding an entry costs no
// allocation of its own.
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
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  // An entry's position with its key's hash, so that a search looks at the
  // entries only where the hashes agree.
  struct Slot {
    uint32_t entry = kEmpty;
    uint32_t hash = 0;
  };

  static uint32_t HashOf(const Variant& key);
  // The position of the key's entry, or entries_.size() when it has none.
  size_t Find(const Variant& key, uint32_t hash) const;
  void Place(Slot slot);
  // Moves the slots into a table of `capacity`; `removed`, when below
  // entries_.size() + 1, is a position just erased, whose slot goes and
  // above which the positions move down by one.
  void Reindex(size_t capacity, size_t removed);

  std::vector<std::pair<Variant, Variant>> entries_;
  std::vector<Slot> slots_;  // a power of two of them, at most half in use
};

}  // namespace tamrix

/*
 * Keeps the entries in insertion order in one vector and finds them through a linear-probing table
 * of slots, each holding an entry's position and its mixed hash. SetValue grows the table so that
 * it stays at most half full, and Remove rebuilds it because erasing an entry moves every later
 * position down by one.
 */
#include "platform/core/Dictionary.h"

#include <limits>

namespace tamrix {

uint32_t Dictionary::HashOf(const Variant& key) {
  // Mixed, so that the low bits the table uses depend on every bit: object
  // keys hash to their addresses, whose low bits are all alike.
  uint64_t h = key.Hash();
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

size_t Dictionary::Find(const Variant& key, uint32_t hash) const {
  if (slots_.empty()) return entries_.size();
  const size_t mask = slots_.size() - 1;
  // The probe stops at the first empty slot, and one always exists because the table is never more
  // than half full.
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry == kEmpty) return entries_.size();
    if (slot.hash == hash && entries_[slot.entry].first.KeyEquals(key)) return slot.entry;
  }
}

void Dictionary::Place(Slot slot) {
  const size_t mask = slots_.size() - 1;
  size_t at = slot.hash & mask;
  while (slots_[at].entry != kEmpty) at = (at + 1) & mask;
  slots_[at] = slot;
}

// Rebuilds into a fresh table rather than emptying one slot in place, since a gap in a probe run
// would hide the entries placed past it.
void Dictionary::Reindex(size_t capacity, size_t removed) {
  std::vector<Slot> old(capacity);
  old.swap(slots_);
  for (Slot slot : old) {
    if (slot.entry == kEmpty || slot.entry == removed) continue;
    // Erasing position 2 of five entries maps the slots of 3 and 4 to 2 and 3; SetValue passes
    // SIZE_MAX, so nothing is skipped or shifted.
    if (slot.entry > removed) --slot.entry;
    Place(slot);
  }
}

bool Dictionary::HasKey(const Variant& key) const {
  return Find(key, HashOf(key)) != entries_.size();
}

Variant Dictionary::Value(const Variant& key) const {
  const size_t at = Find(key, HashOf(key));
  if (at == entries_.size()) throw KeyNotFoundException();
  return entries_[at].second;
}

Variant Dictionary::Lookup(const Variant& key, const Variant& fallback) const {
  const size_t at = Find(key, HashOf(key));
  return at == entries_.size() ? fallback : entries_[at].second;
}

void Dictionary::SetValue(const Variant& key, Variant value) {
  const uint32_t hash = HashOf(key);
  const size_t at = Find(key, hash);
  if (at != entries_.size()) {
    entries_[at].second = std::move(value);
    return;
  }
  // Positions are stored as uint32_t with kEmpty reserved, which keeps the count below 2^32 - 1.
  if (entries_.size() >= kEmpty - 1) throw std::length_error("Too many entries in a dictionary");
  // Grows before appending: a table of 8 holds 4 entries, and adding a fifth gives 2 * 5 > 8, so
  // it doubles to 16.
  if (2 * (entries_.size() + 1) > slots_.size()) {
    Reindex(slots_.empty() ? 8 : 2 * slots_.size(), std::numeric_limits<size_t>::max());
  }
  entries_.emplace_back(key, std::move(value));
  Place(Slot{static_cast<uint32_t>(entries_.size() - 1), hash});
}

void Dictionary::Remove(const Variant& key) {
  const size_t at = Find(key, HashOf(key));
  if (at == entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  Reindex(slots_.size(), at);
}

void Dictionary::Clear() {
  entries_.clear();
  slots_.clear();
}

const Variant& Dictionary::Key(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size())
    throw std::out_of_range("Index out of range");
  return entries_[static_cast<size_t>(index)].first;
}

const Variant& Dictionary::ValueAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size())
    throw std::out_of_range("Index out of range");
  return entries_[static_cast<size_t>(index)].second;
}

}  // namespace tamrix

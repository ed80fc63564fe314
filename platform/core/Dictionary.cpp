#include "platform/core/Dictionary.h"

namespace tamrix {

bool Dictionary::HasKey(const Variant& key) const { return index_.count(key) != 0; }

Variant Dictionary::Value(const Variant& key) const {
  auto found = index_.find(key);
  if (found == index_.end()) throw KeyNotFoundException();
  return entries_[found->second].second;
}

Variant Dictionary::Lookup(const Variant& key, const Variant& fallback) const {
  auto found = index_.find(key);
  return found == index_.end() ? fallback : entries_[found->second].second;
}

void Dictionary::SetValue(const Variant& key, Variant value) {
  auto found = index_.find(key);
  if (found != index_.end()) {
    entries_[found->second].second = std::move(value);
    return;
  }
  index_.emplace(key, entries_.size());
  entries_.emplace_back(key, std::move(value));
}

void Dictionary::Remove(const Variant& key) {
  auto found = index_.find(key);
  if (found == index_.end()) return;
  const size_t at = found->second;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  index_.erase(found);
  for (auto& entry : index_) {
    if (entry.second > at) --entry.second;
  }
}

void Dictionary::Clear() {
  entries_.clear();
  index_.clear();
}

const Variant& Dictionary::Key(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) throw std::out_of_range("Index out of range");
  return entries_[static_cast<size_t>(index)].first;
}

const Variant& Dictionary::ValueAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) throw std::out_of_range("Index out of range");
  return entries_[static_cast<size_t>(index)].second;
}

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/Variable.h"
#include "platform/core/Pool.h"

namespace tamrix {

class BinaryStream;

// An ordered list of variables searched by name (first match wins), with an
// optional parent set that Lookup falls back to.
class VariableSet : public std::enable_shared_from_this<VariableSet> {
 public:
  int32_t nvariables = 0;
  std::vector<VariablePtr> variables;

  // The value of the first variable named `name` in this set's own list,
  // appending a new variable with a new, empty value when there is none.
  ValuePtr Add(const std::string& name);
  void copyFrom(const VariableSet& other);
  std::shared_ptr<VariableSet> copy() const;
  // The value named `name` here, else along the parent chain, else nullptr.
  ValuePtr Lookup(const std::string& name) const;
  void writeTo(BinaryStream& stream, int32_t version) const;
  void readFrom(BinaryStream& stream, int32_t version);
  // A set sharing this set's variable objects, without `variable`.
  std::shared_ptr<VariableSet> CopyWithout(const VariablePtr& variable) const;
  // The names joined by ", ".
  std::string asString() const;
  // A deep copy of this set with `variable` itself appended.
  std::shared_ptr<VariableSet> CopyWithAdded(const VariablePtr& variable) const;
  // Appends the object unless that very object is already in the list.
  void Add(const VariablePtr& variable);
  // A one-variable set whose parent is this set, binding `name` to `value`.
  // The parent link needs this set to be held by a shared_ptr.
  std::shared_ptr<VariableSet> withBinding(const std::string& name, const ValuePtr& value) const;
  void fromString(const std::string& text);
  // Starts fetching the index entry that a lookup of `name` would read
  // first, so that a lookup soon after does not wait for it. Changes
  // nothing.
  void PrefetchName(std::string_view name) const {
    if (index_.empty()) return;
    __builtin_prefetch(&index_[HashName(name) & (index_.size() - 1)]);
  }

 protected:
  std::shared_ptr<const VariableSet> parent;

 private:
  // Position of the first variable of each name, so that lookups do not walk
  // the list: an open-addressing table of (hash, position) pairs whose size
  // is a power of two, at most half full. Rebuilt whenever it no longer
  // matches `variables`.
  struct IndexSlot {
    uint32_t hash = 0;
    int32_t position = -1;  // -1: empty
  };
  static uint32_t HashName(std::string_view name) {
    // FNV-1a: names are short, and this costs a few instructions a byte.
    uint32_t hash = 2166136261u;
    for (char c : name) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 16777619u;
    }
    return hash;
  }
  int32_t FindOwn(const std::string& name) const;
  void Append(VariablePtr variable);
  void RebuildIndex() const;
  void ClearIndex();
  // Enters `position` under `hash` unless a variable of the same name is
  // entered already (the first one wins).
  void IndexInsert(uint32_t hash, int32_t position) const;

  mutable std::vector<IndexSlot> index_;
  mutable int32_t indexEntries_ = 0;
  mutable int32_t indexed_ = 0;
};

using VariableSetPtr = std::shared_ptr<VariableSet>;

}  // namespace tamrix

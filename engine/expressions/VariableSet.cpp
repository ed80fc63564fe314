/*
 * Keeps an ordered list of variables with a hash index from name to first position, so lookups do
 * not walk the list. Append keeps the index current entry by entry; FindOwn rebuilds it when the
 * number of variables it covers differs from the list's, or when an entry no longer matches its
 * variable. Lookup walks this set and then the parent chain. The stream form is a 16-bit count
 * followed by each variable.
 */
#include "engine/expressions/VariableSet.h"

#include <algorithm>

#include "platform/core/BinaryStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

void VariableSet::ClearIndex() {
  index_.clear();
  indexEntries_ = 0;
  indexed_ = 0;
}

void VariableSet::IndexInsert(uint32_t hash, int32_t position) const {
  // Growing before the insert keeps the table at most half full after it: with 16 slots, the
  // eighth entry gives 2 * 8 = 16, not above 16, so it goes in; the ninth gives 18 and doubles the
  // table to 32.
  if (index_.empty() || 2 * (indexEntries_ + 1) > static_cast<int32_t>(index_.size())) {
    // Grow to keep the table at most half full, re-entering what it holds.
    std::vector<IndexSlot> old;
    old.swap(index_);
    index_.assign(std::max<size_t>(16, old.size() * 2), IndexSlot());
    indexEntries_ = 0;
    for (const IndexSlot& slot : old) {
      if (slot.position < 0) continue;
      size_t at = slot.hash & (index_.size() - 1);
      while (index_[at].position >= 0) at = (at + 1) & (index_.size() - 1);
      index_[at] = slot;
      ++indexEntries_;
    }
  }
  const std::string& name = variables[position]->name;
  const size_t mask = index_.size() - 1;
  size_t at = hash & mask;
  while (index_[at].position >= 0) {
    const IndexSlot& slot = index_[at];
    // The position is checked against the list because entries can outlive the variables they were
    // made for.
    if (slot.hash == hash && slot.position < static_cast<int32_t>(variables.size()) &&
        variables[slot.position] && variables[slot.position]->name == name) {
      return;
    }
    at = (at + 1) & mask;
  }
  index_[at] = IndexSlot{hash, position};
  ++indexEntries_;
}

void VariableSet::RebuildIndex() const {
  // nvariables and the vector's size can differ; only positions below both are indexed.
  const int32_t count = std::min<int32_t>(nvariables, static_cast<int32_t>(variables.size()));
  size_t size = 16;
  while (size < 2 * static_cast<size_t>(count) + 2) size *= 2;
  index_.assign(size, IndexSlot());
  indexEntries_ = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (variables[i]) IndexInsert(HashName(variables[i]->name), i);
  }
  indexed_ = count;
}

int32_t VariableSet::FindOwn(const std::string& name) const {
  const int32_t count = std::min<int32_t>(nvariables, static_cast<int32_t>(variables.size()));
  // A changed count means the list was changed without going through Append.
  if (indexed_ != count) RebuildIndex();
  if (index_.empty()) return -1;
  const uint32_t hash = HashName(name);
  // The second pass runs only after a stale entry forced a rebuild.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const size_t mask = index_.size() - 1;
    bool stale = false;
    for (size_t at = hash & mask; index_[at].position >= 0; at = (at + 1) & mask) {
      const IndexSlot& slot = index_[at];
      if (slot.hash != hash) continue;
      const int32_t position = slot.position;
      // A position at or beyond the current count counts as no variable, which marks the entry
      // stale.
      const Variable* variable = position < count ? variables[position].get() : nullptr;
      if (variable && variable->name == name) return position;
      // Equal hashes of different names are possible; an entry whose
      // variable no longer has the name it was entered under means the list
      // was changed behind the index's back.
      if (!variable || HashName(variable->name) != hash) {
        stale = true;
        break;
      }
    }
    // The probe reached an empty slot without finding a stale entry, so the name is absent.
    if (!stale) return -1;
    RebuildIndex();
  }
  return -1;
}

void VariableSet::Append(VariablePtr variable) {
  // Drops entries beyond nvariables so that the new variable lands at position nvariables.
  if (static_cast<int32_t>(variables.size()) > nvariables) variables.resize(nvariables);
  // Read before the push: an index that was already behind is left for FindOwn to rebuild.
  const bool indexCurrent = indexed_ == nvariables;
  variables.push_back(std::move(variable));
  ++nvariables;
  if (indexCurrent) {
    IndexInsert(HashName(variables.back()->name), nvariables - 1);
    indexed_ = nvariables;
  }
}

ValuePtr VariableSet::Add(const std::string& name) {
  const int32_t at = FindOwn(name);
  if (at >= 0) return variables[at]->value;
  auto variable = MakeShared<Variable>();
  variable->name = name;
  variable->value = MakeShared<Value>();
  ValuePtr value = variable->value;
  Append(std::move(variable));
  return value;
}

void VariableSet::copyFrom(const VariableSet& other) {
  // Copying onto itself keeps the list and only drops the parent.
  if (&other == this) {
    parent = nullptr;
    return;
  }
  variables.clear();
  nvariables = 0;
  ClearIndex();
  for (int32_t i = 0; i < other.nvariables; ++i) {
    BackgroundTasks();
    // Each variable is deep-copied, so the copy's values are not shared with the other set's.
    Append(other.variables[i]->copy());
  }
  parent = nullptr;
}

std::shared_ptr<VariableSet> VariableSet::copy() const {
  auto duplicate = std::make_shared<VariableSet>();
  duplicate->copyFrom(*this);
  return duplicate;
}

ValuePtr VariableSet::Lookup(const std::string& name) const {
  for (const VariableSet* set = this; set; set = set->parent.get()) {
    const int32_t at = set->FindOwn(name);
    if (at >= 0) return set->variables[at]->value;
  }
  return nullptr;
}

void VariableSet::writeTo(BinaryStream& stream, int32_t version) const {
  // The limit is checked before the count is written, so nothing goes to the stream.
  if (nvariables > 32767) throw StreamError("Too many variables to store (over 32767)");
  stream.WriteInt16(static_cast<int16_t>(nvariables));
  for (int32_t i = 0; i < nvariables; ++i) {
    BackgroundTasks();
    variables[i]->writeTo(stream, version);
  }
}

void VariableSet::readFrom(BinaryStream& stream, int32_t version) {
  const int16_t count = stream.ReadInt16();
  if (count < 0) throw StreamError("Invalid variable count");
  // Variables are read into a separate list first, so a read that throws leaves this set as it
  // was.
  std::vector<VariablePtr> read;
  for (int16_t i = 0; i < count; ++i) {
    BackgroundTasks();
    auto variable = MakeShared<Variable>();
    variable->readFrom(stream, version);
    read.push_back(std::move(variable));
  }
  variables.clear();
  nvariables = 0;
  ClearIndex();
  for (auto& variable : read) Append(std::move(variable));
}

std::shared_ptr<VariableSet> VariableSet::CopyWithout(const VariablePtr& variable) const {
  auto result = std::make_shared<VariableSet>();
  for (int32_t i = 0; i < nvariables; ++i) {
    BackgroundTasks();
    // Compares by object, not by name; the result shares the remaining objects and has no parent.
    if (variables[i] != variable) result->Append(variables[i]);
  }
  return result;
}

std::string VariableSet::asString() const {
  std::string text;
  for (int32_t i = 0; i < nvariables; ++i) {
    BackgroundTasks();
    if (!text.empty()) text += ", ";
    text += variables[i]->name;
  }
  return text;
}

std::shared_ptr<VariableSet> VariableSet::CopyWithAdded(const VariablePtr& variable) const {
  auto result = copy();
  // Appends the object itself, which is not one of the copy's fresh objects, so it always goes in.
  result->Add(variable);
  return result;
}

void VariableSet::Add(const VariablePtr& variable) {
  // Only the same object counts as present; a different variable with the same name is appended,
  // and the index keeps the first of that name.
  for (int32_t i = 0; i < nvariables; ++i) {
    BackgroundTasks();
    if (variables[i] == variable) return;
  }
  Append(variable);
}

std::shared_ptr<VariableSet> VariableSet::withBinding(const std::string& name,
                                                      const ValuePtr& value) const {
  auto result = std::make_shared<VariableSet>();
  auto variable = MakeShared<Variable>();
  variable->name = name;
  variable->value = value;
  result->Append(std::move(variable));
  // When this set is not held by a shared_ptr, the lock yields null and the binding has no parent.
  result->parent = weak_from_this().lock();
  return result;
}

void VariableSet::fromString(const std::string& text) {
  variables.clear();
  nvariables = 0;
  ClearIndex();
  const int count = CountFields(text, ",");
  // Fields are counted from 1.
  for (int i = 1; i <= count; ++i) {
    BackgroundTasks();
    Add(NthField(text, ",", i));
  }
}

}  // namespace tamrix

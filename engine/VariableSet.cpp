/*
 * Holds named variables, of which the first nvariables entries count as the set's own, with a
 * lazily rebuilt name-to-position index and an optional parent that Lookup searches next. FindOwn
 * consults the index and Append extends it. copyFrom, readFrom and fromString clear list, count
 * and index together before appending again.
 */
#include "engine/VariableSet.h"

#include <algorithm>

#include "platform/core/BinaryStream.h"
#include "platform/core/Hooks.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

VariableSet::~VariableSet() {
  // A document's variables are released in order with their memory fetched
  // ahead, rather than one cold object at a time.
  ReleaseInOrder(variables, [](const Variable& variable) { PrefetchShared(variable.value.get()); });
}

void VariableSet::RebuildIndex() const {
  index_.clear();
  // The index covers at most nvariables entries and skips empty ones; indexed_ records the count
  // covered, which FindOwn compares to detect a stale index.
  const int32_t count = std::min<int32_t>(nvariables, static_cast<int32_t>(variables.size()));
  for (int32_t i = 0; i < count; ++i) {
    if (variables[i]) index_.emplace(variables[i]->name, i);
  }
  indexed_ = count;
}

int32_t VariableSet::FindOwn(const std::string& name) const {
  const int32_t count = std::min<int32_t>(nvariables, static_cast<int32_t>(variables.size()));
  if (indexed_ != count) RebuildIndex();
  auto found = index_.find(name);
  if (found != index_.end()) {
    const int32_t at = found->second;
    // A position from the index counts only if it is in range and its entry still carries this
    // name; otherwise one rebuild decides.
    if (at < count && variables[at] && TextEquals(variables[at]->name, name)) return at;
    // The list was changed behind the index's back: look again from scratch.
    RebuildIndex();
    found = index_.find(name);
    return found == index_.end() ? -1 : found->second;
  }
  return -1;
}

void VariableSet::Append(VariablePtr variable) {
  if (static_cast<int32_t>(variables.size()) > nvariables) variables.resize(nvariables);
  // The index is extended only if it already covered every variable. Example: with three indexed,
  // the fourth goes in at 3 and indexed_ becomes 4; with indexed_ stale, it stays stale until
  // FindOwn rebuilds.
  const bool indexCurrent = indexed_ == nvariables;
  variables.push_back(std::move(variable));
  ++nvariables;
  if (indexCurrent) {
    index_.emplace(variables.back()->name, nvariables - 1);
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
  // Copying onto itself keeps the variables and only drops the parent, as every other copy does.
  if (&other == this) {
    parent = nullptr;
    return;
  }
  variables.clear();
  nvariables = 0;
  index_.clear();
  indexed_ = 0;
  for (int32_t i = 0; i < other.nvariables; ++i) {
    BackgroundTasks();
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
  // The count is written as a 16-bit integer, so the check throws before anything reaches the
  // stream.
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
  // Variables go into a separate list first; the old list is cleared only once every read has
  // returned.
  std::vector<VariablePtr> read;
  for (int16_t i = 0; i < count; ++i) {
    BackgroundTasks();
    auto variable = MakeShared<Variable>();
    variable->readFrom(stream, version);
    read.push_back(std::move(variable));
  }
  variables.clear();
  nvariables = 0;
  index_.clear();
  indexed_ = 0;
  for (auto& variable : read) Append(std::move(variable));
}

std::shared_ptr<VariableSet> VariableSet::CopyWithout(const VariablePtr& variable) const {
  auto result = std::make_shared<VariableSet>();
  for (int32_t i = 0; i < nvariables; ++i) {
    BackgroundTasks();
    // The result shares this set's entries rather than copies, and drops every entry equal to
    // variable.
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
  result->Add(variable);
  return result;
}

void VariableSet::Add(const VariablePtr& variable) {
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
  // Lookup finds name in the new set first, then this one; if no shared_ptr owns this set,
  // weak_from_this yields an empty pointer and there is no parent.
  result->parent = weak_from_this().lock();
  return result;
}

void VariableSet::fromString(const std::string& text) {
  variables.clear();
  nvariables = 0;
  index_.clear();
  indexed_ = 0;
  // Each field goes through Add by name, so a repeated name gives one variable.
  const int count = CountFields(text, ",");
  for (int i = 1; i <= count; ++i) {
    BackgroundTasks();
    Add(NthField(text, ",", i));
  }
}

}  // namespace tamrix

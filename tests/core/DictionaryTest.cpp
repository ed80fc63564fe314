/*
 * Runs the same random stream of set, remove, lookup and clear operations on a Dictionary and on
 * MapDictionary, then requires both to agree at every step. MapDictionary keeps its entries in a
 * vector in insertion order, plus a hash map from each key to its position in that vector, so
 * every mutation has to update both. Same compares results strictly by kind and bits, so
 * differences such as 0.0 against -0.0, or an Integer key against a Double one, are caught.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Dictionary.h"

namespace tamrix {
namespace {

// Lets std::unordered_map hash keys with Variant::Hash and match them with KeyEquals, so the
// reference groups keys the way those two methods do.
struct VariantKeyHash {
  size_t operator()(const Variant& v) const { return v.Hash(); }
};
struct VariantKeyEqual {
  bool operator()(const Variant& a, const Variant& b) const { return a.KeyEquals(b); }
};

// The dictionary as it was before its entries were indexed by an
// open-addressed table: a hash map from each key to its entry's position.
class MapDictionary {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool HasKey(const Variant& key) const { return index_.count(key) != 0; }
  Variant Lookup(const Variant& key, const Variant& fallback) const {
    auto found = index_.find(key);
    // An absent key gives the fallback. A present key gives its entry's value, found through the
    // stored position.
    return found == index_.end() ? fallback : entries_[found->second].second;
  }
  // A key already present keeps its position and its first stored key, and only its value is
  // replaced. A new key is appended at the end.
  void SetValue(const Variant& key, Variant value) {
    auto found = index_.find(key);
    if (found != index_.end()) {
      entries_[found->second].second = std::move(value);
      return;
    }
    // The index entry is added before the push, so entries_.size() is the new entry's position:
    // with 3 entries the new key is recorded at 3.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
  }
  void Remove(const Variant& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    // The position is copied before either erase, because found is invalidated when index_ is
    // erased.
    const size_t at = found->second;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.erase(found);
    // Every entry after the removed one moves down by one. Removing position 1 from [a, b, c]
    // turns c's recorded 2 into 1, which keeps index_ matching entries_.
    for (auto& entry : index_) {
      if (entry.second > at) --entry.second;
    }
  }
  void Clear() {
    entries_.clear();
    index_.clear();
  }
  // i must lie in [0, Count()). The vector is indexed without a check.
  const Variant& Key(int32_t i) const { return entries_[static_cast<size_t>(i)].first; }
  const Variant& ValueAt(int32_t i) const { return entries_[static_cast<size_t>(i)].second; }

 private:
  std::vector<std::pair<Variant, Variant>> entries_;
  std::unordered_map<Variant, size_t, VariantKeyHash, VariantKeyEqual> index_;
};

// Same kind and the same bits: Doubles by their bit patterns, texts byte for
// byte, objects by identity.
bool Same(const Variant& a, const Variant& b) {
  // Kinds are compared first, so an Integer 2 and a Double 2.0 differ here even where the
  // dictionary treats them as one key. The final order check therefore also verifies which key
  // object each entry kept.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Variant::Kind::Double:
      // Comparing bit patterns makes a NaN equal to a NaN with the same bits, and makes 0.0 differ
      // from -0.0.
      return std::bit_cast<uint64_t>(a.DoubleValue()) == std::bit_cast<uint64_t>(b.DoubleValue());
    case Variant::Kind::Integer: return a.IntegerValue() == b.IntegerValue();
    case Variant::Kind::String: return a.StringValue() == b.StringValue();
    case Variant::Kind::Boolean: return a.BooleanValue() == b.BooleanValue();
    case Variant::Kind::Color: return a.ColorValue() == b.ColorValue();
    case Variant::Kind::Date: return a.DateValue() == b.DateValue();
    // The remaining kinds, such as objects and nil, are compared by identity.
    default: return a.Identity() == b.Identity();
  }
}

// Random operations on both dictionaries, with keys that collide on
// purpose: numbers equal across kinds, both zeros, NaN (never equal to
// itself), texts, colours, dates, objects and nil.
TEST(Dictionary, IndexedEntriesBehaveAsTheHashMapDid) {
  // Eight shared objects stay alive through every round, so each keeps one identity and keys built
  // from it repeat.
  std::vector<std::shared_ptr<int>> objects;
  for (int i = 0; i < 8; ++i) objects.push_back(std::make_shared<int>(i));
  uint32_t seed = 2024;
  // A fixed seed makes every run draw the same operations, so a failure can be reproduced. The
  // shift drops the low bits of each step.
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  // n is drawn first and the kind second, from ten cases of equal weight. Numbers below 40 keep
  // keys repeating often, so many operations hit existing entries.
  const auto key = [&]() -> Variant {
    const uint32_t n = next() % 40;
    switch (next() % 10) {
      case 0: return Variant(static_cast<int32_t>(n));
      case 1: return Variant(static_cast<double>(n));
      case 2: return Variant(n % 2 ? 0.0 : -0.0);
      case 3: return Variant(std::nan(""));
      case 4: return Variant(Color(n));
      case 5: return Variant(Date{n});
      case 6: return Variant::FromObject(objects[n % objects.size()]);
      case 7: return Variant();
      case 8: return Variant(n % 2 == 0);
      default: return Variant("k" + std::to_string(n * 7919 % 1000));
    }
  };

  // Each of the 20 rounds starts with empty dictionaries and runs between 50 and 3049 operations.
  for (int round = 0; round < 20; ++round) {
    Dictionary d;
    MapDictionary reference;
    const int operations = 50 + static_cast<int>(next() % 3000);
    for (int op = 0; op < operations; ++op) {
      const Variant k = key();
      // Of every 100 draws, 70 set a value, 15 remove a key, 14 look one up and 1 clears
      // everything.
      const uint32_t what = next() % 100;
      if (what < 70) {
        // The value is the operation's index, so a value left in the wrong entry would show.
        const Variant value(static_cast<int32_t>(op));
        d.SetValue(k, value);
        reference.SetValue(k, value);
      } else if (what < 85) {
        d.Remove(k);
        reference.Remove(k);
      } else if (what < 99) {
        ASSERT_EQ(d.HasKey(k), reference.HasKey(k));
        // Both lookups use the same "none" fallback, so a key absent from both compares equal
        // through Same.
        ASSERT_TRUE(Same(d.Lookup(k, "none"), reference.Lookup(k, "none")));
      } else {
        d.Clear();
        reference.Clear();
      }
      // Checking the count after every operation stops the test at the first one where the two
      // diverge.
      ASSERT_EQ(d.Count(), reference.Count());
    }
    // After the round, every entry must match in position, key and value, which checks that the
    // insertion order was kept.
    for (int32_t i = 0; i < d.Count(); ++i) {
      ASSERT_TRUE(Same(d.Key(i), reference.Key(i))) << i;
      ASSERT_TRUE(Same(d.ValueAt(i), reference.ValueAt(i))) << i;
    }
    // A copy finds what the original finds.
    const Dictionary copy = d;
    // Each key of the original, looked up in the copy, must be found exactly when the reference
    // finds it.
    for (int32_t i = 0; i < d.Count(); ++i) {
      ASSERT_EQ(copy.HasKey(d.Key(i)), reference.HasKey(d.Key(i)));
    }
  }
}

}  // namespace
}  // namespace tamrix

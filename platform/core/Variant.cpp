/*
 * Implements the variant's object constructors, kind lookup, typed accessors, and the key equality
 * and hash that go with it. An object constructor given a null pointer leaves the variant Nil, so
 * identity is only ever taken from a live object. Each accessor reads through get_if and falls
 * back to a zero value. KeyEquals and Hash follow the same rules: numbers by value as doubles,
 * texts byte for byte, colours and dates by value, and objects by address.
 */
#include "platform/core/Variant.h"

#include <functional>

#include "platform/core/Collection.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FolderItem.h"
#include "platform/core/MemoryBlock.h"

namespace tamrix {

Variant::Variant(std::shared_ptr<tamrix::Dictionary> value) {
  // A null pointer leaves data_ as monostate, so the variant reads as Nil rather than as an object
  // kind with no object.
  if (value) data_ = DictionaryRef{std::move(value)};
}
Variant::Variant(std::shared_ptr<tamrix::Collection> value) {
  if (value) data_ = CollectionRef{std::move(value)};
}
Variant::Variant(std::shared_ptr<tamrix::MemoryBlock> value) {
  if (value) data_ = MemoryBlockRef{std::move(value)};
}
Variant::Variant(std::shared_ptr<tamrix::FolderItem> value) {
  if (value) data_ = FolderItemRef{std::move(value)};
}

Variant::Kind Variant::kind() const {
  // The order must match the alternatives of data_ one for one, because index() picks the entry; a
  // new alternative needs its kind at the same place here.
  static constexpr Kind kinds[] = {Kind::Nil,         Kind::Boolean,    Kind::Integer,
                                   Kind::Double,      Kind::String,     Kind::Color,
                                   Kind::Date,        Kind::Dictionary, Kind::Collection,
                                   Kind::MemoryBlock, Kind::FolderItem, Kind::Object};
  return kinds[data_.index()];
}

bool Variant::BooleanValue() const {
  auto p = std::get_if<bool>(&data_);
  return p ? *p : false;
}
int32_t Variant::IntegerValue() const {
  auto p = std::get_if<int32_t>(&data_);
  return p ? *p : 0;
}
double Variant::DoubleValue() const {
  if (auto p = std::get_if<double>(&data_)) return *p;
  // An Integer widens to a Double, so a variant holding the integer 3 gives 3.0; every other kind
  // gives 0.0.
  if (auto p = std::get_if<int32_t>(&data_)) return *p;
  return 0.0;
}
std::string Variant::StringValue() const {
  auto p = std::get_if<std::string>(&data_);
  return p ? *p : std::string();
}
tamrix::Color Variant::ColorValue() const {
  auto p = std::get_if<tamrix::Color>(&data_);
  return p ? *p : tamrix::Color();
}
tamrix::Date Variant::DateValue() const {
  auto p = std::get_if<tamrix::Date>(&data_);
  return p ? *p : tamrix::Date();
}
std::shared_ptr<tamrix::Dictionary> Variant::DictionaryValue() const {
  auto p = std::get_if<DictionaryRef>(&data_);
  return p ? p->object : nullptr;
}
std::shared_ptr<tamrix::Collection> Variant::CollectionValue() const {
  auto p = std::get_if<CollectionRef>(&data_);
  return p ? p->object : nullptr;
}
std::shared_ptr<tamrix::MemoryBlock> Variant::MemoryBlockValue() const {
  auto p = std::get_if<MemoryBlockRef>(&data_);
  return p ? p->object : nullptr;
}
std::shared_ptr<tamrix::FolderItem> Variant::FolderItemValue() const {
  auto p = std::get_if<FolderItemRef>(&data_);
  return p ? p->object : nullptr;
}
std::shared_ptr<void> Variant::ObjectValue() const {
  switch (kind()) {
    case Kind::Dictionary: return DictionaryValue();
    case Kind::Collection: return CollectionValue();
    case Kind::MemoryBlock: return MemoryBlockValue();
    case Kind::FolderItem: return FolderItemValue();
    // After kind() has said Object, the only alternative left is ObjectRef, so std::get finds it.
    case Kind::Object: return std::get<ObjectRef>(data_).object;
    default: return nullptr;
  }
}

const void* Variant::Identity() const { return ObjectValue().get(); }

bool Variant::KeyEquals(const Variant& other) const {
  const Kind a = kind();
  const Kind b = other.kind();
  const bool numberA = a == Kind::Integer || a == Kind::Double;
  const bool numberB = b == Kind::Integer || b == Kind::Double;
  // Numbers of either kind meet before the kind check, so Integer 2 and Double 2.0 are one key;
  // Hash also goes through DoubleValue so that they hash alike.
  if (numberA && numberB) return DoubleValue() == other.DoubleValue();
  if (a != b) return false;
  switch (a) {
    case Kind::Nil: return true;
    case Kind::Boolean: return BooleanValue() == other.BooleanValue();
    // Compared in place rather than through StringValue, which would copy both texts.
    case Kind::String: return std::get<std::string>(data_) == std::get<std::string>(other.data_);
    case Kind::Color: return ColorValue() == other.ColorValue();
    case Kind::Date: return DateValue() == other.DateValue();
    // Only object kinds reach here, and both sides are the same kind; they compare by address, so
    // two dictionaries with equal contents are different keys.
    default: return Identity() == other.Identity();
  }
}

size_t Variant::Hash() const {
  switch (kind()) {
    case Kind::Nil: return 0;
    // Neither Boolean shares Nil's hash of 0.
    case Kind::Boolean: return BooleanValue() ? 1 : 2;
    case Kind::Integer:
    case Kind::Double: {
      // Integer 5 and Double 5.0 both become 5.0 here, matching KeyEquals.
      double d = DoubleValue();
      if (d == 0.0) d = 0.0;  // -0 and 0 are one key
      return std::hash<double>()(d);
    }
    case Kind::String: return std::hash<std::string>()(std::get<std::string>(data_));
    case Kind::Color: return std::hash<uint32_t>()(ColorValue().rgb) ^ 0x9e3779b9u;
    case Kind::Date: return std::hash<int64_t>()(DateValue().seconds) ^ 0x85ebca6bu;
    // The shared_ptr that ObjectValue returns is dropped at once, but this variant still holds the
    // object, so its address stays valid.
    default: return std::hash<const void*>()(Identity());
  }
}

}  // namespace tamrix

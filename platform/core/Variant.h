#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/core/Color.h"
#include "platform/core/Date.h"

namespace tamrix {

class Dictionary;
class Collection;
class FolderItem;
struct MemoryBlock;

// A value of any kind that dictionaries and collections hold: nil, a Boolean,
// a 32-bit integer, a Double, a text, a colour, a date, or a reference to an
// object (a dictionary, a collection, a block of bytes, a file reference or
// any other object). Objects are compared by identity, never by contents.
class Variant {
 public:
  enum class Kind {
    Nil,
    Boolean,
    Integer,
    Double,
    String,
    Color,
    Date,
    Dictionary,
    Collection,
    MemoryBlock,
    FolderItem,
    Object
  };

  Variant() = default;
  Variant(std::nullptr_t) {}
  Variant(bool value) : data_(value) {}
  Variant(int32_t value) : data_(value) {}
  Variant(double value) : data_(value) {}
  Variant(std::string value) : data_(std::move(value)) {}
  Variant(const char* value) : data_(std::string(value)) {}
  Variant(tamrix::Color value) : data_(value) {}
  Variant(tamrix::Date value) : data_(value) {}
  Variant(std::shared_ptr<tamrix::Dictionary> value);
  Variant(std::shared_ptr<tamrix::Collection> value);
  Variant(std::shared_ptr<tamrix::MemoryBlock> value);
  Variant(std::shared_ptr<tamrix::FolderItem> value);

  // Any other object, held by reference and compared by identity.
  template <typename T>
  static Variant FromObject(std::shared_ptr<T> object) {
    Variant v;
    if (object) v.data_ = ObjectRef{std::static_pointer_cast<void>(std::move(object))};
    return v;
  }

  Kind kind() const;
  bool IsNil() const { return kind() == Kind::Nil; }

  // Each accessor gives the value when the variant holds that kind, else a
  // zero, empty or nil value.
  bool BooleanValue() const;
  int32_t IntegerValue() const;
  double DoubleValue() const;  // also an Integer, as a Double
  std::string StringValue() const;
  tamrix::Color ColorValue() const;
  tamrix::Date DateValue() const;
  std::shared_ptr<tamrix::Dictionary> DictionaryValue() const;
  std::shared_ptr<tamrix::Collection> CollectionValue() const;
  std::shared_ptr<tamrix::MemoryBlock> MemoryBlockValue() const;
  std::shared_ptr<tamrix::FolderItem> FolderItemValue() const;
  std::shared_ptr<void> ObjectValue() const;  // any object kind

  // The object's address for the object kinds, else nullptr.
  const void* Identity() const;

  // Key equality: same kind and equal contents (texts byte for byte,
  // integers and Doubles by number, objects by identity).
  bool KeyEquals(const Variant& other) const;
  size_t Hash() const;

 private:
  struct ObjectRef {
    std::shared_ptr<void> object;
  };
  struct DictionaryRef {
    std::shared_ptr<tamrix::Dictionary> object;
  };
  struct CollectionRef {
    std::shared_ptr<tamrix::Collection> object;
  };
  struct MemoryBlockRef {
    std::shared_ptr<tamrix::MemoryBlock> object;
  };
  struct FolderItemRef {
    std::shared_ptr<tamrix::FolderItem> object;
  };

  std::variant<std::monostate, bool, int32_t, double, std::string, tamrix::Color, tamrix::Date,
               DictionaryRef, CollectionRef, MemoryBlockRef, FolderItemRef, ObjectRef>
      data_;
};

}  // namespace tamrix

/*
 * Each Require function fetches the value through Require, which turns the dictionary's
 * KeyNotFoundException into std::invalid_argument naming the key. It then checks the Variant's
 * kind and either converts the value or calls WrongKind.
 */
#include "formats/DictionaryValues.h"

#include <stdexcept>

#include "platform/core/Dictionary.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

Variant Require(const Dictionary& d, const std::string& key) {
  // Only the missing-key exception is translated; any other exception from Value passes through
  // unchanged.
  try {
    return d.Value(key);
  } catch (const KeyNotFoundException&) {
    throw std::invalid_argument("missing key " + key);
  }
}

// Marked noreturn so that callers may end after it without a return statement.
[[noreturn]] void WrongKind(const std::string& key) {
  throw std::invalid_argument("wrong kind of value under " + key);
}

}  // namespace

Color RequireColor(const Dictionary& d, const std::string& key) {
  const Variant v = Require(d, key);
  if (v.kind() == Variant::Kind::Color) return v.ColorValue();
  if (v.kind() == Variant::Kind::Integer) return Color(static_cast<uint32_t>(v.IntegerValue()));
  WrongKind(key);
}

std::string RequireString(const Dictionary& d, const std::string& key) {
  const Variant v = Require(d, key);
  if (v.kind() != Variant::Kind::String) WrongKind(key);
  return v.StringValue();
}

double RequireNumber(const Dictionary& d, const std::string& key) {
  const Variant v = Require(d, key);
  if (v.kind() != Variant::Kind::Double && v.kind() != Variant::Kind::Integer) WrongKind(key);
  return v.DoubleValue();
}

int32_t RequireInteger(const Dictionary& d, const std::string& key) {
  const Variant v = Require(d, key);
  if (v.kind() == Variant::Kind::Integer) return v.IntegerValue();
  if (v.kind() == Variant::Kind::Double) return ToInt32(v.DoubleValue());
  WrongKind(key);
}

std::shared_ptr<Dictionary> RequireDictionary(const Dictionary& d, const std::string& key) {
  const Variant v = Require(d, key);
  // The kind is not tested here: a null pointer from DictionaryValue is what marks a value that is
  // not a dictionary.
  auto inner = v.DictionaryValue();
  if (!inner) WrongKind(key);
  return inner;
}

}  // namespace tamrix

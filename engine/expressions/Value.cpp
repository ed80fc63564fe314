/*
 * Holds one value (a number, a string or an error, marked by type and tag codes) and moves it
 * between those states, copies it and stores it in a binary stream. Each setter resets the fields
 * the new state does not use. Writing and reading follow one field order, gated by the same
 * version thresholds.
 */
#include "engine/expressions/Value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/expressions/Rules.h"
#include "platform/core/BinaryStream.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

Value::Value(double number)
    : numberval(number), scale(std::fabs(number)), type(kNumberType), tag(kInputTag) {}

Value::Value(const TypedNumber& typed) : Value(typed.number) {
  typedRest = typed.rest;
  typedText = typed.text;
}

Value::Value(const std::string& text) : stringval(text), type(kStringType), tag(kInputTag) {}

std::string Value::toString() const {
  if (type.Is(kNumberType)) return Str(numberval);
  if (type.Is(kStringType)) return stringval;
  if (type.Is(kErrorType)) return "ERROR: " + error;
  return "Unknown value of type - " + type;
}

void Value::SetErrorValue(const std::string& errorText) {
  Touch();
  type = kErrorType;
  stringval.clear();
  error = errorText;
  numberval = 0.0;
  scale = 0.0;
  tag = kOutputTag;
}

void Value::SetNumber(double number, const TextCode& role) {
  Touch();
  type = kNumberType;
  stringval.clear();
  error.clear();
  numberval = number;
  scale = std::fabs(number);
  // A computed number drops the typed rest and text, so a Trace reads it as the Double alone.
  typedRest = 0.0;
  typedText.clear();
  tag = role;
}

void Value::SetNumberValue(double number) { SetNumber(number, kOutputTag); }

void Value::SetStringValue(const std::string& text) {
  Touch();
  type = kStringType;
  stringval = text;
  error.clear();
  numberval = 0.0;
  scale = 0.0;
  tag.clear();
}

bool Value::HasValue() const { return type.Is(kNumberType) || type.Is(kStringType); }

void Value::SetValue(const Value& other) {
  Touch();
  error = other.error;
  numberval = other.numberval;
  scale = other.scale;
  typedRest = other.typedRest;
  typedText = other.typedText;
  stringval = other.stringval;
  type = other.type;
  tag = other.tag;
}

void Value::SetUndefined() {
  Touch();
  type = kUndefinedType;
  tag = kUndefinedTag;
  // Only type, tag and error change; the old number and string stay in their fields.
  error.clear();
}

// Besides the value, carries the guess and its flag; hasRange and guess2 stay as they were.
void Value::copyFrom(const Value& other) {
  SetValue(other);
  guess = other.guess;
  hasGuess = other.hasGuess;
}

std::shared_ptr<Value> Value::copy() const {
  auto duplicate = MakeShared<Value>();
  duplicate->copyFrom(*this);
  return duplicate;
}

void WriteShortText(BinaryStream& stream, const std::string& text) {
  // The length goes out as a 16-bit count, so a longer text is refused rather than stored with a
  // wrapped length.
  if (text.size() > kMaxShortText) throw StreamError("Text too long to store (over 32767 bytes)");
  stream.WriteInt16(static_cast<int16_t>(text.size()));
  stream.Write(text);
}

std::string ReadShortText(BinaryStream& stream) {
  const int16_t length = stream.ReadInt16();
  if (length < 0) throw StreamError("Invalid text length");
  return stream.Read(length);
}

void Value::writeTo(BinaryStream& stream, int32_t version) const {
  // Checked before any field is written, so a text too long throws with nothing of this value on
  // the stream.
  if (stringval.size() > kMaxShortText)
    throw StreamError("Text too long to store (over 32767 bytes)");
  stream.WritePString(error.str());
  stream.WritePString(type.str());
  // These thresholds and this field order must match readFrom's, or every later field is read out
  // of place.
  if (version > 1) {
    stream.WritePString(tag.str());
    stream.WriteDouble(guess);
    stream.WriteBoolean(hasGuess);
  }
  if (version > 6) {
    stream.WriteBoolean(hasRange);
    stream.WriteDouble(guess2);
  }
  stream.WriteDouble(numberval);
  WriteShortText(stream, stringval.str());
}

void Value::readFrom(BinaryStream& stream, int32_t version) {
  Touch();
  error = stream.ReadPString();
  type = stream.ReadPString();
  if (version > 1) {
    tag = stream.ReadPString();
    guess = stream.ReadDouble();
    hasGuess = stream.ReadBoolean();
  }
  if (version > 6) {
    hasRange = stream.ReadBoolean();
    guess2 = stream.ReadDouble();
  }
  numberval = stream.ReadDouble();
  // Scale and the typed rest are not stored, so scale is rebuilt from the number and the rest and
  // text are cleared.
  scale = std::fabs(numberval);
  typedRest = 0.0;
  typedText.clear();
  stringval = ReadShortText(stream);
}

void Value::SetNumberInput(double number) { SetNumber(number, kTagInput); }

void Value::SetTypedInput(const TypedNumber& typed) {
  SetNumberInput(typed.number);
  // Set after SetNumberInput, which clears them through SetNumber.
  typedRest = typed.rest;
  typedText = typed.text;
}

bool Value::HasErrorValue(bool numeric) const {
  if (numeric) return type.Is(kErrorType);
  return tag.Is(kInputTag) || tag.Is(kOutputTag);
}

void Value::SetGuess(double number) {
  guess = number;
  hasGuess = true;
}

void Value::SetNumberOutput(double number) { SetNumberValue(number); }

double Value::ShownNumber() const {
  return std::fabs(numberval) <= rules::Noise(scale) ? 0.0 : numberval;
}

bool Value::InRange(double number) const {
  constexpr double kRoundingUnits = 16;
  const double low = std::min(guess, guess2);
  const double high = std::max(guess, guess2);
  // The slack is 16 Double epsilons of the larger bound's magnitude: for bounds 1 and 2, about
  // 7.1e-15, so 2 + 5e-15 still counts; the bounds may come in either order.
  const double slack = kRoundingUnits * std::numeric_limits<double>::epsilon() *
                       std::max(std::fabs(low), std::fabs(high));
  return number >= low - slack && number <= high + slack;
}

void Value::SetRange(double first, double second) {
  hasRange = true;
  guess = first;
  guess2 = second;
}

}  // namespace tamrix

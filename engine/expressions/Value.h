#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/expressions/Quad.h"
#include "engine/expressions/TextCode.h"

namespace tamrix {

class BinaryStream;

namespace value_detail {
// Counts the writes made through Value's operations, so that each write
// gets a stamp later than every earlier one.
inline uint64_t writes = 0;
}  // namespace value_detail

// What a value holds (`Value::type`).
inline constexpr std::string_view kTypeNumber = "number";
inline constexpr std::string_view kTypeString = "string";
inline constexpr std::string_view kTypeError = "error";
inline constexpr std::string_view kTypeUndefined = "undefined";

// The role a value plays (`Value::tag`). The output tag carries its carriage
// return everywhere it is set and compared.
inline constexpr std::string_view kTagInput = "input";
inline constexpr std::string_view kTagOutput = "output\r";
inline constexpr std::string_view kTagConstant = "constant";
inline constexpr std::string_view kTagUndefined = "undefined";

// The error texts of a number a Double cannot hold to the digits shown.
inline constexpr char kNumberTooLarge[] = "Number too large";
inline constexpr char kNumberTooSmall[] = "Number too small";

// The same as codes.
inline const TextCode kNumberType{kTypeNumber};
inline const TextCode kStringType{kTypeString};
inline const TextCode kErrorType{kTypeError};
inline const TextCode kUndefinedType{kTypeUndefined};
inline const TextCode kInputTag{kTagInput};
inline const TextCode kOutputTag{kTagOutput};
inline const TextCode kConstantTag{kTagConstant};
inline const TextCode kUndefinedTag{kTagUndefined};

// One typed slot of the engine, shared by reference between a variable and
// every expression node that names it, so that solving works by setting
// values in place. The predicates take a mode: numeric (true) asks whether a
// number is held, structural (false) whether the role says given or computed.
class Value {
 public:
  double numberval = 0.0;
  // The size of the quantities the number was made from (see
  // rules::ComputedScale): a given number is its own; a sum the sum of its
  // terms' sizes, however much they cancel. The constraint tolerance is
  // relative to it, and a search counts a few units of rounding of it
  // (rules::Noise) as none.
  double scale = 0.0;
  TextCode stringval;
  TextCode type;
  TextCode error;
  TextCode tag;
  double guess = 0.0;
  bool hasGuess = false;
  bool hasRange = false;

 private:
  // Where a recorded pass keeps this value's number (a hint, checked before
  // use; see RecordedSlot); in what would otherwise be padding.
  mutable int32_t recordedSlot_ = -1;

 public:
  double guess2 = 0.0;
  TextCode claimedBy;
  // A number as typed (a literal or an Input, see TypedNumber): what it
  // holds beyond numberval, and its text where the two do not hold it
  // exactly. 0 and empty for every other number, which numberval holds.
  double typedRest = 0.0;
  TextCode typedText;

  Value() = default;                         // type, tag and error empty
  explicit Value(double number);             // a given number
  explicit Value(const TypedNumber& typed);  // a given number as typed
  explicit Value(const std::string& text);   // a given text
  explicit Value(const char* text) : Value(std::string(text)) {}

  std::string toString() const;
  void SetErrorValue(const std::string& errorText);
  void SetNumberValue(double number);
  void SetStringValue(const std::string& text);
  bool HasValue() const;
  void SetValue(const Value& other);
  bool HasNumberValue(bool numeric) const {
    if (numeric) return type.Is(kNumberType);
    return tag.Is(kInputTag) || tag.Is(kOutputTag) || tag.Is(kConstantTag);
  }
  void SetUndefined();
  // A guessed value that propagation has left undetermined: what Newton's
  // method solves for.
  bool IsOpenGuess() const { return hasGuess && tag.Is(kUndefinedTag); }
  void copyFrom(const Value& other);
  std::shared_ptr<Value> copy() const;
  void writeTo(BinaryStream& stream, int32_t version) const;
  void readFrom(BinaryStream& stream, int32_t version);
  void SetNumberInput(double number);
  // A given number as it was typed.
  void SetTypedInput(const TypedNumber& typed);
  bool HasErrorValue(bool numeric) const;
  void SetGuess(double number);
  void SetNumberOutput(double number);
  void SetRange(double first, double second);
  // The number as it is shown: 0 when it is no larger than the rounding
  // of the size it was made from (a sum whose terms cancel, 0.1 + 0.2 -
  // 0.3), which leaves none of its digits; otherwise the number itself.
  double ShownNumber() const;
  // Whether `number` lies in the range this value carries, between its two
  // ends in either order (an end that rounding put a few units off still
  // counts as the end).
  bool InRange(double number) const;

  // The stamp of the last write made through the operations above (type,
  // tag, number or text); later writes have larger stamps.
  uint64_t WriteStamp() const { return writeStamp_; }
  // Where a recorded pass last kept this value's number: a hint for the
  // recording (see Recording), which checks it before use.
  int32_t RecordedSlot() const { return recordedSlot_; }
  void NoteRecordedSlot(int32_t slot) const { recordedSlot_ = slot; }

 private:
  // A number in the given role: what SetNumberValue and SetNumberInput share.
  void SetNumber(double number, const TextCode& role);
  void Touch() { writeStamp_ = ++value_detail::writes; }
  uint64_t writeStamp_ = 0;
};

using ValuePtr = std::shared_ptr<Value>;

// The longest text a 16-bit length holds.
constexpr size_t kMaxShortText = 32767;
// Writes a text as a 16-bit byte count and the bytes; throws StreamError,
// writing nothing, when the text is too long for the count.
void WriteShortText(BinaryStream& stream, const std::string& text);
// Reads a 16-bit byte count and that many bytes; a negative count or one
// beyond the remaining bytes throws StreamError.
std::string ReadShortText(BinaryStream& stream);

}  // namespace tamrix

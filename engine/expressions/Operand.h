#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/expressions/Value.h"

namespace tamrix {

class Operator;

// What an operand is (`Operand::kind`).
inline constexpr std::string_view kKindIdentifier = "identifier";
inline constexpr std::string_view kKindString = "string";
inline constexpr std::string_view kKindNumber = "number";
inline constexpr std::string_view kKindOperator = "operator";
inline const TextCode kIdentifierKind{kKindIdentifier};
inline const TextCode kStringKind{kKindString};
inline const TextCode kNumberKind{kKindNumber};
inline const TextCode kOperatorKind{kKindOperator};

// A leaf or link of an expression tree: a name, a quoted text, a number or a
// reference to an inner node.
class Operand {
 public:
  // Every field has its initialiser (see Operator's constructor).
  Operand() {}

  TextCode kind;
  double numberval = 0.0;
  std::string stringval;
  std::shared_ptr<Operator> operatorval;
  ValuePtr val;  // declared for a bound value; nothing sets it
  // A number as it was typed: what it holds beyond numberval, and its text
  // where the two do not hold it exactly (see TypedNumber).
  double numberRest = 0.0;
  TextCode numberText;

 private:
  // Keeps an operand the size of a value (see below).
  [[maybe_unused]] double spare_ = 0.0;

 public:
  void SetIdentifier(const std::string& name);
  void SetString(const std::string& text);
  void SetOperator(std::shared_ptr<Operator> node);
  void SetNumeric(const std::string& text);
  void SetNumber(const TypedNumber& typed);
  std::string ToString() const;
};

// A line's operands and values are made one after the other while it is
// parsed. Being of one size, they come from one pool (MakeShared), carved in
// the order they are made, so that those of a line lie together in memory.
static_assert(sizeof(Operand) == sizeof(Value) && alignof(Operand) == alignof(Value),
              "operands and values share one pool");

using OperandPtr = std::shared_ptr<Operand>;

}  // namespace tamrix

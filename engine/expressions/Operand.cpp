/*
 * Sets an operand's kind tag together with the field that kind reads, and prints an operand for an
 * expression's text form; each setter leaves the other fields as they were.
 */
#include "engine/expressions/Operand.h"

#include "engine/expressions/Operator.h"
#include "platform/core/Text.h"

namespace tamrix {

void Operand::SetIdentifier(const std::string& name) {
  kind = kIdentifierKind;
  stringval = name;
}

void Operand::SetString(const std::string& text) {
  kind = kStringKind;
  stringval = text;
}

void Operand::SetOperator(std::shared_ptr<Operator> node) {
  kind = kOperatorKind;
  operatorval = std::move(node);
}

// ReadTyped splits the text into the number, its rest and its typed text.
void Operand::SetNumeric(const std::string& text) { SetNumber(ReadTyped(text)); }

void Operand::SetNumber(const TypedNumber& typed) {
  kind = kNumberKind;
  numberval = typed.number;
  numberRest = typed.rest;
  numberText = typed.text;
}

std::string Operand::ToString() const {
  // A number prints from numberval alone, without its rest or typed text.
  if (kind.Is(kNumberKind)) return Str(numberval);
  if (kind.Is(kStringKind)) return "\"" + stringval + "\"";
  if (kind.Is(kIdentifierKind)) return stringval;
  if (kind.Is(kOperatorKind)) return operatorval ? operatorval->ToString() : "";
  return "";
}

}  // namespace tamrix

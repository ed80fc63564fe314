/*
 * Operand holds one parsed operand as a kind tag plus a value field: each setter stores the tag
 * and fills only its matching field, leaving the others as they were. ToString renders by kind,
 * quoting strings and giving empty text for a missing operator or an unknown kind.
 */
#include "engine/Operand.h"

#include "engine/Operator.h"
#include "engine/ShortText.h"
#include "platform/core/Text.h"

namespace tamrix {

void Operand::SetIdentifier(const std::string& name) {
  SetShortText(kind, kKindIdentifier);
  stringval = name;
}

void Operand::SetString(const std::string& text) {
  SetShortText(kind, kKindString);
  stringval = text;
}

void Operand::SetOperator(std::shared_ptr<Operator> node) {
  SetShortText(kind, kKindOperator);
  operatorval = std::move(node);
}

void Operand::SetNumeric(const std::string& numberText) {
  SetShortText(kind, kKindNumber);
  numberval = Val(numberText);
}

std::string Operand::ToString() const {
  if (TextEquals(kind, kKindNumber)) return Str(numberval);
  if (TextEquals(kind, kKindString)) return "\"" + stringval + "\"";
  if (TextEquals(kind, kKindIdentifier)) return stringval;
  if (TextEquals(kind, kKindOperator)) return operatorval ? operatorval->ToString() : "";
  return "";
}

}  // namespace tamrix

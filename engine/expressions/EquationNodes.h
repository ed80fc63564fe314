#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expressions/Operator.h"
#include "engine/expressions/VariableSet.h"

namespace tamrix {

// What a parse of an equation set makes: the source text, one flat list of
// operator nodes tagged with their line numbers, the variables they name
// (one shared Value per name) and one text per line (the parse's error, or
// what the last solve found on the line).
struct EquationNodes {
  std::string source;
  int32_t nequations = 0;
  std::vector<int32_t> eqlineno;
  std::vector<std::string> eqerrors;
  VariableSetPtr variables;
  int32_t noperations = 0;
  std::vector<OperatorPtr> operations;
  std::vector<int32_t> oplineno;
  // Each line's parse error, up to the last line that has one; a reset of
  // the triggers puts them back into eqerrors.
  std::vector<std::string> parseErrors;
};

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Operand.h"
#include "engine/Operator.h"
#include "engine/Value.h"
#include "engine/VariableSet.h"

namespace tamrix {

// The parsed equations of one document: the source text, one flat list of
// operator nodes tagged with their line numbers, the variables they name (one
// shared Value per name), one error text per line and the solver settings.
class EquationSet {
 public:
  int32_t nequations = 0;
  std::vector<int32_t> eqlineno;
  std::string source;
  VariableSetPtr variables;
  int32_t noperations = 0;
  std::vector<OperatorPtr> operations;
  std::vector<int32_t> oplineno;
  std::vector<std::string> eqerrors;
  bool overDetermined = false;
  int32_t maxIterations = 0;
  double derivativeFraction = 0.0;
  double IterationTolerance = 0.0;
  double constraintTolerance = 0.0;
  int32_t maxToRemove = 0;
  int32_t integrationSteps = 0;
  std::string trace;
  bool hasBeenCancelled = false;

  virtual ~EquationSet() = default;

  // Replaces the equations by those of `text` (lines separated by carriage
  // returns) and returns "" or the error summary ("1 error detected",
  // "N errors detected"). Keeps the settings and the flags.
  std::string Parse(const std::string& text);
  void SetDefaults();
  void copyFrom(const EquationSet& other);
  std::shared_ptr<EquationSet> copy() const;

 protected:
  ValuePtr TraverseEquation(const OperandPtr& operand, int32_t lineNumber,
                            const VariableSetPtr& variableSet, const VariableSetPtr& scope);
};

using EquationSetPtr = std::shared_ptr<EquationSet>;

}  // namespace tamrix

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/expressions/Operand.h"

namespace tamrix {

class VariableSet;

// Operator-precedence parser for one equation line: two stacks (pending
// operator entries, finished operands), a tokenizer with three kinds of token
// and a two-state flag (operand expected or operator expected).
class Parser {
 public:
  // Error text of a line that needs more pending entries than the stacks
  // hold, or whose tree would be deeper than kMaxTreeDepth.
  static constexpr const char* kNestedTooDeeply = "Expression is nested too deeply";
  // Error texts of a line with a bracket left open at its end, and of a
  // closing bracket that no bracket opened.
  static constexpr const char* kMissingRightParenthesis = "Missing right parenthesis";
  static constexpr const char* kUnmatchedRightParenthesis = "Unmatched right parenthesis";
  // Deepest tree a line may build. Long chains such as a + b + c + ... nest
  // one level per operator; beyond this the walks over the tree would use too
  // much of the call stack.
  static constexpr int32_t kMaxTreeDepth = 2000;

  std::string OperatorList;
  std::string StringQuoteChar;
  std::string unaryOperators;
  std::string binaryOperators;
  std::string OperatorWeights;
  std::string identifierOperators;
  bool ParsePrefersLeft = false;

  // Parses one line. Gives the root operand, or nullptr with `errorText` set,
  // or nullptr with `errorText` empty for a blank or comment line.
  OperandPtr Parse(const std::string& text, std::string& errorText);
  void Initialize();
  OperandPtr ParsePossibleAssignment(const std::string& text, std::string& errorText);
  // Parse, on a view of the line (the equation set parses its source in
  // place, without copying each line out).
  OperandPtr ParseLine(std::string_view text, std::string& errorText);
  // The set whose index the names of the lines parsed next are looked up
  // in, as they are read (none by default).
  void LookUpNamesIn(std::shared_ptr<const VariableSet> names) { names_ = std::move(names); }

 protected:
  static constexpr int32_t kOperandSlots = 65;
  static constexpr int32_t kOperatorSlots = 33;

  // Positions are 0-based offsets into the text.
  bool SkipWhite(const std::string& text, int32_t& position) const;
  bool GetToken(const std::string& text, int32_t& position, std::string& token,
                std::string& kind) const;
  bool IsOperator(char c) const;
  bool IsWhite(char c) const;
  void PushOperator(const std::string& entry);
  void PushStringOperand(const std::string& text);
  void PushNumericOperand(const std::string& numberText);
  void PushIdentifierOperand(const std::string& name);
  bool IsNumber(const std::string& token) const;
  bool TopOfStackIs(const char* entry) const {
    return operatorstackdepth > 0 &&
           std::string_view(operatorStack[operatorstackdepth - 1]) == entry;
  }
  void PopOperator();
  int32_t StackWeight(const std::string& entry) const;
  void PushOperand(OperandPtr operand);
  OperandPtr PopOperand();
  bool PopFunction();
  void PopUnaryFunction();
  bool IsIdentifierOperator(const std::string& name, const std::string& kindLetter,
                            std::string& op) const;

  std::array<OperandPtr, kOperandSlots> operandstack;
  int32_t operandstackdepth = 0;
  std::array<std::string, kOperatorSlots> operatorStack;
  int32_t operatorstackdepth = 0;

 private:
  // Pushes an operand whose subtree is `depth` levels deep.
  void PushOperandAtDepth(OperandPtr operand, int32_t depth);

  // The parse works on views of the line: the token kinds as a number, and
  // the tokens, entries and leaves without copies in between. GetToken,
  // PushOperator, the Push...Operand and StackWeight operations are these
  // with texts.
  enum class TokenKind : uint8_t { kNone, kOperator, kGeneral, kString };
  // GetToken with the token as a view of `text`, or of `scratch` for a
  // quoted text; needs the tables that CacheTables keeps.
  TokenKind NextToken(std::string_view text, int32_t& position, std::string_view& token,
                      std::string& scratch) const;
  // ParseLine's steps (defined, inline, beside it): a token read where an
  // operand is expected, and
  // where an operator is (false with the error in `message`); the line's
  // end; the stacks abandoned with `message` as the error (nullptr).
  inline bool ReadOperand(TokenKind kind, std::string_view token, std::string& op,
                          bool& operandExpected, std::string& message);
  inline bool ReadOperator(TokenKind kind, std::string_view token, std::string& op,
                           bool& operandExpected, std::string& message);
  inline OperandPtr FinishLine(std::string& errorText);
  inline OperandPtr Abandon(const std::string& message, std::string& errorText);
  // Whether `first` binds less tightly than `second` (ties as the parse
  // prefers); the entry on top of the operator stack ("" for none).
  inline bool WeightLess(std::string_view first, std::string_view second) const;
  inline std::string_view TopEntry() const;
  void PushEntry(std::string_view entry);
  // A leaf operand (a name or a quoted text) from its text, or a number.
  enum class Leaf : uint8_t { kIdentifier, kString };
  void PushLeaf(Leaf leaf, std::string_view text);
  void PushNumber(const TypedNumber& number);
  int32_t WeightOf(std::string_view entry) const;
  static bool IsNumberText(std::string_view token);
  // The set that the names of the lines parsed are looked up in next, if
  // any: a name's entry in its index is fetched as the name is read.
  std::shared_ptr<const VariableSet> names_;
  // Operand stack slots filled since the stack was last cleared.
  int32_t operandsUsed_ = 0;

  // StackWeight reads the weight table text on every comparison; the weights
  // of one-character entries and of "u" entries are cached per table text.
  int32_t WeightFromTable(const std::string& entry) const;
  mutable std::string cachedWeights_;
  mutable bool weightsCached_ = false;
  mutable std::array<int32_t, 256> binaryWeights_{};
  mutable std::array<int32_t, 256> prefixWeights_{};
  // Which characters are tokens by themselves, cached per OperatorList text.
  mutable std::string cachedOperators_;
  mutable bool operatorsCached_ = false;
  mutable std::array<bool, 256> operatorChars_{};
  // Brings both caches up to date with the public texts.
  void CacheTables() const;
  // True while Parse runs, with the caches current: the lookups then skip
  // comparing the texts again.
  bool inParse_ = false;

  // Tree depth of each operand on the stack, kept beside operandstack.
  std::array<int32_t, kOperandSlots> operanddepth_{};
  // Set when a push found its stack full, a tree grew too deep, or a
  // reduction found too few operands; the parse then stops with an error.
  std::string failure_;
};

}  // namespace tamrix

/*
 * Parses one equation line into an operand tree by operator precedence. ParseLine refreshes the
 * cached character and weight tables, then loops: NextToken reads a token, and the operandExpected
 * flag sends it either to ReadOperand (leaves, prefix entries, opening brackets) or to
 * ReadOperator (reductions by weight, commas, closing brackets). FinishLine reduces whatever
 * remains at the end. Each reduction pops operands into an Operator node and pushes a link operand
 * that records the subtree's depth. Every error goes through Abandon, which empties the stacks so
 * no partial tree is left in them.
 */
#include "engine/parsing/Parser.h"

#include <algorithm>

#include "engine/expressions/Operator.h"
#include "engine/expressions/ShortText.h"
#include "engine/expressions/VariableSet.h"
#include "platform/core/Hooks.h"
#include "platform/core/Pool.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// The length of the mantissa at the start of a token: digits and points.
size_t MantissaLength(std::string_view token) {
  // For example, "2.5E+3" gives 3 and "e5" gives 0.
  size_t i = 0;
  while (i < token.size() && (IsDigitChar(token[i]) || token[i] == '.')) ++i;
  return i;
}

constexpr std::string_view kTokenOperator = "operator";
constexpr std::string_view kTokenString = "string";
constexpr std::string_view kTokenGeneral = "general";
}  // namespace

void Parser::Initialize() {
  binaryOperators = "+-*/^";
  unaryOperators = "+-";
  identifierOperators.clear();
  // Every character in this list becomes a token by itself when the tokenizer meets it.
  OperatorList = binaryOperators + unaryOperators + ",()[]{}" + "=" + identifierOperators;
  // Each entry is "(", a kind letter, the operator, "=" and its weight; a higher weight binds
  // tighter. For example, "-a^b" reads as -(a^b) because '^' (9) outranks unary '-' (8), while
  // "-a*b" reads as (-a)*b.
  OperatorWeights = "(b==1)(b+=2)(b-=2)(b*=4)(b/=4)(u-=8)(u+=8)(b^=9)";
  ParsePrefersLeft = true;
  StringQuoteChar = "\"";
}

bool Parser::IsWhite(char c) const { return c == ' ' || c == '\t' || c == '\r'; }

bool Parser::IsOperator(char c) const { return OperatorList.find(c) != std::string::npos; }

void Parser::CacheTables() const {
  // Compared by text, so an edit to OperatorList after an earlier parse is picked up here.
  if (!operatorsCached_ || cachedOperators_ != OperatorList) {
    operatorChars_.fill(false);
    for (char c : OperatorList) operatorChars_[static_cast<unsigned char>(c)] = true;
    cachedOperators_ = OperatorList;
    operatorsCached_ = true;
  }
  if (!weightsCached_ || cachedWeights_ != OperatorWeights) {
    // Every parse makes a new parser, nearly always with the same table:
    // the weights worked out last on this thread are kept for the next one.
    struct Weights {
      std::string text;
      bool valid = false;
      std::array<int32_t, 256> binary{};
      std::array<int32_t, 256> prefix{};
    };
    // Being thread_local, each thread keeps its own copy and never writes another thread's.
    static thread_local Weights last;
    if (!last.valid || last.text != OperatorWeights) {
      for (int c = 0; c < 256; ++c) {
        // All 256 characters are looked up; a character the table does not list gets -1.
        last.binary[c] = WeightFromTable(std::string(1, static_cast<char>(c)));
        last.prefix[c] = WeightFromTable(std::string("u") + static_cast<char>(c));
      }
      last.text = OperatorWeights;
      last.valid = true;
    }
    binaryWeights_ = last.binary;
    prefixWeights_ = last.prefix;
    cachedWeights_ = OperatorWeights;
    weightsCached_ = true;
  }
}

bool Parser::SkipWhite(const std::string& text, int32_t& position) const {
  const int32_t length = static_cast<int32_t>(text.size());
  while (position < length && IsWhite(text[position])) {
    BackgroundTasks();
    ++position;
  }
  // Tells the caller whether any character is left after the whitespace.
  return position < length;
}

inline Parser::TokenKind Parser::NextToken(std::string_view text, int32_t& position,
                                           std::string_view& token, std::string& scratch) const {
  // IsWhite and IsOperator, with the operator characters from the table
  // that CacheTables keeps.
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  auto isOperator = [this](char c) { return operatorChars_[static_cast<unsigned char>(c)]; };
  token = {};
  const int32_t length = static_cast<int32_t>(text.size());
  const char* bytes = text.data();
  int32_t at = position;
  while (at < length && white(bytes[at])) {
    BackgroundTasks();
    ++at;
  }
  if (at >= length) return TokenKind::kNone;
  // Only the first character of StringQuoteChar acts as the quote.
  const char quote = StringQuoteChar.empty() ? '\0' : StringQuoteChar[0];
  const char c = bytes[at];
  TokenKind kind;
  if (isOperator(c)) {
    token = std::string_view(bytes + at, 1);
    kind = TokenKind::kOperator;
    ++at;
  } else if (StringQuoteChar.empty() || c != quote) {
    kind = TokenKind::kGeneral;
    const int32_t start = at;
    ++at;
    // A general token runs until whitespace or an operator character.
    while (at < length && !white(bytes[at]) && !isOperator(bytes[at])) {
      BackgroundTasks();
      ++at;
    }
    // A number whose exponent has a sign ("1e-5", "2.5E+3"): the sign is an
    // operator character, yet it belongs to the number when the run so far
    // is a mantissa and "e", and digits alone follow the sign.
    if (at + 1 < length && (bytes[at] == '-' || bytes[at] == '+') && IsDigitChar(bytes[at + 1])) {
      const std::string_view run(bytes + start, static_cast<size_t>(at - start));
      const size_t mantissa = MantissaLength(run);
      // Trace "1e-5": the run is "1e", its mantissa is 1 and the run ends in 'e', so the scan
      // takes "5" and the token becomes "1e-5". For "xe-5" the mantissa is 0 and the '-' stays an
      // operator.
      if (mantissa + 1 == run.size() && (run.back() == 'e' || run.back() == 'E') &&
          IsNumberText(run.substr(0, mantissa)) &&
          std::any_of(run.begin(), run.begin() + mantissa, IsDigitChar)) {
        int32_t end = at + 1;
        while (end < length && IsDigitChar(bytes[end])) ++end;
        // If the digits run into a letter, as in "1e-5x", the sign is not absorbed and the token
        // stays "1e".
        if (end == length || white(bytes[end]) || isOperator(bytes[end])) at = end;
      }
    }
    token = std::string_view(bytes + start, static_cast<size_t>(at - start));
  } else {
    kind = TokenKind::kString;
    scratch.clear();
    ++at;
    while (at < length) {
      BackgroundTasks();
      if (bytes[at] == quote) {
        // A doubled quote stands for one quote character, so "a""b" yields a"b. A quote that is
        // never closed ends the string at the end of the line.
        if (at + 1 < length && bytes[at + 1] == quote) {
          scratch.push_back(quote);
          at += 2;
          continue;
        }
        ++at;
        break;
      }
      scratch.push_back(bytes[at]);
      ++at;
    }
    // The token views `scratch`, so it is valid only while `scratch` is unchanged.
    token = scratch;
  }
  position = at;
  return kind;
}

bool Parser::GetToken(const std::string& text, int32_t& position, std::string& token,
                      std::string& kind) const {
  // NextToken reads operatorChars_, so the tables must be current before it runs.
  CacheTables();
  std::string_view view;
  std::string scratch;
  const TokenKind found = NextToken(text, position, view, scratch);
  // For kNone the view is empty, so the token becomes empty.
  token.assign(view);
  switch (found) {
    case TokenKind::kNone: return false;
    case TokenKind::kOperator: SetShortText(kind, kTokenOperator); break;
    case TokenKind::kGeneral: SetShortText(kind, kTokenGeneral); break;
    case TokenKind::kString: SetShortText(kind, kTokenString); break;
  }
  return true;
}

bool Parser::IsNumber(const std::string& token) const { return IsNumberText(token); }

bool Parser::IsNumberText(std::string_view token) {
  // Digits and points, then optionally an exponent: "e" or "E", a sign and
  // digits (the forms the Output column shows, such as 1e-05 and 2.5E+3).
  const size_t mantissa = MantissaLength(token);
  if (mantissa == token.size()) return true;
  // Trace "2.5E+3": the mantissa is 3 characters and is followed by 'E', it holds digits, the '+'
  // is skipped and "3" is all digits, so the result is true. "1e" and "1e+" fail at the
  // empty-exponent check.
  if (mantissa == 0 || (token[mantissa] != 'e' && token[mantissa] != 'E')) return false;
  if (std::none_of(token.begin(), token.begin() + mantissa, IsDigitChar)) return false;
  size_t i = mantissa + 1;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  if (i == token.size()) return false;
  return std::all_of(token.begin() + i, token.end(), IsDigitChar);
}

void Parser::PushOperator(const std::string& entry) { PushEntry(entry); }

void Parser::PushEntry(std::string_view entry) {
  // When the stack is full the entry is dropped and failure_ is set; ParseLine checks failure_
  // after every token.
  if (operatorstackdepth >= kOperatorSlots) {
    failure_ = kNestedTooDeeply;
    return;
  }
  std::string& slot = operatorStack[operatorstackdepth];
  if (entry.size() == 1) {
    slot = std::string(1, entry[0]);
  } else {
    slot.assign(entry);
  }
  ++operatorstackdepth;
}

void Parser::PushOperandAtDepth(OperandPtr operand, int32_t depth) {
  // Both the slot count and the depth limit are enforced here, so every push path is covered.
  if (operandstackdepth >= kOperandSlots || depth > kMaxTreeDepth) {
    failure_ = kNestedTooDeeply;
    return;
  }
  operandstack[operandstackdepth] = std::move(operand);
  operanddepth_[operandstackdepth] = depth;
  ++operandstackdepth;
  // This high-water mark lets Abandon clear only the slots that were used.
  if (operandstackdepth > operandsUsed_) operandsUsed_ = operandstackdepth;
}

void Parser::PushOperand(OperandPtr operand) { PushOperandAtDepth(std::move(operand), 0); }

void Parser::PushStringOperand(const std::string& text) { PushLeaf(Leaf::kString, text); }

void Parser::PushNumericOperand(const std::string& numberText) {
  PushNumber(ReadTyped(numberText));
}

void Parser::PushIdentifierOperand(const std::string& name) { PushLeaf(Leaf::kIdentifier, name); }

void Parser::PushNumber(const TypedNumber& number) {
  // As Operand's SetNumeric.
  auto operand = MakeShared<Operand>();
  operand->SetNumber(number);
  PushOperandAtDepth(std::move(operand), 0);
}

void Parser::PushLeaf(Leaf leaf, std::string_view text) {
  // As Operand's SetIdentifier and SetString, from a view of the line.
  auto operand = MakeShared<Operand>();
  switch (leaf) {
    case Leaf::kIdentifier:
      if (names_) names_->PrefetchName(text);
      operand->kind = kIdentifierKind;
      operand->stringval = std::string(text);
      break;
    case Leaf::kString:
      operand->kind = kStringKind;
      operand->stringval = std::string(text);
      break;
  }
  PushOperandAtDepth(std::move(operand), 0);
}

OperandPtr Parser::PopOperand() {
  if (operandstackdepth <= 0) return nullptr;
  --operandstackdepth;
  // Moving out leaves the slot null, so the stack keeps no second reference to the tree.
  return std::move(operandstack[operandstackdepth]);
}

void Parser::PopOperator() {
  if (operatorstackdepth <= 0) return;
  std::string& entry = operatorStack[operatorstackdepth - 1];
  // Entries starting with 'u' ("u-", "u+", "u(") are prefix entries and take one operand; every
  // other entry takes two.
  const int32_t arity = (!entry.empty() && entry[0] == 'u') ? 1 : 2;
  // On this failure the entry stays on the stack; the parse then stops through failure_.
  if (operandstackdepth < arity) {
    // The state machine keeps the stacks in step; this only guards it.
    failure_ = "Missing operand";
    return;
  }
  --operatorstackdepth;
  auto node = MakeShared<Operator>();
  // The slot is above the stack from here on: its text moves into the node.
  node->operator_ = std::move(entry);
  node->noperands = arity;
  int32_t depth = 0;
  // Operands are popped right to left, so operands[0] is the left operand. The new link is one
  // level deeper than its deepest child.
  for (int32_t i = arity - 1; i >= 0; --i) {
    depth = std::max(depth, operanddepth_[operandstackdepth - 1]);
    node->operands[i] = PopOperand();
  }
  auto link = MakeShared<Operand>();
  link->SetOperator(std::move(node));
  PushOperandAtDepth(std::move(link), depth + 1);
}

bool Parser::PopFunction() {
  int32_t at = operatorstackdepth - 1;
  while (at >= 0 && !TextEquals(operatorStack[at], "(")) {
    BackgroundTasks();
    --at;
  }
  if (at < 0) return false;
  // Between the "(" and the top of the stack there are only commas, because each comma reduced
  // down to the previous "(" or ",". For "f(a,b)" the stack holds "(" and ",", so n is 3: f, a and
  // b.
  const int32_t n = 2 + (operatorstackdepth - 1 - at);
  if (operandstackdepth < n) return false;
  auto node = MakeShared<Operator>();
  node->operator_ = "(";
  node->noperands = n;
  // Sized one slot larger than n; that extra slot stays null.
  node->operands.assign(static_cast<size_t>(n) + 1, nullptr);
  int32_t depth = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    BackgroundTasks();
    depth = std::max(depth, operanddepth_[operandstackdepth - 1]);
    node->operands[i] = PopOperand();
  }
  // Drops the "(" and all of its commas in a single step.
  operatorstackdepth = at;
  auto link = MakeShared<Operand>();
  link->SetOperator(std::move(node));
  PushOperandAtDepth(std::move(link), depth + 1);
  return true;
}

// Handles an empty argument list such as "f()": the function-name operand becomes the only operand
// of a "(" node, and the "(" entry is popped.
void Parser::PopUnaryFunction() {
  if (operandstackdepth <= 0 || operatorstackdepth <= 0) return;
  auto node = MakeShared<Operator>();
  node->operator_ = "(";
  node->noperands = 1;
  const int32_t depth = operanddepth_[operandstackdepth - 1];
  node->operands[0] = PopOperand();
  --operatorstackdepth;
  auto link = MakeShared<Operand>();
  link->SetOperator(std::move(node));
  PushOperandAtDepth(std::move(link), depth + 1);
}

int32_t Parser::StackWeight(const std::string& entry) const {
  // Outside a parse the caches may not match the public texts, so they are refreshed first.
  if (!inParse_) CacheTables();
  return WeightOf(entry);
}

int32_t Parser::WeightOf(std::string_view entry) const {
  // One-character entries and "u" entries come from the cached arrays; "u(" gets
  // prefixWeights_['('].
  if (entry.size() == 1 || (entry.size() == 2 && entry[0] == 'u')) {
    const auto c = static_cast<unsigned char>(entry.back());
    return entry.size() == 1 ? binaryWeights_[c] : prefixWeights_[c];
  }
  return WeightFromTable(std::string(entry));
}

int32_t Parser::WeightFromTable(const std::string& entry) const {
  // "+" becomes the key "(b+=" and "u-" becomes "(u-="; both keys are 4 characters long, so the
  // weight starts right after them.
  const std::string key = entry.size() == 1 ? "(b" + entry + "=" : "(" + entry + "=";
  const size_t at = OperatorWeights.find(key);
  // Entries absent from the table, such as "(" and ",", weigh -1, which is below every listed
  // weight. That stops reductions at them.
  if (at == std::string::npos) return -1;
  const size_t first = at + 4;
  if (first >= OperatorWeights.size()) return -1;
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // At most two digits are read, so "(b^=9)" gives 9 and a weight written "12" would give 12.
  const size_t width =
      (first + 1 < OperatorWeights.size() && isDigit(OperatorWeights[first + 1])) ? 2 : 1;
  return static_cast<int32_t>(Val(OperatorWeights.substr(first, width)));
}

bool Parser::IsIdentifierOperator(const std::string& name, const std::string& kindLetter,
                                  std::string& op) const {
  // No table (the usual case): no name is an operator.
  if (identifierOperators.empty()) return false;
  const std::string key = "(" + name + "=" + kindLetter;
  const size_t at = identifierOperators.find(key);
  if (at == std::string::npos || at + key.size() >= identifierOperators.size()) return false;
  const char c = identifierOperators[at + key.size()];
  // The character after the key is the operator it maps to. For example, an entry "(mod=b/" makes
  // the name mod act as the binary "/".
  op = TextEquals(kindLetter, "u") ? std::string("u") + c : std::string(1, c);
  return true;
}

OperandPtr Parser::Parse(const std::string& text, std::string& errorText) {
  return ParseLine(text, errorText);
}

[[gnu::always_inline]] inline OperandPtr Parser::Abandon(const std::string& message,
                                                         std::string& errorText) {
  // Whatever is left on the stacks is abandoned; drop it so that no tree
  // outlives the call through the stack slots. Slots above the highest one
  // filled since the last clearing are empty already.
  errorText = message;
  std::fill(operandstack.begin(), operandstack.begin() + operandsUsed_, nullptr);
  operandsUsed_ = 0;
  operandstackdepth = 0;
  operatorstackdepth = 0;
  return nullptr;
}

[[gnu::always_inline]] inline bool Parser::ReadOperand(TokenKind kind, std::string_view token,
                                                       std::string& op, bool& operandExpected,
                                                       std::string& message) {
  if (kind == TokenKind::kNone) {
    message = "Missing operand";
    return false;
  }
  if (kind == TokenKind::kGeneral) {
    if (IsNumberText(token)) {
      // A literal a Double cannot hold to the digits shown is refused.
      switch (FitOfNumber(token)) {
        case NumberFit::kHeld: break;
        case NumberFit::kTooSmall: message = kNumberTooSmall; return false;
        case NumberFit::kTooLarge: message = kNumberTooLarge; return false;
      }
      PushNumber(ReadTyped(token));
      operandExpected = false;
    } else if (!identifierOperators.empty() && IsIdentifierOperator(std::string(token), "u", op)) {
      PushEntry(op);
    } else {
      PushLeaf(Leaf::kIdentifier, token);
      operandExpected = false;
    }
  } else if (kind == TokenKind::kString) {
    PushLeaf(Leaf::kString, token);
    operandExpected = false;
  } else if (token == ")") {
    // In operand position, ")" is valid only right after a call's "(", which makes an empty
    // argument list.
    if (!TopOfStackIs("(")) {
      message = "Right parenthesis is not a unary operator";
      return false;
    }
    PopUnaryFunction();
    operandExpected = false;
  } else if (!token.empty() && unaryOperators.find(token) != std::string::npos) {
    PushEntry("u" + std::string(token));
  } else if (token == "(") {
    // A "(" in operand position is grouping; at its ")" it is reduced as a one-operand "u(" node.
    PushEntry("u(");
  } else {
    message = std::string(token) + " is not a unary operator";
    return false;
  }
  return true;
}

[[gnu::always_inline]] inline OperandPtr Parser::FinishLine(std::string& errorText) {
  // A bracket still open at the end is a mistake, not a bracket to close
  // silently.
  for (int32_t i = 0; i < operatorstackdepth; ++i) {
    const std::string& entry = operatorStack[i];
    if (entry == "(" || entry == "u(") return Abandon(kMissingRightParenthesis, errorText);
  }
  // This reduces until one operand is left. If operands remain after the operators have run out,
  // there was a gap with no operator, which is reported as a missing operand.
  while (failure_.empty() && (operandstackdepth > 1 || operatorstackdepth > 0)) {
    BackgroundTasks();
    if (operatorstackdepth == 0) {
      failure_ = "Missing operand";
      break;
    }
    PopOperator();
  }
  if (!failure_.empty()) return Abandon(failure_, errorText);
  // Exactly one operand is left here, the tree's root.
  OperandPtr root = std::move(operandstack[0]);
  // With an empty message errorText stays empty, and the stacks are left cleared for the next
  // line.
  Abandon("", errorText);
  return root;
}

[[gnu::always_inline]] inline bool Parser::WeightLess(std::string_view first,
                                                      std::string_view second) const {
  const int32_t a = WeightOf(first);
  const int32_t b = WeightOf(second);
  // When ParsePrefersLeft is set, an equal weight does not reduce the top entry; otherwise it
  // does. For example, at "+" in "a*b+c", 2 < 4 reduces a*b first.
  return ParsePrefersLeft ? a < b : a <= b;
}

[[gnu::always_inline]] inline std::string_view Parser::TopEntry() const {
  return operatorstackdepth > 0 ? std::string_view(operatorStack[operatorstackdepth - 1])
                                : std::string_view();
}

[[gnu::always_inline]] inline bool Parser::ReadOperator(TokenKind kind, std::string_view token,
                                                        std::string& op, bool& operandExpected,
                                                        std::string& message) {
  if (kind == TokenKind::kGeneral || kind == TokenKind::kString) {
    if (identifierOperators.empty() || !IsIdentifierOperator(std::string(token), "b", op)) {
      message = "Expected an operator instead of " + std::string(token);
      return false;
    }
    token = op;
  }
  if (token == ")") {
    // ")" reduces everything down to the nearest "(", "u(" or ",".
    while (failure_.empty() && operatorstackdepth > 0 && !TopOfStackIs("u(") &&
           !TopOfStackIs("(") && !TopOfStackIs(",")) {
      BackgroundTasks();
      PopOperator();
    }
    if (failure_.empty()) {
      // "u(" closes a grouping; otherwise the bracket must close a call. PopFunction fails only
      // when no "(" is stacked at all.
      if (TopOfStackIs("u(")) {
        PopOperator();
      } else if (!PopFunction()) {
        message = kUnmatchedRightParenthesis;
        return false;
      }
    }
  } else if (token == ",") {
    // A comma is valid only inside a call's brackets. In "(a,b)" the loop reduces the "u(" too,
    // the stack empties, and the result is "Misplaced comma".
    while (failure_.empty() && operatorstackdepth > 0 && !TopOfStackIs("(") && !TopOfStackIs(",")) {
      BackgroundTasks();
      PopOperator();
    }
    if (failure_.empty()) {
      if (operatorstackdepth == 0) {
        message = "Misplaced comma";
        return false;
      }
      PushEntry(",");
      operandExpected = true;
    }
  } else if (token == "(") {
    // A "(" after an operand opens a call, as in "f(", and the function operand stays stacked as
    // operand 0.
    PushEntry("(");
    operandExpected = true;
  } else {
    while (failure_.empty() && operatorstackdepth > 0 && !TopOfStackIs("(") &&
           WeightLess(token, TopEntry())) {
      BackgroundTasks();
      PopOperator();
    }
    PushEntry(token);
    operandExpected = true;
  }
  return true;
}

OperandPtr Parser::ParseLine(std::string_view text, std::string& errorText) {
  // The tables are read from the public texts once per line; nothing changes
  // them while a line is parsed.
  CacheTables();
  struct ParseScope {
    bool& flag;
    explicit ParseScope(bool& f) : flag(f) { flag = true; }
    ~ParseScope() { flag = false; }
  } scope(inParse_);
  errorText.clear();
  failure_.clear();
  int32_t position = 0;
  operandstackdepth = 0;
  operatorstackdepth = 0;
  bool operandExpected = true;

  // SkipWhite.
  const int32_t length = static_cast<int32_t>(text.size());
  while (position < length && IsWhite(text[position])) {
    BackgroundTasks();
    ++position;
  }
  if (position >= length) return nullptr;
  // A line whose first non-blank character is an apostrophe is a comment: it returns nullptr with
  // errorText empty.
  if (text[position] == '\'') return nullptr;

  std::string_view token;
  std::string scratch;
  std::string op;
  std::string message;
  while (true) {
    BackgroundTasks();
    const TokenKind kind = NextToken(text, position, token, scratch);
    if (operandExpected) {
      if (!ReadOperand(kind, token, op, operandExpected, message)) {
        return Abandon(message, errorText);
      }
    } else if (kind == TokenKind::kNone) {
      return FinishLine(errorText);
    } else if (!ReadOperator(kind, token, op, operandExpected, message)) {
      return Abandon(message, errorText);
    }
    // Push and reduction failures are recorded in failure_ rather than returned, so they are
    // caught here after each token.
    if (!failure_.empty()) return Abandon(failure_, errorText);
  }
}

OperandPtr Parser::ParsePossibleAssignment(const std::string& text, std::string& errorText) {
  OperandPtr root = Parse(text, errorText);
  // Only the root is checked. In "x = 2" the "=" node becomes an "a" node, while "x+1 = 2" is
  // refused because its left side is not a name.
  if (root && root->kind.Is(kOperatorKind) && root->operatorval &&
      TextEquals(root->operatorval->operator_, "=")) {
    const OperandPtr& left = root->operatorval->operands[0];
    if (!left || !left->kind.Is(kIdentifierKind)) {
      errorText = "Left hand side of assignment is not a variable name";
      return nullptr;
    }
    root->operatorval->operator_ = "a";
  }
  return root;
}

}  // namespace tamrix

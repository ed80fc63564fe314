#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

namespace tamrix {

// The texts the engine uses over and over: the types and tags of values,
// the kinds of operands, the operator texts, the rules' error texts and
// messages, the solvers' labels.
namespace text_code_detail {
inline const std::string kKnown[] = {
    "",
    // Types of values, then tags ("undefined" is both).
    "number",
    "string",
    "error",
    "undefined",
    "input",
    "output\r",
    "constant",
    // Kinds of operands ("number" and "string" above).
    "identifier",
    "operator",
    // Operator texts.
    "=",
    "+",
    "-",
    "*",
    "/",
    "^",
    "u-",
    "u+",
    "u(",
    "(",
    ",",
    "a",
    // Error texts and messages of the rules and the driver.
    "Division by zero",
    "Log or exponentiation error",
    "Log of zero",
    "Attempt to take the logarithm of zero",
    "Square root of a negative number",
    "Error with arctangent",
    "No real solution",
    "Number too large",
    "Overdetermined",
    // The Newton solver's label.
    "inner solver",
};
}  // namespace text_code_detail

// A short text of the engine held as a code: a pointer to one of the known
// texts above (set, copied and compared without touching the characters),
// or to a text of its own for any other (read from a record, an error text
// with a number in it, a text a caller sets). Reads as the text wherever a
// text is read: compared with texts, joined to them, converted to one.
class TextCode {
 public:
  TextCode() = default;
  TextCode(std::string_view text) { Assign(text); }  // NOLINT: a text reads as one
  TextCode(const std::string& text) : TextCode(std::string_view(text)) {}
  TextCode(const char* text) : TextCode(std::string_view(text)) {}
  TextCode(const TextCode& other)
      : text_(other.Own() ? new std::string(*other.text_) : other.text_) {}
  TextCode(TextCode&& other) noexcept : text_(other.text_) { other.text_ = Empty(); }
  TextCode& operator=(const TextCode& other) {
    if (this != &other) {
      if (other.Own()) Assign(std::string_view(*other.text_));
      else Point(other.text_);
    }
    return *this;
  }
  TextCode& operator=(TextCode&& other) noexcept {
    if (this != &other) {
      Release();
      text_ = other.text_;
      other.text_ = Empty();
    }
    return *this;
  }
  TextCode& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  TextCode& operator=(const std::string& text) { return *this = std::string_view(text); }
  TextCode& operator=(const char* text) { return *this = std::string_view(text); }
  ~TextCode() { Release(); }

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT
  operator std::string_view() const { return *text_; }    // NOLINT
  const char* c_str() const { return text_->c_str(); }
  const char* data() const { return text_->data(); }
  size_t size() const { return text_->size(); }
  bool empty() const { return text_->empty(); }
  void clear() { Point(Empty()); }

  // The same text as `known`, one of the known texts. A code holds a text
  // of its own only for a text that is not a known one, so this compares
  // addresses.
  bool Is(const TextCode& known) const { return text_ == known.text_; }

  friend bool operator==(const TextCode& a, const TextCode& b) {
    return a.text_ == b.text_ || (a.Own() && b.Own() && *a.text_ == *b.text_);
  }
  friend bool operator==(const TextCode& a, std::string_view b) { return *a.text_ == b; }
  friend bool operator==(const TextCode& a, const std::string& b) { return *a.text_ == b; }
  friend bool operator==(const TextCode& a, const char* b) { return *a.text_ == b; }
  friend std::string operator+(const TextCode& a, std::string_view b) {
    std::string joined(*a.text_);
    joined.append(b);
    return joined;
  }
  friend std::string operator+(const TextCode& a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(const TextCode& a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const TextCode& a, const TextCode& b) { return a + b.str(); }
  friend std::string operator+(std::string a, const TextCode& b) {
    a.append(*b.text_);
    return a;
  }
  friend std::string operator+(const char* a, const TextCode& b) { return std::string(a) + b; }
  friend std::ostream& operator<<(std::ostream& out, const TextCode& code) {
    return out << *code.text_;
  }

 private:
  static const std::string* Empty() { return &text_code_detail::kKnown[0]; }
  static const std::string* Known(std::string_view text) {
    for (const std::string& known : text_code_detail::kKnown) {
      if (known.size() == text.size() && std::memcmp(known.data(), text.data(), text.size()) == 0) {
        return &known;
      }
    }
    return nullptr;
  }
  bool Own() const {
    return text_ < std::begin(text_code_detail::kKnown) ||
           text_ >= std::end(text_code_detail::kKnown);
  }
  void Release() {
    if (Own()) delete text_;
  }
  void Point(const std::string* known) {
    Release();
    text_ = known;
  }
  void Assign(std::string_view text) {
    if (const std::string* known = Known(text)) {
      Point(known);
    } else if (Own()) {
      const_cast<std::string*>(text_)->assign(text);
    } else {
      text_ = new std::string(text);
    }
  }

  const std::string* text_ = Empty();
};

}  // namespace tamrix

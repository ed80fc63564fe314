/*
 * Converts between numbers and text, and splits text into fields. ReadNumber is the one parser:
 * Val and FitOfNumber wrap it. It hands the matched digits to std::from_chars, and when that
 * reports out of range it asks BelowOne whether the number underflowed or overflowed. Str and
 * Format write numbers with std::to_chars. CountFields and NthField share one rule: each
 * occurrence of the separator starts a new field.
 */
#include "platform/core/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tamrix {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal number without a sign ("0.000123", "12.5e-400",
// "0.0001e+3"), not zero, is below 1 in magnitude: its first significant
// digit stands before the point only when the exponent lifts it there.
bool BelowOne(std::string_view number) {
  const size_t e = number.find_first_of("eE");
  const std::string_view digits = number.substr(0, e);
  // Without a point, point equals the digit count, as if the point followed the last digit.
  const size_t point = std::min(digits.find('.'), digits.size());
  const size_t first = digits.find_first_of("123456789");
  // A mantissa with no nonzero digit counts as below one.
  if (first == std::string_view::npos) return true;
  // The power of ten of the first significant digit, before the exponent.
  const int64_t lead = first < point ? static_cast<int64_t>(point - first - 1)
                                     : -static_cast<int64_t>(first - point);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    // ReadNumber passes an exponent only when digits follow its letter and optional sign, so the
    // loop below sees digits only.
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    for (; i < number.size(); ++i) {
      // Far past any Double either way; stop before the sum can overflow.
      if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // Example: for "0.0001e+3", point is 1 and first is 5, so lead is -4; with exponent 3 the sum is
  // -1, below one. For "12.5e-400", lead is 1 and the sum is -399.
  return lead + exponent < 0;
}

}  // namespace

std::string Str(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Zero is shown as 0, whatever its sign.
  if (value == 0) return "0";
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
  return std::string(buffer, result.ptr);
}

std::string Str(int value) { return std::to_string(value); }
std::string Str(long value) { return std::to_string(value); }
std::string Str(long long value) { return std::to_string(value); }

// The fit is read and dropped.
double Val(std::string_view text) {
  NumberFit fit = NumberFit::kHeld;
  return ReadNumber(text, fit);
}

// Stricter than ReadNumber: an "e" without digits after it fails here ("1e" is false, though Val
// reads 1), and only spaces and tabs may surround the number.
bool IsNumberText(std::string_view text) {
  const auto spaceOrTab = [](char c) { return c == ' ' || c == '\t'; };
  size_t i = 0;
  const size_t n = text.size();
  auto digits = [&] {
    const size_t start = i;
    while (i < n && IsDigit(text[i])) ++i;
    return i - start;
  };
  while (i < n && spaceOrTab(text[i])) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < n && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // A lone sign or point, such as "-.", has no mantissa digits and fails.
  if (mantissa == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  while (i < n && spaceOrTab(text[i])) ++i;
  return i == n;
}

NumberFit FitOfNumber(std::string_view text) {
  NumberFit fit = NumberFit::kHeld;
  ReadNumber(text, fit);
  return fit;
}

double ReadNumber(std::string_view text, NumberFit& fit) {
  // Reset first, so no caller's earlier value survives.
  fit = NumberFit::kHeld;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;

  // The sign is stripped here and applied at the end, so from_chars and BelowOne see an unsigned
  // number, and "-1e-400" comes back as -0.0.
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  size_t digits = 0;
  while (i < n && IsDigit(text[i])) {
    ++i;
    ++digits;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) {
      ++i;
      ++digits;
    }
  }
  // No digits, as in "." or "-e5", gives 0 with fit kHeld.
  if (digits == 0) return 0.0;
  size_t end = i;
  // An exponent counts only when a digit follows: in "2e+" the number ends at "2".
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) ++j;
      end = j;
    }
  }

  // from_chars wants a digit before a point.
  std::string_view number = text.substr(start, end - start);
  std::string padded;
  if (number.front() == '.') {
    padded.reserve(number.size() + 1);
    padded.push_back('0');
    padded.append(number);
    number = padded;
  }

  double value = 0.0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Subnormals are read as they are; what is out of range rounds to zero
    // (underflow) or saturates (overflow), by the number's magnitude.
    const bool small = BelowOne(number);
    // Example: "1e400" gives the largest finite Double with kTooLarge; "1e-400" gives 0 with
    // kTooSmall.
    value = small ? 0.0 : std::numeric_limits<double>::max();
    fit = small ? NumberFit::kTooSmall : NumberFit::kTooLarge;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  // An infinite result gets the same saturation as a reported overflow.
  if (!std::isfinite(value)) {
    value = std::numeric_limits<double>::max();
    fit = NumberFit::kTooLarge;
  }
  // A subnormal holds fewer digits than are shown.
  if (value != 0 && value < std::numeric_limits<double>::min()) fit = NumberFit::kTooSmall;
  return negative ? -value : value;
}

// Skips index-1 separators, or returns "" when they run out. Example: NthField("a;;b", ";", 3)
// moves start to 3 and returns "b"; field 2 is "".
std::string NthField(std::string_view text, std::string_view separator, int index) {
  if (index < 1) return "";
  if (separator.empty()) return index == 1 ? std::string(text) : "";
  size_t start = 0;
  for (int field = 1; field < index; ++field) {
    size_t found = text.find(separator, start);
    if (found == std::string_view::npos) return "";
    start = found + separator.size();
  }
  size_t end = text.find(separator, start);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(start, end - start));
}

// Counts separators plus one, matched without overlap, so a trailing separator adds an empty
// field: "a;" has 2.
int CountFields(std::string_view text, std::string_view separator) {
  if (text.empty()) return 0;
  if (separator.empty()) return 1;
  int count = 1;
  size_t start = 0;
  while (true) {
    size_t found = text.find(separator, start);
    if (found == std::string_view::npos) break;
    ++count;
    start = found + separator.size();
  }
  return count;
}

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// A "0" before the point raises the minimum width of the integer part. After the point, "0" counts
// toward both the minimum and maximum decimals and "#" toward the maximum only. Other pattern
// characters, "-" included, are ignored; the sign comes from the value.
std::string Format(double value, std::string_view pattern) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  size_t point = pattern.find('.');
  std::string_view whole = pattern.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);
  int minWhole = static_cast<int>(std::count(whole.begin(), whole.end(), '0'));
  int minDecimals = 0;
  int maxDecimals = 0;
  for (char c : fraction) {
    if (c == '0') {
      ++minDecimals;
      ++maxDecimals;
    } else if (c == '#') {
      ++maxDecimals;
    }
  }

  // A large Double in fixed form runs to hundreds of digits; if the buffer is still too small, the
  // number is written by Str instead.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::fixed, maxDecimals);
  if (result.ec != std::errc()) return Str(value);
  std::string digits(buffer, result.ptr);

  std::string integerPart = digits;
  std::string decimals;
  size_t dot = digits.find('.');
  if (dot != std::string::npos) {
    integerPart = digits.substr(0, dot);
    decimals = digits.substr(dot + 1);
  }
  // Example: with "-#.0#", 2.5 prints as "2.50" and is trimmed to "2.5"; 2 prints as "2.00" and
  // keeps one zero, giving "2.0".
  while (static_cast<int>(decimals.size()) > minDecimals && decimals.back() == '0') {
    decimals.pop_back();
  }
  if (static_cast<int>(integerPart.size()) < minWhole) {
    std::string padded(static_cast<size_t>(minWhole) - integerPart.size(), '0');
    padded += integerPart;
    integerPart = std::move(padded);
  }

  // Tested on the rounded digits, so -0.001 with "-#.##" gives "0", not "-0".
  bool allZero =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
  std::string text;
  if (value < 0 && !allZero) text.push_back('-');
  text += integerPart;
  if (!decimals.empty()) {
    text.push_back('.');
    text += decimals;
  }
  return text;
}

std::string Hex(uint32_t value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  std::string text(buffer, result.ptr);
  // to_chars writes lower-case hex digits; they are raised to upper case here.
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  return text;
}

}  // namespace tamrix

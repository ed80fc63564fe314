#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tamrix {

// Exact, case-sensitive comparison of bytes. Names, tags, kinds, function
// names and paths all compare this way.
inline bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

// A number as text: at most 10 significant digits, C locale, "%.10g" form
// ("2", "0.5", "1.414213562", "1e-06", "1e+20"); "nan", "inf", "-inf".
std::string Str(double value);
std::string Str(int value);
std::string Str(long value);
std::string Str(long long value);

// Skips leading blanks and reads the longest leading decimal number (sign,
// digits, point, exponent) in the C locale. Gives 0 when there is none; never
// NaN or infinity (an overflow saturates at the largest finite Double). A
// number too small for a Double reads as the nearest one there is: a
// subnormal, or zero with the number's sign.
double Val(std::string_view text);

// Whether `text` is one decimal number in the form Val reads (a sign,
// digits with a point among or around them, an exponent), with nothing but
// spaces and tabs around it.
bool IsNumberText(std::string_view text);

// Whether a Double holds the number Val reads to the digits shown: not
// when it is not zero but below the smallest normal Double (it reads as a
// subnormal or as zero), nor when it is beyond the largest (it saturates).
enum class NumberFit { kHeld, kTooSmall, kTooLarge };
NumberFit FitOfNumber(std::string_view text);
// Val, also saying how the number fits.
double ReadNumber(std::string_view text, NumberFit& fit);

// Rounds half away from zero and saturates at the Int32 range; NaN gives 0.
// Inline: the graph canvas converts every plotted point with it.
inline int32_t ToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483646.5) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483647.5) return std::numeric_limits<int32_t>::min();
  // In this range truncation is exact, and so is the part it cut off.
  const auto whole = static_cast<int32_t>(value);
  const double rest = value - whole;
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

// Field `index` (1-based) of `text` split at every `separator`; a missing
// field is "". An empty separator makes the whole text field 1.
std::string NthField(std::string_view text, std::string_view separator, int index);

// Number of fields of `text` split at `separator`; an empty text has none.
int CountFields(std::string_view text, std::string_view separator);

// `text` without leading and trailing blanks (space, tab, CR, LF, VT, FF).
std::string Trim(std::string_view text);

// Formats a number by a pattern such as "-#.##", "-#.0#" or
// "-#.0##############": a "0" after the point is a digit always shown, a "#"
// one shown only when it is not a trailing zero; the point is dropped when no
// decimal remains. Digits before the point are shown in full (at least one,
// more when the pattern asks for zeros there). Negative numbers get a minus
// sign; a value that rounds to zero never shows "-0".
std::string Format(double value, std::string_view pattern);

// Upper-case hexadecimal digits of a 32-bit value, without leading zeros
// ("0" for zero).
std::string Hex(uint32_t value);

}  // namespace tamrix

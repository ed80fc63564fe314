#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

// Quadruple precision: IEEE binary128 (113 bits of mantissa), GCC's and
// Clang's __float128, whose +, -, *, / and square root are correctly
// rounded, with the functions of libquadmath (GCC's quadruple-precision
// library, declared here since Clang has no header for it). The engine
// computes the digits it shows in it.
namespace tamrix {

using Quad = __float128;

namespace quad {

// The unit of rounding: a correctly rounded operation is off by at most
// this much relative to its result.
inline constexpr double kUnit = 0x1p-113;
// Units of rounding a function of libquadmath may be off by (they stay
// within a few).
inline constexpr double kFunctionUnits = 8;

// Read off the bits (the arithmetic would be soft: slow).
inline uint64_t HighBits(Quad x) {
  uint64_t words[2];
  std::memcpy(words, &x, sizeof words);
  return words[1];  // the sign, the exponent and the top of the mantissa
}
inline bool IsFinite(Quad x) {
  return (HighBits(x) & 0x7fff'0000'0000'0000ULL) != 0x7fff'0000'0000'0000ULL;
}
inline bool IsNan(Quad x) { return !IsFinite(x) && x != x; }
inline Quad Abs(Quad x) {
  uint64_t words[2];
  std::memcpy(words, &x, sizeof words);
  words[1] &= ~(uint64_t{1} << 63);
  std::memcpy(&x, words, sizeof words);
  return x;
}

// The functions of libquadmath.
Quad Sin(Quad x);
Quad Cos(Quad x);
Quad Tan(Quad x);
Quad Asin(Quad x);
Quad Acos(Quad x);
Quad Atan(Quad x);
Quad Atan2(Quad y, Quad x);
Quad Exp(Quad x);
Quad Log(Quad x);
Quad Sqrt(Quad x);
Quad Pow(Quad x, Quad y);
Quad Nearbyint(Quad x);
// Pi, to the last bit of a Quad.
Quad Pi();

// The Quad nearest a decimal number text in the form Val reads.
Quad FromText(std::string_view text);
// A Quad written out with `digits` significant digits ("%.*Qg").
std::string ToText(Quad x, int digits = 36);

}  // namespace quad

// A number as typed (a literal of an equation or an Input), as the engine
// holds it: the Double nearest it (what Val reads), the Double nearest what
// that leaves of it (so the two hold it to about 106 bits), and, where the
// two do not hold it exactly, its text (sign, digits, exponent).
struct TypedNumber {
  double number = 0.0;
  double rest = 0.0;
  std::string text;
};

// Reads the number at the start of `text` as Val does (blanks, a sign,
// digits with a point among or around them, an exponent).
TypedNumber ReadTyped(std::string_view text);

}  // namespace tamrix

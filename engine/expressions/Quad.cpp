#include "engine/expressions/Quad.h"

#include <cstdio>
#include <string>

#include "platform/core/Text.h"

extern "C" {
__float128 sinq(__float128);
__float128 cosq(__float128);
__float128 tanq(__float128);
__float128 asinq(__float128);
__float128 acosq(__float128);
__float128 atanq(__float128);
__float128 atan2q(__float128, __float128);
__float128 expq(__float128);
__float128 logq(__float128);
__float128 sqrtq(__float128);
__float128 powq(__float128, __float128);
__float128 nearbyintq(__float128);
__float128 strtoflt128(const char*, char**);
int quadmath_snprintf(char*, size_t, const char*, ...);
}

namespace tamrix {

namespace quad {

Quad Sin(Quad x) { return sinq(x); }
Quad Cos(Quad x) { return cosq(x); }
Quad Tan(Quad x) { return tanq(x); }
Quad Asin(Quad x) { return asinq(x); }
Quad Acos(Quad x) { return acosq(x); }
Quad Atan(Quad x) { return atanq(x); }
Quad Atan2(Quad y, Quad x) { return atan2q(y, x); }
Quad Exp(Quad x) { return expq(x); }
Quad Log(Quad x) { return logq(x); }
Quad Sqrt(Quad x) { return sqrtq(x); }
Quad Pow(Quad x, Quad y) { return powq(x, y); }
Quad Nearbyint(Quad x) { return nearbyintq(x); }

Quad Pi() {
  static const Quad pi = acosq(-1);
  return pi;
}

Quad FromText(std::string_view text) {
  bool negative = false;
  const std::string_view part = NumberPart(text, negative);
  if (part.empty()) return 0;
  // (strtoflt128 wants a digit before a point, as from_chars does.)
  std::string number = part.front() == '.' ? "0" : "";
  number += part;
  const Quad magnitude = strtoflt128(number.c_str(), nullptr);
  return negative ? -magnitude : magnitude;
}

std::string ToText(Quad x, int digits) {
  char buffer[64];
  quadmath_snprintf(buffer, sizeof buffer, "%.*Qg", digits, x);
  return buffer;
}

}  // namespace quad

namespace {

using Wide = unsigned __int128;

constexpr Wide kQuadMantissa = Wide{1} << 113;

// Whether the decimal number `part` (digits with a point among or around
// them, an exponent, no sign) is a binary fraction whose odd part has at
// most 113 bits: one a Quad holds exactly (every such number a Double
// holds to the digits shown is in a Quad's range).
bool QuadHoldsExactly(std::string_view part) {
  const size_t e = part.find_first_of("eE");
  std::string digits;
  int64_t exponent = 0;
  bool afterPoint = false;
  for (const char c : part.substr(0, e)) {
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (!digits.empty() || c != '0') digits.push_back(c);
    if (afterPoint) --exponent;
  }
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    const bool negative = i < part.size() && part[i] == '-';
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) ++i;
    int64_t written = 0;
    for (; i < part.size(); ++i) {
      // Far past any Double either way; stop before the sum can overflow.
      if (written < 1000000) written = written * 10 + (part[i] - '0');
    }
    exponent += negative ? -written : written;
  }
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (digits.empty()) return true;
  // 38 digits fill 126 bits.
  if (digits.size() > 38) return false;
  Wide m = 0;
  for (const char c : digits) m = m * 10 + static_cast<Wide>(c - '0');
  // m 10^exponent = m 5^exponent 2^exponent: its odd part is what counts.
  for (; exponent < 0; ++exponent) {
    if (m % 5 != 0) return false;
    m /= 5;
  }
  while (m % 2 == 0) m /= 2;
  for (; exponent > 0; --exponent) {
    if (m >= kQuadMantissa) return false;
    m *= 5;
  }
  return m < kQuadMantissa;
}

}  // namespace

TypedNumber ReadTyped(std::string_view text) {
  TypedNumber typed;
  typed.number = Val(text);
  bool negative = false;
  const std::string_view part = NumberPart(text, negative);
  // Whole numbers of up to 15 digits, as most literals are, a Double holds.
  constexpr size_t kHeldDigits = 15;
  if (part.size() <= kHeldDigits &&
      part.find_first_not_of("0123456789") == std::string_view::npos) {
    return typed;
  }
  const Quad typedQuad = quad::FromText(text);
  // (The difference of two numbers this close is exact in a Quad.)
  const Quad beyond = typedQuad - typed.number;
  typed.rest = static_cast<double>(beyond);
  if (!std::isfinite(typed.rest) || !quad::IsFinite(typedQuad)) {
    // Beyond a Double's range: refused wherever it is typed.
    typed.rest = 0.0;
  } else if (QuadHoldsExactly(part) && beyond - typed.rest == 0) {
    return typed;
  }
  typed.text.reserve(part.size() + 1);
  if (negative) typed.text.push_back('-');
  typed.text.append(part.data(), part.size());
  return typed;
}

}  // namespace tamrix

#pragma once

#include <mpfr.h>

#include <string>

#include "engine/expressions/Quad.h"
#include "engine/expressions/Rules.h"

namespace tamrix {

// A number of kBits bits (MPFR, Debian's libmpfr), enough that any sum of
// numbers a Double holds, cancelling as it may, leaves the digits of what
// remains: the engine settles with it what quadruple precision leaves open
// (a number that is 0 to a Quad's bound, a contradiction within it). The
// rules compute with it as with Doubles and Quads (rules::Computed).
class BigFloat {
 public:
  static constexpr mpfr_prec_t kBits = 2400;

  BigFloat() : BigFloat(0) {}
  // Exactly.
  BigFloat(double x) {  // NOLINT: the rules write Doubles among them
    mpfr_init2(v_, kBits);
    mpfr_set_d(v_, x, MPFR_RNDN);
  }
  BigFloat(int x) {  // NOLINT: and integers
    mpfr_init2(v_, kBits);
    mpfr_set_si(v_, x, MPFR_RNDN);
  }
  explicit BigFloat(Quad x);
  BigFloat(const BigFloat& other) {
    mpfr_init2(v_, kBits);
    mpfr_set(v_, other.v_, MPFR_RNDN);
  }
  BigFloat& operator=(const BigFloat& other) {
    mpfr_set(v_, other.v_, MPFR_RNDN);
    return *this;
  }
  ~BigFloat() { mpfr_clear(v_); }

  // The decimal number `text` (sign, digits, point, exponent), rounded.
  static BigFloat FromText(const std::string& text);
  explicit operator double() const { return mpfr_get_d(v_, MPFR_RNDN); }
  // The Quad nearest it, to a unit or so.
  Quad ToQuad() const;
  mpfr_srcptr get() const { return v_; }
  mpfr_ptr get() { return v_; }
  // The base-2 exponent of the number (x = m 2^e with 0.5 <= |m| < 1); a
  // very negative one for 0.
  long Exponent() const { return mpfr_zero_p(v_) ? -(1L << 40) : mpfr_get_exp(v_); }

  BigFloat operator-() const;
  BigFloat& operator+=(const BigFloat& other);

 private:
  mpfr_t v_;
};

BigFloat operator+(const BigFloat& a, const BigFloat& b);
BigFloat operator-(const BigFloat& a, const BigFloat& b);
BigFloat operator*(const BigFloat& a, const BigFloat& b);
BigFloat operator/(const BigFloat& a, const BigFloat& b);
inline bool operator<(const BigFloat& a, const BigFloat& b) {
  return mpfr_less_p(a.get(), b.get());
}
inline bool operator>(const BigFloat& a, const BigFloat& b) {
  return mpfr_greater_p(a.get(), b.get());
}
inline bool operator<=(const BigFloat& a, const BigFloat& b) {
  return mpfr_lessequal_p(a.get(), b.get());
}
inline bool operator==(const BigFloat& a, const BigFloat& b) {
  return mpfr_equal_p(a.get(), b.get());
}
inline bool operator!=(const BigFloat& a, const BigFloat& b) { return !(a == b); }

// The functions the rules compute with (see rules::math).
BigFloat Pow(const BigFloat& x, const BigFloat& y);
BigFloat Sin(const BigFloat& x);
BigFloat Cos(const BigFloat& x);
BigFloat Tan(const BigFloat& x);
BigFloat Asin(const BigFloat& x);
BigFloat Acos(const BigFloat& x);
BigFloat Atan(const BigFloat& x);
BigFloat Atan2(const BigFloat& y, const BigFloat& x);
BigFloat Exp(const BigFloat& x);
BigFloat Log(const BigFloat& x);
BigFloat Sqrt(const BigFloat& x);
BigFloat Abs(const BigFloat& x);
BigFloat Nearbyint(const BigFloat& x);
inline bool IsFinite(const BigFloat& x) { return mpfr_number_p(x.get()) != 0; }
bool IsInteger(const BigFloat& x);
bool IsEvenInteger(const BigFloat& x);

namespace rules::math {
template <>
inline BigFloat NaN<BigFloat>() {
  BigFloat x;
  mpfr_set_nan(x.get());
  return x;
}
template <>
BigFloat Pi<BigFloat>();
}  // namespace rules::math

}  // namespace tamrix

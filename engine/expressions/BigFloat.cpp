/*
 * Wraps an MPFR number at a fixed kBits of precision and gives the rules its arithmetic, functions
 * and tests. Every result is built in a fresh BigFloat, so it has kBits bits whatever its inputs,
 * and every MPFR call rounds to nearest. Quads cross over as three Double pieces, each taken from
 * what the previous pieces left.
 */
#include "engine/expressions/BigFloat.h"

namespace tamrix {

namespace {

using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// The result starts as 0 at kBits bits, so the function writes at that precision; MPFR's rounding
// indicator is dropped.
BigFloat Apply(Unary f, const BigFloat& x) {
  BigFloat result;
  f(result.get(), x.get(), MPFR_RNDN);
  return result;
}

BigFloat Apply(Binary f, const BigFloat& x, const BigFloat& y) {
  BigFloat result;
  f(result.get(), x.get(), y.get(), MPFR_RNDN);
  return result;
}

}  // namespace

BigFloat::BigFloat(Quad x) {
  // A Quad's 113 bits are three Doubles' exactly.
  mpfr_init2(v_, kBits);
  // Each piece is the Double nearest what the previous pieces left, with the subtraction done in
  // Quad: 1 + 2^-60 gives high 1, middle 2^-60 and low 0.
  const double high = static_cast<double>(x);
  const double middle = static_cast<double>(x - high);
  const double low = static_cast<double>(x - high - middle);
  // At kBits bits the two additions lose nothing of the three pieces.
  mpfr_set_d(v_, high, MPFR_RNDN);
  *this += BigFloat(middle);
  *this += BigFloat(low);
}

Quad BigFloat::ToQuad() const {
  // The same split the other way: the remainders are taken in BigFloat, and the pieces are summed
  // in Quad from the largest down.
  const double high = static_cast<double>(*this);
  const BigFloat rest = *this - BigFloat(high);
  const double middle = static_cast<double>(rest);
  const double low = static_cast<double>(rest - BigFloat(middle));
  return Quad(high) + middle + low;
}

BigFloat BigFloat::FromText(const std::string& text) {
  BigFloat x;
  mpfr_set_str(x.v_, text.c_str(), 10, MPFR_RNDN);
  return x;
}

BigFloat BigFloat::operator-() const { return Apply(mpfr_neg, *this); }

BigFloat& BigFloat::operator+=(const BigFloat& other) {
  mpfr_add(v_, v_, other.v_, MPFR_RNDN);
  return *this;
}

BigFloat operator+(const BigFloat& a, const BigFloat& b) { return Apply(mpfr_add, a, b); }
BigFloat operator-(const BigFloat& a, const BigFloat& b) { return Apply(mpfr_sub, a, b); }
BigFloat operator*(const BigFloat& a, const BigFloat& b) { return Apply(mpfr_mul, a, b); }
BigFloat operator/(const BigFloat& a, const BigFloat& b) { return Apply(mpfr_div, a, b); }

BigFloat Pow(const BigFloat& x, const BigFloat& y) { return Apply(mpfr_pow, x, y); }
BigFloat Sin(const BigFloat& x) { return Apply(mpfr_sin, x); }
BigFloat Cos(const BigFloat& x) { return Apply(mpfr_cos, x); }
BigFloat Tan(const BigFloat& x) { return Apply(mpfr_tan, x); }
BigFloat Asin(const BigFloat& x) { return Apply(mpfr_asin, x); }
BigFloat Acos(const BigFloat& x) { return Apply(mpfr_acos, x); }
BigFloat Atan(const BigFloat& x) { return Apply(mpfr_atan, x); }
BigFloat Atan2(const BigFloat& y, const BigFloat& x) { return Apply(mpfr_atan2, y, x); }
BigFloat Exp(const BigFloat& x) { return Apply(mpfr_exp, x); }
BigFloat Log(const BigFloat& x) { return Apply(mpfr_log, x); }
BigFloat Sqrt(const BigFloat& x) { return Apply(mpfr_sqrt, x); }
BigFloat Abs(const BigFloat& x) { return Apply(mpfr_abs, x); }

// Ties go to the even integer: 2.5 gives 2 and 3.5 gives 4.
BigFloat Nearbyint(const BigFloat& x) {
  BigFloat result;
  mpfr_rint(result.get(), x.get(), MPFR_RNDN);
  return result;
}

bool IsInteger(const BigFloat& x) { return mpfr_integer_p(x.get()) != 0; }

bool IsEvenInteger(const BigFloat& x) {
  if (!IsInteger(x)) return false;
  BigFloat half;
  // Halving only shifts the exponent, so it is exact: 6 halves to 3, an integer, while 7 halves to
  // 3.5.
  mpfr_div_2ui(half.get(), x.get(), 1, MPFR_RNDN);
  return IsInteger(half);
}

namespace rules::math {
template <>
BigFloat Pi<BigFloat>() {
  BigFloat pi;
  mpfr_const_pi(pi.get(), MPFR_RNDN);
  return pi;
}
}  // namespace rules::math

}  // namespace tamrix

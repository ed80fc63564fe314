/*
 * Checks text conversions through tables of cases. It covers number-to-text with Str,
 * text-to-number with Val, rounding to int32 with ToInt32, field splitting, trimming, pattern
 * formatting, hexadecimal output and exact comparison. ToInt32 is also compared with a plain
 * reference over many generated values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "platform/core/Text.h"

namespace tamrix {
namespace {

struct StrCase {
  double value;
  const char* text;
};

// Str uses ten significant digits and switches to exponent form for very large or very small
// values. An integer argument prints in full.
TEST(Text, StrGivesTenSignificantDigitsInTheCLocale) {
  const StrCase cases[] = {
      {2, "2"},
      {0.5, "0.5"},
      {1.4142135623730951, "1.414213562"},
      {1e-6, "1e-06"},
      {1e20, "1e+20"},
      {-3.25, "-3.25"},
      {0, "0"},
      {123456789012.0, "1.23456789e+11"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.value), c.text) << c.text;
  EXPECT_EQ(Str(42), "42");
  EXPECT_EQ(Str(-7), "-7");
}

struct ValCase {
  const char* text;
  double value;
};

// Spaces and tabs before the number are skipped, but a newline stops the read. An incomplete
// exponent is ignored ("1e+" reads 1). Overflow gives ±max, and "0x10" stops after its leading 0.
TEST(Text, ValReadsTheLongestLeadingNumber) {
  const ValCase cases[] = {
      {"12", 12},
      {"  \t-3.5xyz", -3.5},
      {"+7", 7},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"1e3", 1000},
      {"1e", 1},
      {"1e+", 1},
      {"2E-2", 0.02},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"0x10", 0},
      {"\n5", 0},
      {"1e999", std::numeric_limits<double>::max()},
      {"-1e999", -std::numeric_limits<double>::max()},
      {"1e-999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Val(c.text), c.value) << '"' << c.text << '"';
}

// Digits beyond double range are still scaled by the exponent. For example, "0." followed by 400
// zeros and "1" is 1e-401, and with e+500 that becomes 1e99. Values below half of denorm_min go to
// a zero that keeps the sign, so "2.5e-324" gives denorm_min and "2.4e-324" gives 0.
TEST(Text, ValReadsNumbersBeyondTheDoublesAsTheNearestOne) {
  const std::string zeros330(330, '0');
  const std::string zeros320(320, '0');
  const std::string zeros400(400, '0');
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double max = std::numeric_limits<double>::max();
  struct Case {
    std::string text;
    double value;  // compared bit for bit, the sign of a zero included
  } cases[] = {
      {"0." + zeros330 + "1", 0.0},
      {"-0." + zeros330 + "1", -0.0},
      {"." + zeros330 + "1", 0.0},
      {"0." + zeros320 + "1", 1e-321},  // a subnormal
      {"-0." + zeros320 + "1", -1e-321},
      {"4.9406564584124654e-324", tiny},
      {"2.5e-324", tiny},
      {"2.4e-324", 0.0},
      {"-2.4e-324", -0.0},
      {"100e-326", 0.0},
      {"0.0001e-320", 0.0},
      {"1e-99999999999999999999", 0.0},
      {"12345678901234567890e-340", 1.234567890123456789e-321},
      {"0." + zeros400 + "1e+500", 1e99},
      {"0." + zeros400 + "1e+300", 1e-101},
      {"1" + zeros400, max},
      {"-1" + zeros400 + ".5", -max},
      {"1e+99999999999999999999", max},
      {"0.001e+312", max},
      {"1.7976931348623157e308", max},
      {"1.7976931348623159e308", max},
  };
  // The sign bit is checked separately because EXPECT_EQ treats 0.0 and -0.0 as equal.
  for (const auto& c : cases) {
    const double value = Val(c.text);
    EXPECT_EQ(value, c.value) << c.text.substr(0, 40);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text.substr(0, 40);
  }
}

struct IntCase {
  double value;
  int32_t result;
};

// Halves round away from zero, results beyond the int32 range are clamped to its ends, and NaN
// gives 0.
TEST(Text, ToInt32RoundsHalfAwayFromZeroAndSaturates) {
  const IntCase cases[] = {
      {2.5, 3},           {-2.5, -3},
      {2.49, 2},          {-0.4, 0},
      {1e12, 2147483647}, {-1e12, -2147483647 - 1},
      {std::nan(""), 0},  {std::numeric_limits<double>::infinity(), 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt32(c.value), c.result) << c.value;
}

// The conversion as first written: the library's rounding, then saturation.
int32_t RoundedThenSaturated(double value) {
  // std::round rounds halves away from zero. The clamping is done on the rounded double before the
  // cast, because casting a double outside int32's range is undefined.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2147483646.5 rounds to 2147483647.0, which takes this branch and gives the same maximum.
  if (rounded >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (rounded <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

TEST(Text, ToInt32GivesWhatRoundingThenSaturatingGives) {
  using limits = std::numeric_limits<double>;
  // The list includes the largest double below 0.5 and its negative, which must round to 0, as
  // well as both infinities, NaN, the extremes, and values on each side of the int32 limits.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.49999999999999994,
                                -0.49999999999999994,
                                limits::infinity(),
                                -limits::infinity(),
                                std::nan(""),
                                limits::max(),
                                limits::denorm_min(),
                                2147483646.5,
                                2147483647.0,
                                2147483647.5,
                                -2147483647.5,
                                -2147483648.0,
                                -2147483648.5,
                                -2147483649.0};
  // Every half and its neighbours, near zero and near both ends of the range.
  for (double base : {0.0, 1e3, 1e6, 2147483000.0, -2147483000.0, 4503599627370496.0}) {
    for (int k = -40; k <= 40; ++k) {
      // Each half, both of its neighbouring doubles and its negation are added, so every rounding
      // boundary is tested from both sides.
      const double half = base + k + 0.5;
      values.insert(values.end(),
                    {half, std::nextafter(half, -1e300), std::nextafter(half, 1e300), -half});
    }
  }
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> exponent(-5, 12);
  // Magnitudes range from 1e-5 to 1e12 with a random sign. Values above 2^31 exercise clamping,
  // and small ones exercise rounding.
  for (int i = 0; i < 200000; ++i) {
    const double magnitude = std::pow(10.0, exponent(rng));
    values.push_back((rng() % 2 ? 1 : -1) * magnitude * std::generate_canonical<double, 53>(rng));
  }
  // A failing value is printed in hexfloat so that its exact bits are shown.
  for (double v : values) ASSERT_EQ(ToInt32(v), RoundedThenSaturated(v)) << std::hexfloat << v;
}

TEST(Text, FieldsAndTrim) {
  // Fields are numbered from 1. Field 0, a field past the end, and an empty field between
  // separators all give "". Separators may be longer than one character.
  EXPECT_EQ(NthField("10%,90%", ",", 1), "10%");
  EXPECT_EQ(NthField("10%,90%", ",", 2), "90%");
  EXPECT_EQ(NthField("10%,90%", ",", 3), "");
  EXPECT_EQ(NthField("a, b", ", ", 2), "b");
  EXPECT_EQ(NthField("a,,c", ",", 2), "");
  EXPECT_EQ(NthField("abc", ",", 0), "");
  EXPECT_EQ(CountFields("a,b,c", ","), 3);
  EXPECT_EQ(CountFields("a,", ","), 2);
  // Empty text has no fields, but a trailing separator counts as one more empty field.
  EXPECT_EQ(CountFields("", ","), 0);
  // Spaces, tabs, CR and LF are removed from both ends.
  EXPECT_EQ(Trim("  \tx y \r\n"), "x y");
  EXPECT_EQ(Trim("   "), "");
}

struct FormatCase {
  double value;
  const char* pattern;
  const char* text;
};

// '#' marks an optional digit and '0' a required one, so "00.0" pads 5.5 to "05.5". A '-' prints a
// sign only for negative results, so -0.001 rounded to "0" has no sign. Large values are printed
// without an exponent.
TEST(Text, FormatByPattern) {
  const FormatCase cases[] = {
      {2, "-#.##", "2"},
      {1.5, "-#.##", "1.5"},
      {1.234, "-#.##", "1.23"},
      {-1.236, "-#.##", "-1.24"},
      {0.5, "-#.##", "0.5"},
      {-0.001, "-#.##", "0"},
      {2, "-#.0#", "2.0"},
      {1.25, "-#.0#", "1.25"},
      {-3.1, "-#.0#", "-3.1"},
      {1e20, "-#.##", "100000000000000000000"},
      {0.1, "-#.0##############", "0.1"},
      {2, "-#.0##############", "2.0"},
      {5, "#", "5"},
      {5.5, "00.0", "05.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Format(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}

TEST(Text, HexAndTextEquals) {
  // Hex output is uppercase without padding. TextEquals compares byte for byte, so case and a
  // trailing CR both matter.
  EXPECT_EQ(Hex(0xFF0000), "FF0000");
  EXPECT_EQ(Hex(0), "0");
  EXPECT_TRUE(TextEquals("abc", "abc"));
  EXPECT_FALSE(TextEquals("abc", "ABC"));
  EXPECT_FALSE(TextEquals("output", "output\r"));
}

}  // namespace
}  // namespace tamrix

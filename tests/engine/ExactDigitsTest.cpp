// Random sets of equations solved by the engine and evaluated by MPFR at
// thousands of bits from the same decimal texts (ExactReference.h): every
// number the engine shows has its ten digits right, 0 is shown only for a
// value that is 0, a value no Double holds or no real number equals is
// never shown as a number, and every contradiction beyond the constraint
// tolerance is found, none within it. The sets hold sums whose terms
// cancel, products, the functions, shared subexpressions, chains up to 200
// lines deep and numbers of every magnitude, typed in the equations and as
// Inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "ExactReference.h"
#include "engine/EquationSet.h"
#include "engine/expressions/Variable.h"
#include "platform/core/Text.h"

namespace tamrix {
namespace {

using testing::Big;
using testing::ExactSet;
using Op = testing::Expr::Op;

constexpr mpfr_prec_t kPrecision = 3000;
// Enough for the derivatives of LargestContribution through the sums whose
// terms cancel that the sets hold.
constexpr mpfr_prec_t kDifferencePrecision = 1500;

// Builds random sets.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  // A number as typed: up to 17 significant digits, times a power of ten
  // between 10^low and 10^high.
  std::string Decimal(int low, int high) {
    std::string text = std::to_string(1 + Pick(9));
    const uint32_t digits = Pick(17);
    if (digits > 0) {
      text += ".";
      for (uint32_t i = 0; i < digits; ++i) text += std::to_string(Pick(10));
    }
    const int exponent = low + static_cast<int>(Pick(static_cast<uint32_t>(high - low + 1)));
    if (exponent != 0) text += "e" + std::to_string(exponent);
    return text;
  }

  // A number or a variable defined before (a shared subexpression when it
  // is used again).
  int Leaf(ExactSet& set, int low, int high) {
    if (!names_.empty() && Pick(2) == 0) return set.Variable(names_[Pick(names_.size())]);
    return set.Number(Decimal(low, high));
  }

  int Expression(ExactSet& set, int depth) {
    if (depth > 2) return Leaf(set, -30, 30);
    switch (Pick(12)) {
      case 0: {
        // A sum whose terms cancel: (a + s) - a, with s far smaller (a
        // written twice: a number typed twice is two numbers).
        const int a = Leaf(set, -20, 20);
        const int again = set.Copy(a);
        const int s = set.Number(Decimal(-40, 0));
        return set.Apply(Op::kMinus, set.Apply(Op::kPlus, a, s), again);
      }
      case 1: return set.Apply(Op::kPlus, Expression(set, depth + 1), Expression(set, depth + 1));
      case 2: return set.Apply(Op::kMinus, Expression(set, depth + 1), Expression(set, depth + 1));
      case 3: return set.Apply(Op::kTimes, Expression(set, depth + 1), Leaf(set, -300, 300));
      case 4: return set.Apply(Op::kDivide, Expression(set, depth + 1), Leaf(set, -300, 300));
      case 5: return set.Apply(Op::kSin, Expression(set, depth + 1));
      case 6: return set.Apply(Op::kCos, Expression(set, depth + 1));
      case 7: return set.Apply(Op::kExp, set.Number(Decimal(-12, 2)));
      case 8: {
        // exp(x) - 1 for a small x: cancellation inside a function's value.
        const int e = set.Apply(Op::kExp, set.Number(Decimal(-25, -1)));
        return set.Apply(Op::kMinus, e, set.Number("1"));
      }
      case 9: return set.Apply(Op::kLn, Expression(set, depth + 1));
      case 10: return set.Apply(Op::kSqrt, Expression(set, depth + 1));
      default: return set.Apply(Op::kAtan, Expression(set, depth + 1));
    }
  }

  // A chain of `lines` lines, each computed from the one before.
  void Chain(ExactSet& set, int lines) {
    std::string previous = "c0";
    set.Input(previous, Decimal(-1, 1));
    const uint32_t kind = Pick(4);
    for (int k = 1; k <= lines; ++k) {
      const std::string name = "c" + std::to_string(k);
      const int v = set.Variable(previous);
      int expression = 0;
      switch (kind) {
        case 0:
          expression = set.Apply(Op::kPlus, v, set.Apply(Op::kSin, set.Variable(previous)));
          break;
        case 1:
          expression = set.Apply(Op::kPlus, set.Apply(Op::kTimes, v, set.Number("1.01")),
                                 set.Apply(Op::kSin, set.Variable(previous)));
          break;
        case 2:
          expression =
              set.Apply(Op::kPlus, v,
                        set.Apply(Op::kTimes, set.Number("0.01"),
                                  set.Apply(Op::kMinus, set.Number("0"), set.Variable(previous))));
          break;
        default: expression = set.Apply(Op::kTimes, v, set.Number("1.004166666666666667")); break;
      }
      set.Line(name, expression);
      names_.push_back(name);
      previous = name;
    }
  }

  void Lines(ExactSet& set, int count) {
    if (Pick(3) == 0) {
      set.Input("g", Decimal(-200, 200));
      names_.push_back("g");
    }
    for (int k = 1; k <= count; ++k) {
      const std::string name = "v" + std::to_string(k);
      set.Line(name, Expression(set, 0));
      names_.push_back(name);
    }
  }

 private:
  std::mt19937 random_;
  std::vector<std::string> names_;
};

// What the engine shows for a variable: its number (ten digits), its error
// text, or "???".
std::string Shown(const EquationSet& set, const std::string& name) {
  const ValuePtr value = set.variables()->Lookup(name);
  if (!value) return "-";
  if (value->HasNumberValue(true)) return Str(value->numberval);
  if (value->HasErrorValue(true)) return value->error;
  return "???";
}

// Whether `shown` is the value `exact` to ten significant digits (either
// rounding where the value lies that close to halfway between two).
bool SameTenDigits(const std::string& shown, const Big& exact) {
  const double number = Val(shown);
  if (Str(number) != shown) return false;
  Big low(kPrecision);
  Big high(kPrecision);
  // The ten-digit numbers either side of the value by a hair.
  mpfr_mul_d(low.get(), exact.get(), 1 - 1e-14, MPFR_RNDN);
  mpfr_mul_d(high.get(), exact.get(), 1 + 1e-14, MPFR_RNDN);
  const std::string a = Str(Val(low.Digits(10)));
  const std::string b = Str(Val(high.Digits(10)));
  return shown == a || shown == b;
}

// Checks what the engine shows for every line of `set` against the
// reference; `context` names the set on failure.
void ExpectShownDigits(const ExactSet& exact, const EquationSet& set, double tolerance,
                       const std::string& context) {
  const std::vector<Big> values = exact.Evaluate(kPrecision);
  const auto& lines = exact.Lines();
  // Lines whose value no Double holds (or no real number is), and the
  // lines reading them, which the engine cannot compute from them.
  std::vector<uint8_t> unheld(lines.size(), 0);
  std::vector<uint8_t> tiny(lines.size(), 0);
  for (size_t k = 0; k < lines.size(); ++k) {
    unheld[k] = !exact.Held(k);
    tiny[k] = exact.Tiny(k);
  }
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& name = lines[k].first;
    const Big& value = values[k];
    const std::string where = context + "\nline " + std::to_string(k + 1) + ": " + name + " = " +
                              exact.Text(lines[k].second) + "\nexact " + value.Digits(20);
    bool readsUnheld = false;
    for (size_t other = 0; other < k; ++other) {
      if (!exact.Reads(k, other)) continue;
      readsUnheld |= unheld[other];
      tiny[k] = tiny[k] || tiny[other];
    }
    if (readsUnheld) {
      unheld[k] = 1;
      continue;
    }
    // A number on the way below the smallest normal Double is refused, or
    // not, as the Double the engine computed for it was.
    const double magnitude = std::fabs(value.ToDouble());
    if (tiny[k] && !(magnitude < std::numeric_limits<double>::min())) continue;
    if (unheld[k] && !exact.IsComparison(k)) {
      // On the way the line has a number beyond any Double, or no real
      // one: the engine shows no number for the line's variable.
      const std::string shown = Shown(set, name);
      EXPECT_FALSE(shown == "0" || Str(Val(shown)) == shown) << where << "\nshown " << shown;
      continue;
    }
    if (exact.IsComparison(k)) {
      // The difference against the tolerance relative to the largest
      // contribution of a number it is made from.
      const double largest = exact.LargestContribution(k, kDifferencePrecision);
      const double difference = std::fabs(value.ToDouble());
      const bool marked = set.eqerrors()[k] == kLineOverdetermined;
      if (difference > 10 * tolerance * largest) {
        EXPECT_TRUE(marked) << where << " largest " << largest;
      } else if (difference < 0.1 * tolerance * largest) {
        EXPECT_FALSE(marked) << where << " largest " << largest;
      }
      continue;
    }
    const std::string shown = Shown(set, name);
    if (value.IsZero() || mpfr_get_exp(value.get()) < -2000) {
      // 0, or far below anything a Double holds beside numbers it holds.
      EXPECT_EQ(shown, "0") << where;
    } else if (magnitude < std::numeric_limits<double>::min()) {
      EXPECT_FALSE(shown == "0" || Str(Val(shown)) == shown) << where << "\nshown " << shown;
    } else {
      EXPECT_TRUE(SameTenDigits(shown, value)) << where << "\nshown " << shown;
    }
  }
}

// Adds lines that compare a few of the set's numbers with a number typed
// to 30 digits, off by ten times the tolerance of the largest contribution
// to the difference or by a tenth of it (each of which the check above
// then expects found or not).
void AddComparisons(Generator& generator, ExactSet& exact, double tolerance) {
  const std::vector<Big> values = exact.Evaluate(kPrecision);
  // (A number no Double holds lets other lines determine what its line
  // cannot: the comparisons would then be with those.)
  const size_t lines = exact.Lines().size();
  for (size_t k = 0; k < lines; ++k) {
    if (!exact.Held(k) || exact.Tiny(k)) return;
  }
  // Of the last lines (beyond a chain's), which the other tests cover).
  const size_t first = lines > 6 ? lines - 6 : 0;
  for (int comparison = 0; comparison < 3; ++comparison) {
    const size_t k = first + generator.Pick(static_cast<uint32_t>(lines - first));
    const double magnitude = std::fabs(values[k].ToDouble());
    if (!(magnitude >= std::numeric_limits<double>::min()) || !(magnitude <= 1e300)) continue;
    const double largest = std::max(exact.LargestContribution(k, kDifferencePrecision), magnitude);
    const double factor = generator.Pick(2) == 0 ? 100.0 : 0.01;
    Big compared(kPrecision);
    mpfr_set_d(compared.get(), (generator.Pick(2) == 0 ? 1 : -1) * factor * tolerance * largest,
               MPFR_RNDN);
    mpfr_add(compared.get(), compared.get(), values[k].get(), MPFR_RNDN);
    exact.Line(exact.Lines()[k].first, exact.Number(compared.Digits(30)));
  }
}

// The 300 random sets, seeds 1 to 300, checked in kRandomParts tests of
// every kRandomParts-th seed, which ctest runs side by side.
constexpr uint32_t kRandomParts = 12;

class ExactDigitsOfRandomSets : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ExactDigitsOfRandomSets, ShowEveryDigitRight) {
  for (uint32_t seed = 1 + GetParam(); seed <= 300; seed += kRandomParts) {
    Generator generator(seed);
    ExactSet exact;
    if (seed % 10 == 0) generator.Chain(exact, 200);
    generator.Lines(exact, 1 + static_cast<int>(seed % 6));
    const double tolerance = seed % 3 == 0 ? 1e-12 : 1e-4;
    AddComparisons(generator, exact, tolerance);
    EquationSet set;
    set.SetDefaults();
    set.settings().constraintTolerance = tolerance;
    testing::SolveDocument(set, exact.Source(), exact.InputText());
    ExpectShownDigits(exact, set, tolerance,
                      "seed " + std::to_string(seed) + ", tolerance " + Str(tolerance) + ", " +
                          exact.InputText() + ":\n" + exact.Source());
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, ExactDigitsOfRandomSets, ::testing::Range(0u, kRandomParts));

// A number given by its decimal text, or a function of one, worked out by
// MPFR.
Big Exact(const char* text) {
  Big v(kPrecision);
  mpfr_set_str(v.get(), text, 10, MPFR_RNDN);
  return v;
}
Big Of(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const char* text) {
  Big v = Exact(text);
  f(v.get(), v.get(), MPFR_RNDN);
  return v;
}
Big Pi() {
  Big v(kPrecision);
  mpfr_const_pi(v.get(), MPFR_RNDN);
  return v;
}

// Whether the set's solve found line `line` (from 0) overdetermined.
bool Overdetermined(const EquationSet& set, size_t line) {
  return line < set.eqerrors().size() && set.eqerrors()[line] == kLineOverdetermined;
}

// Sums whose terms cancel, typed decimals no Double holds, functions whose
// Double argument is not the typed one and inverses that would compute in
// Doubles: each shows the ten digits the equations determine, under
// "Solved", whatever the order of the lines.
TEST(ExactDigits, DigitsDoublesLoseAreComputed) {
  struct Case {
    const char* source;
    const char* inputs;
    const char* name;
    Big exact;
  };
  const Case cases[] = {
      {"x = 1e15 + 3 - 1e15", "", "x", Exact("3")},
      {"x = 2^53 + 2 - 2^53", "", "x", Exact("2")},
      {"y = sin(1e15)", "", "y", Of(mpfr_sin, "1e15")},
      {"y = 1e15 + 3 - 1e15\rz = y + 1", "", "z", Exact("4")},
      {"x = 1e16 + 3 - 1e16\rx = 3", "", "x", Exact("3")},
      {"x = 3\rx = 1e16 + 3 - 1e16", "", "x", Exact("3")},
      {"y = (1 + 1e-8) - 1", "", "y", Exact("1e-8")},
      {"x + 1 = 1 + 1e-12", "", "x", Exact("1e-12")},
      {"y = exp(1e-10) - 1", "", "y", Of(mpfr_expm1, "1e-10")},
      {"y = 1e8 + 0.1 - 1e8", "", "y", Exact("0.1")},
      {"exp(x) - 1 = 1e-9", "", "x", Of(mpfr_log1p, "1e-9")},
      {"y = 1 - 0.9999999999999999", "", "y", Exact("1e-16")},
      {"y = sin(3.141592653589793)", "", "y", Of(mpfr_sin, "3.141592653589793")},
  };
  for (const Case& c : cases) {
    EquationSet set;
    const testing::Outcome outcome = testing::SolveDocument(set, c.source, c.inputs);
    const std::string shown = Shown(set, c.name);
    EXPECT_TRUE(SameTenDigits(shown, c.exact))
        << c.source << "\nshown " << shown << ", exact " << c.exact.Digits(20);
    EXPECT_EQ(outcome.propagation, kSolved) << c.source;
  }
}

// A contradiction between numbers every operation on which is exact is
// found where a variable's contributions cancel; a difference is judged
// against the tolerance relative to the quantities it was made from, so
// that x - y = 3 at x = y = 1e17 holds as x = y + 3 does (3e-17 of them).
TEST(ExactDigits, ContradictionsBetweenExactNumbersAreFound) {
  struct Case {
    const char* source;
    const char* inputs;
    bool overdetermined;
  };
  const Case cases[] = {
      {"(x + 1) - x = 2", "x=1e15", true},    {"(x + 1) - x = 1", "x=1e15", false},
      {"x - y = 3", "x=1e3; y=1e3", true},    {"x = y + 3", "x=1e3; y=1e3", true},
      {"x - y = 3", "x=1e17; y=1e17", false}, {"x = y + 3", "x=1e17; y=1e17", false},
      {"x = 1e3 + 3 - 1e3\rx = 4", "", true}, {"x = 1e16 + 3 - 1e16\rx = 3", "", false},
  };
  for (const Case& c : cases) {
    EquationSet set;
    const testing::Outcome outcome = testing::SolveDocument(set, c.source, c.inputs);
    EXPECT_EQ(outcome.propagation, c.overdetermined ? kOverdeterminedResult : kSolved)
        << c.source << " with " << c.inputs;
  }
}

// One verdict for one relation however it is written, at every magnitude
// and tolerance: the two numbers disagree exactly when their relative
// difference is beyond the tolerance.
TEST(ExactDigits, TheVerdictDoesNotDependOnHowARelationIsWritten) {
  const char* forms[] = {"x = y", "x - y = 0", "x/y = 1", "x - y*f = 0", "y - x = 0"};
  struct Apart {
    const char* factor;  // y's digits beside x's 1
    double relative;
  };
  const Apart aparts[] = {{"1.00000001", 1e-8}, {"1.00000000000001", 1e-14}, {"1", 0.0}};
  for (const char* magnitude : {"e-20", "", "e20"}) {
    for (double tolerance : {1e-4, 1e-12}) {
      for (const Apart& apart : aparts) {
        const std::string inputs =
            std::string("x=1") + magnitude + "; y=" + apart.factor + magnitude + "; f=1";
        for (const char* form : forms) {
          EquationSet set;
          set.SetDefaults();
          set.settings().constraintTolerance = tolerance;
          const testing::Outcome outcome = testing::SolveDocument(set, form, inputs);
          EXPECT_EQ(outcome.propagation,
                    apart.relative > tolerance ? kOverdeterminedResult : kSolved)
              << form << " with " << inputs << ", tolerance " << tolerance;
        }
      }
    }
  }
}

// Recurrences of 200 lines, each line using the one before twice or
// through a typed decimal no Double holds: every line shows its ten digits
// (the x + sin(x) chain settles on pi), and a number at the end off by a
// relative 1e-9 is a contradiction at a tolerance of 1e-12, one off by
// 1e-14 is not.
TEST(ExactDigits, LongRecurrencesKeepEveryDigit) {
  enum Kind { kSine, kGrowth, kEuler, kInterest };
  for (Kind kind : {kSine, kGrowth, kEuler, kInterest}) {
    ExactSet exact;
    exact.Input("c1", "1");
    const int lines = 200;
    for (int k = 1; k < lines; ++k) {
      const std::string before = "c" + std::to_string(k);
      const int v = exact.Variable(before);
      const int again = exact.Variable(before);
      int next = 0;
      switch (kind) {
        case kSine: next = exact.Apply(Op::kPlus, v, exact.Apply(Op::kSin, again)); break;
        case kGrowth:
          next = exact.Apply(Op::kPlus, exact.Apply(Op::kTimes, v, exact.Number("1.01")),
                             exact.Apply(Op::kSin, again));
          break;
        case kEuler:
          next = exact.Apply(Op::kPlus, v,
                             exact.Apply(Op::kTimes, exact.Number("0.01"),
                                         exact.Apply(Op::kMinus, exact.Number("0"), again)));
          break;
        case kInterest:
          next = exact.Apply(
              Op::kTimes, v,
              exact.Apply(Op::kPlus, exact.Number("1"),
                          exact.Apply(Op::kDivide, exact.Number("0.05"), exact.Number("12"))));
          break;
      }
      exact.Line("c" + std::to_string(k + 1), next);
    }
    const std::vector<Big> values = exact.Evaluate(kPrecision);
    if (kind == kSine) {
      EXPECT_EQ(Str(values.back().ToDouble()), Str(Pi().ToDouble()));
    }
    {
      EquationSet set;
      testing::SolveDocument(set, exact.Source(), exact.InputText());
      for (size_t k = 0; k < values.size(); ++k) {
        const std::string& name = exact.Lines()[k].first;
        EXPECT_TRUE(SameTenDigits(Shown(set, name), values[k]))
            << "kind " << kind << ", " << name << " shown " << Shown(set, name) << ", exact "
            << values[k].Digits(20);
      }
    }
    struct Off {
      const char* factor;
      bool found;
    };
    for (const Off off : {Off{"1.000000001", true}, Off{"1.00000000000001", false}}) {
      Big end = values.back();
      mpfr_mul(end.get(), end.get(), Exact(off.factor).get(), MPFR_RNDN);
      const std::string source =
          exact.Source() + "c" + std::to_string(lines) + " = " + end.Digits(30) + "\r";
      EquationSet set;
      set.SetDefaults();
      set.settings().constraintTolerance = 1e-12;
      const testing::Outcome outcome = testing::SolveDocument(set, source, exact.InputText());
      EXPECT_EQ(outcome.propagation, off.found ? kOverdeterminedResult : kSolved)
          << "kind " << kind << ", off by " << off.factor;
    }
  }
}

// The 50-line chain x(k+1) = x(k) + sin(x(k)) from 1 reaches pi by its
// last two lines; a last line that says it is 10 is a contradiction.
TEST(ExactDigits, AChainThatReachesPiShowsPi) {
  std::string source;
  for (int k = 1; k < 50; ++k) {
    const std::string x = "x" + std::to_string(k);
    source += "x" + std::to_string(k + 1) + " = " + x + " + sin(" + x + ")\r";
  }
  const std::string pi = Str(Pi().ToDouble());
  {
    EquationSet set;
    EXPECT_EQ(testing::SolveDocument(set, source, "x1=1").propagation, kSolved);
    EXPECT_EQ(Shown(set, "x49"), pi);
    EXPECT_EQ(Shown(set, "x50"), pi);
  }
  EquationSet set;
  EXPECT_EQ(testing::SolveDocument(set, source + "x50 = 10\r", "x1=1").propagation,
            kOverdeterminedResult);
  EXPECT_TRUE(Overdetermined(set, 49));
}

// A root Newton's method or bisection finds below the smallest normal
// Double is refused as a number worked out there is: no number, and the
// line's error says why.
TEST(ExactDigits, RootsBelowTheNormalRangeAreTooSmall) {
  const char* cases[][2] = {
      {"1e10*x + x^2 = 1e-300", "x?1"},
      {"1e10*x + x^2 = 1e-300", "x?-1:1"},
      {"x = 1e-300*1e-10", ""},
  };
  for (const auto& [source, inputs] : cases) {
    EquationSet set;
    testing::SolveDocument(set, source, inputs);
    EXPECT_EQ(Shown(set, "x"), "???") << source << " from " << inputs;
    EXPECT_EQ(set.eqerrors()[0], kNumberTooSmall) << source << " from " << inputs;
  }
}

}  // namespace
}  // namespace tamrix

// The rules that compute an operand from the result (the inverses): what
// they give is kept only where the rule, applied forward, gives the result
// back; where a rule has several answers the variable's range, else its
// guess, picks one; a value outside the range given is never solved.
// Expected values are closed forms (roots, multiples of pi, cot and tan of
// the angles given) written as literals or worked out in the test in long
// double.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "EngineTestSupport.h"

namespace tamrix {
namespace {

using testing::ExpectValues;
using testing::RunSolveCases;
using testing::SolveDocument;

constexpr const char* kNoRealSolution = "No real solution";
constexpr const char* kNoSolutionInRange = "No solution lies in the range given";

TEST(PowerRule, ZeroNegativeAndOddPowersAreOrdinaryRealPowers) {
  RunSolveCases({
      // A zero base with a positive exponent is 0.
      {"x^2 = 0", "", "x=0~15"},
      {"x^0.5 = 0", "", "x=0~15"},
      {"(x - 1)^2 = 0", "", "x=1~15"},
      {"(x - 1)^2 = 0", "x?3", "x=1~15", "Solved"},
      {"y = 0^3", "", "y=0~15"},
      // The real root of an odd power of a negative number.
      {"x^3 = 0 - 8", "", "x=-2~15"},
      {"x^3 = -8", "", "x=-2~15"},
      {"x^5 = -32", "", "x=-2~15"},
      {"x^(0-3) = -0.125", "", "x=-2~15"},
      {"x^7 = -1e-21", "", "x=-0.001~15"},
      // Positive results: the root, exact where it is exact.
      {"x^2 = 9", "", "x=3~15"},
      {"x^3 = 8", "", "x=2~15"},
      {"x^4 = 16", "", "x=2~15"},
      {"x^0.5 = 3", "", "x=9~14"},
      {"x^(1/3) = 2", "", "x=8~14"},
      {"x^(0-2) = 0.25", "", "x=2~15"},
      {"x^2.5 = 32", "", "x=4~14"},
      // A negative base with an integer exponent, forward and inverse.
      {"y = (0-2)^3", "", "y=-8~15"},
      {"y = (0-2)^(0-2)", "", "y=0.25~15"},
      {"(0-2)^b = -8", "", "b=3~15"},
      {"(0-2)^b = 4", "", "b=2~15"},
      {"(0-2)^b = 0.25", "", "b=-2~15"},
      {"2^b = 8", "", "b=3~15"},
      {"10^b = 0.001", "", "b=-3~14"},
      // No real answer.
      {"x^2 = -4", "", "x=?", "", kNoRealSolution},
      {"x^4 = 0 - 1", "", "x=?", "", kNoRealSolution},
      {"x^0.5 = -2", "", "x=?", "", kNoRealSolution},
      {"x^(1/3) = -2", "", "x=?", "", kNoRealSolution},
      {"x^(0-2) = 0", "", "x=?", "", kNoRealSolution},
      {"(0-2)^b = 8", "", "b=?", "", kNoRealSolution},
      {"(0-2)^b = -4", "", "b=?", "", kNoRealSolution},
      {"2^b = -4", "", "b=?", "", kNoRealSolution},
      {"2^b = 0", "", "b=?", "", kNoRealSolution},
      {"y = (0-8)^(1/3)", "", "y=?", "", kNoRealSolution},
      // A power whose exponent is 0, or a base of 1, 0 or -1 with an unknown
      // exponent, does not determine the unknown.
      {"x^0 = 5", "", "x=!Log or exponentiation error", "",
       "Attempt to take the logarithm of zero"},
      {"1^b = 5", "", "b=!Log or exponentiation error", "",
       "Attempt to take the logarithm of zero"},
      {"0^b = 5", "", "b=!Log or exponentiation error", "",
       "Attempt to take the logarithm of zero"},
      {"(0-1)^b = 1", "", "b=!Log or exponentiation error", "",
       "Attempt to take the logarithm of zero"},
  });
}

TEST(InverseRule, KeepsOnlyWhatGivesBackTheResult) {
  RunSolveCases({
      {"sqrt(x) = 0 - 2", "", "x=?", "", kNoRealSolution},
      {"sqrt(x) = 3", "", "x=9~15"},
      {"sqrt(x) = 0", "", "x=0~15"},
      // Newton reaches x = 4, y = -2 too, where x = y^2 but sqrt(x) is 2: that
      // point is refused, and leaving out y's guess finds x = y = 1.
      {"sqrt(x) = y\rx + y = 2", "x?3; y?-1.5", "x=1~9; y=1~9", "Solved"},
      // atan(a, b) is the angle of the point (a, b): with b = 1 it lies
      // between 0 and pi, so x = cot(0.5) for 0.5 and nothing for -0.5.
      {"atan(x, 1) = 0 - 0.5", "", "x=?", "", kNoRealSolution},
      {"atan(x, 1) = 0.5", "", "x=1.830487721712452~13"},
      {"atan(x, 1) = 3", "", "x=-7.015252551434534~12"},
      {"atan(x, 0 - 1) = 0 - 2", "", "x=-0.457657554360286~13"},
      {"atan(x, 0 - 1) = 2", "", "x=?", "", kNoRealSolution},
      {"atan(1, x) = 0.5", "", "x=0.546302489843790~13"},
      {"atan(1, x) = 2", "", "x=?", "", kNoRealSolution},
      {"atan(0 - 1, x) = 2", "", "x=2.185039863261519~13"},
      {"atan(x) = 1", "", "x=1.557407724654902~13"},
      {"atan(x) = 2", "", "x=?", "", kNoRealSolution},
      {"sin(x) = 2", "", "x=?", "", kNoRealSolution},
      {"cos(x) = 0 - 1.5", "", "x=?", "", kNoRealSolution},
      {"exp(x) = 0 - 1", "", "x=?", "", kNoRealSolution},
      {"exp(x) = 1e300", "", "x=690.7755278982138~13"},
      {"ln(x) = 700", "", "x=1.0142320547350045e304~13"},
      {"log(x) = 0 - 2", "", "x=0.1353352832366127~14"},
      {"ln(x) = 1000", "", "x=?", "", "Number too large"},
      // Nothing but 0 divided by a number is 0.
      {"5 = 0/x", "", "x=?", "", kNoRealSolution},
      // ... and 0 divided by any number is 0: x is left undetermined.
      {"0 = 0/x", "", "x=?"},
      {"x*0 = 5", "", "x=!Division by zero", "", "Division by zero"},
      {"1e300/x = 1e-10", "", "x=?", "", "Number too large"},
      {"1e-300/x = 1e10", "", "x=?", "", "Number too small"},
      // A difference far below the operands' size is still given back.
      {"x + 1e20 = 1", "", "x=-1e20~15"},
      {"1e-20 * x = 3e-300", "", "x=3e-280~14"},
  });
}

TEST(InverseRule, TheLogarithmOfZeroIsAnErrorNotAnInfinity) {
  for (const char* function : {"log", "ln"}) {
    EquationSet set;
    const std::string source = std::string("y = ") + function + "(0)\rz = y + 1";
    SolveDocument(set, source);
    ExpectValues(set, "y=?; z=?", source);
    EXPECT_EQ(set.eqerrors()[0], "Attempt to take the logarithm of zero") << source;
    EXPECT_EQ(set.eqerrors()[1], "") << source;
  }
}

TEST(InverseRule, EveryAnswerInsideTheDomainIsKept) {
  // The check must refuse no answer that exists: each inverse computed
  // over its domain, checked forward in long double.
  auto solve = [](const std::string& line) {
    EquationSet set;
    SolveDocument(set, line);
    EXPECT_EQ(set.eqerrors()[0], "") << line;
    const ValuePtr x = set.variables()->Lookup("x");
    EXPECT_TRUE(x->HasNumberValue(true)) << line;
    return static_cast<long double>(x->numberval);
  };
  auto near = [](long double got, long double want, const std::string& line, long double units) {
    EXPECT_LE(std::fabs(got - want),
              units * 2.2e-16L * std::max(std::fabs(want), static_cast<long double>(1e-300)))
        << line;
  };
  for (int i = -100; i <= 100; ++i) {
    const double r = i / 100.0;
    const std::string sinLine = "sin(x) = " + Str(r);
    near(std::sin(solve(sinLine)), Val(Str(r)), sinLine, 1e3);
    const std::string cosLine = "cos(x) = " + Str(r);
    EXPECT_NEAR(static_cast<double>(std::cos(solve(cosLine))), Val(Str(r)), 1e-13) << cosLine;
  }
  const double exponents[] = {2, 3, 4, 5, 7, 10, -1, -2, -3, 0.5, 1.5, 0.25};
  const double results[] = {1e-300, 1e-30, 1e-5, 0.3, 1, 2, 1000, 1e30, 1e300};
  for (const double b : exponents) {
    for (const double r : results) {
      const double expected = std::pow(r, 1 / b);
      if (!std::isfinite(expected) || expected == 0 || !std::isnormal(expected)) continue;
      for (const int sign : {1, -1}) {
        const bool odd = std::fmod(b, 2) == 1 || std::fmod(b, 2) == -1;
        if (sign < 0 && !odd) continue;
        const std::string line = "x^(" + Str(b) + ") = " + (sign < 0 ? "-" : "") + Str(r);
        const long double x = solve(line);
        near(std::pow(std::fabs(x), static_cast<long double>(b)), Val(Str(r)), line, 64 * 16);
        EXPECT_EQ(x < 0, sign < 0) << line;
      }
    }
  }
  for (int e = -300; e <= 300; e += 25) {
    const std::string expLine = "exp(x) = 1e" + std::to_string(e);
    near(solve(expLine), std::log(1e1L) * e, expLine, 16);
    const std::string lnLine = "ln(x) = " + std::to_string(e * 2);
    near(solve(lnLine), std::exp(static_cast<long double>(e * 2)), lnLine, 16);
  }
  for (int e = -150; e <= 150; e += 30) {
    for (const double factor : {-3.7, 0.01, 12345.0}) {
      const std::string scale = Str(factor) + "e" + std::to_string(e);
      const std::string times = "x * " + scale + " = 7";
      near(solve(times), 7 / Val(scale), times, 8);
      const std::string over = scale + " / x = 7";
      near(solve(over), Val(scale) / 7, over, 8);
    }
  }
  for (int i = 1; i < 100; ++i) {
    const double angle = i * std::numbers::pi / 100;
    const std::string line = "atan(x, 2) = " + Str(angle);
    const long double x = solve(line);
    EXPECT_NEAR(static_cast<double>(std::atan2(2.0L, x)), Val(Str(angle)), 1e-12) << line;
  }
}

TEST(GuessAndRange, PickTheAnswerAmongSeveral) {
  RunSolveCases({
      // The range holds one answer.
      {"sin(x) = 0", "x?3:3.141592653589793", "x=3.141592653589793~15", "Solved"},
      {"x^2 = 4", "x?1:3", "x=2~15", "Solved"},
      {"x^2 = 4", "x?-3:-1", "x=-2~15", "Solved"},
      {"sin(x) = 0.5", "x?-4:-3", "x=-3.665191429188092~14", "Solved"},
      {"cos(x) = 0.5", "x?4:6", "x=5.235987755982989~14", "Solved"},
      // No range: the guess picks the nearest answer.
      {"x^2 = 4", "x?-3", "x=-2~15", "Solved"},
      {"x^2 = 4", "x?3", "x=2~15", "Solved"},
      {"x^4 = 81", "x?-1", "x=-3~15", "Solved"},
      {"sin(x) = 0.5", "x?2.5", "x=2.6179938779914944~14", "Solved"},
      {"sin(x) = 0.5", "x?7", "x=6.806784082777885~14", "Solved"},
      {"sin(x) = 0", "x?-3", "x=-3.141592653589793~14", "Solved"},
      {"cos(x) = 0.5", "x?5", "x=5.235987755982989~14", "Solved"},
      {"cos(x) = 0.5", "x?-1", "x=-1.0471975511965976~14", "Solved"},
      // The guess of a variable inside the expression inverted counts too.
      {"(x - 1)^2 = 4", "x?-3", "x=-1~15", "Solved"},
      {"(x - 1)^2 = 4", "x?2", "x=3~15", "Solved"},
      {"sin(2*x) = 0", "x?1.5", "x=1.570796326794897~14", "Solved"},
      {"(1 - x)^2 = 4\rx = y + 10", "y?-12", "x=-1~15; y=-11~15", "Solved"},
      // Neither: the principal answer, as before.
      {"x^2 = 4", "", "x=2~15"},
      {"sin(x) = 0.5", "", "x=0.5235987755982988~14"},
      {"cos(x) = 0.5", "", "x=1.0471975511965976~14"},
  });
}

TEST(GuessAndRange, NothingOutsideTheRangeIsSolved) {
  RunSolveCases({
      {"x^2 = 4", "x?-5:-3", "x=?", "No sign change in range", kNoSolutionInRange},
      {"x^3 = 8", "x?5:10", "x=?", "No sign change in range", kNoSolutionInRange},
      {"x = 5", "x?0:1", "x=?", "No sign change in range", kNoSolutionInRange},
      {"sin(x) = 0.5", "x?1:2", "x=?", "No sign change in range", kNoSolutionInRange},
      // An answer outside reached through an expression is left to
      // bisection, which finds the one inside.
      {"(x - 1)^2 = 4", "x?-5:0", "x=-1~6", "Solved"},
      {"y = x + 1\ry^2 = 9", "x?-10:0", "x=-4~6; y=-3~6", "Solved"},
  });
}

TEST(GuessAndRange, ThePowerRuleAndTheProductAgreeFromTheSameGuess) {
  for (const char* guess : {"x?-3", "x?-0.5", "x?0.5", "x?3"}) {
    EquationSet power;
    SolveDocument(power, "x^2 = 4", guess);
    EquationSet product;
    SolveDocument(product, "x*x = 4", guess);
    const double p = power.variables()->Lookup("x")->numberval;
    const double q = product.variables()->Lookup("x")->numberval;
    EXPECT_NEAR(p, q, 1e-6) << guess;
    EXPECT_NEAR(std::fabs(p), 2, 1e-15) << guess;
  }
}

TEST(PowerRule, NewtonSolvesASetWrittenWithAPowerAsWithAProduct) {
  // x1 + x2 + x3 = 6, (x2 - 2 x3)^2 = 1 and x1 x3 = 2: with d = x2 - 2 x3
  // = 1, 3 x3^2 - 5 x3 + 2 = 0 (x3 = 1 or 2/3); with d = -1, 3 x3^2 - 7 x3
  // + 2 = 0 (x3 = 2 or 1/3). Newton starts 3% away from each root.
  const struct {
    double x1, x2, x3;
  } roots[] = {{2, 3, 1}, {3, 7.0 / 3, 2.0 / 3}, {1, 3, 2}, {6, -1.0 / 3, 1.0 / 3}};
  for (const auto& root : roots) {
    const std::string inputs =
        "x1?" + Str(root.x1 * 1.03) + "; x2?" + Str(root.x2 * 0.97) + "; x3?" + Str(root.x3 * 1.03);
    const std::string expected =
        "x1=" + Str(root.x1) + "~9; x2=" + Str(root.x2) + "~9; x3=" + Str(root.x3) + "~9";
    for (const char* square : {"(x2 - 2*x3)^2", "(x2 - 2*x3)*(x2 - 2*x3)"}) {
      EquationSet set;
      const std::string source = "x1 + x2 + x3 = 6\r" + std::string(square) + " = 1\rx1*x3 = 2";
      const auto outcome = SolveDocument(set, source, inputs);
      EXPECT_EQ(outcome.solver, "Solved") << source << " | " << inputs;
      ExpectValues(set, expected, source + " | " + inputs);
    }
  }
  // With = 0 the product's residual has a double root; the power's inverse
  // leaves the simple equation x2 = 2 x3, and (6 - 3 x3) x3 = 2 gives
  // x3 = 1 + 1/sqrt(3).
  const long double x3 = 1 + 1 / std::sqrt(3.0L);
  EquationSet set;
  const auto outcome =
      SolveDocument(set, "x1 + x2 + x3 = 6\r(x2 - 2*x3)^2 = 0\rx1*x3 = 2", "x1?1.5; x2?3; x3?1.5");
  EXPECT_EQ(outcome.solver, "Solved");
  ExpectValues(set,
               "x1=" + Str(static_cast<double>(6 - 3 * x3)) +
                   "~9; x2=" + Str(static_cast<double>(2 * x3)) +
                   "~9; x3=" + Str(static_cast<double>(x3)) + "~9",
               "(x2 - 2*x3)^2 = 0");
}

}  // namespace
}  // namespace tamrix

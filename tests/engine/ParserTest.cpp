/*
 * Tests for the expression parser. A fresh Parser is built for each line, and each test checks
 * either the text form of the tree it returns or the exact error text it reports. The cases cover
 * operator grouping, number and name scanning, the weight table, nesting limits and call node
 * layout. They also cover assignment checks and the text forms of Operand and Operator.
 */
#include <gtest/gtest.h>

#include "engine/expressions/Operator.h"
#include "engine/parsing/Parser.h"

namespace tamrix {
namespace {

// Holds one parse's outcome: a null tree goes with an error text, except for blank and comment
// lines.
struct Parsed {
  OperandPtr tree;
  std::string error;
};

// Builds and initializes a new parser per call, so no parser state carries from one case to the
// next.
Parsed ParseLine(const std::string& text, bool prefersLeft = false) {
  Parser parser;
  parser.Initialize();
  parser.ParsePrefersLeft = prefersLeft;
  Parsed result;
  // Seeds the error with text, so a later check that it equals "" shows Parse clears it on success
  // rather than leaving it as found.
  result.error = "junk";
  result.tree = parser.Parse(text, result.error);
  return result;
}

// Pairs an input line with the tree's text form. Binary operators show as "[op]" inside
// parentheses, unary ones as "[u-]", "[u+]" or "[u(]", and a call shows as "f(args)".
struct GroupingCase {
  const char* line;
  const char* tree;
};

TEST(Parser, GroupsByPrecedenceAndToTheLeft) {
  const GroupingCase cases[] = {
      {"a - b - c", "((a[-]b)[-]c)"},
      {"a ^ b ^ c", "((a[^]b)[^]c)"},
      {"x = y = z", "((x[=]y)[=]z)"},
      {"a + b * c", "(a[+](b[*]c))"},
      {"-a ^ 2", "([u-](a[^]2))"},
      {"-a * b", "(([u-]a)[*]b)"},
      {"2 * -3", "(2[*]([u-]3))"},
      {"a ^ -b ^ c", "(a[^]([u-](b[^]c)))"},
      {"(a + b) * c", "(([u(](a[+]b))[*]c)"},
      {"y = f(a, b + c)", "(y[=]f(a,(b[+]c)))"},
      {"y = a + b * c", "(y[=](a[+](b[*]c)))"},
      {"y = +a", "(y[=]([u+]a))"},
      {"f()", "f()"},
      {"f (x)", "f(x)"},
      {"a ^ b(c)", "(a[^]b(c))"},
      {"s = \"say \"\"hi\"\"\"", "(s[=]\"say \"hi\"\")"},
      {"s = \"open", "(s[=]\"open\")"},
      // Numbers with exponents, in the forms the Output column shows; a
      // name may hold digits and "e" after its first letter.
      {"y = 1e-5", "(y[=]1e-05)"},
      {"y = 2.5E+3 * 1e5", "(y[=](2500[*]100000))"},
      {"y = .5e1-1E-1", "(y[=](5[-]0.1))"},
      {"y = 3e+20^2", "(y[=](3e+20[^]2))"},
      {"y = x1e2 - x1e-2", "(y[=]((x1e2[-]x1e)[-]2))"},
      // No exponent digits, or more than digits after the sign: a name as
      // before, then the operator.
      {"y = 1e - 5", "(y[=](1e[-]5))"},
      {"y = 2e+x", "(y[=](2e[+]x))"},
      {"y = 1e-5x", "(y[=](1e[-]5x))"},
      {"y = .e-5", "(y[=](.e[-]5))"},
      {"y = 2x + .5", "(y[=](2x[+]0.5))"},
      {"y = 1.2.3", "(y[=]1.2)"},
      {"y\n = 1", "(y\n[=]1)"},
  };
  for (const auto& c : cases) {
    Parsed p = ParseLine(c.line);
    // ASSERT ends the whole test at the first null tree, so later cases go unchecked; the error
    // text is printed to show why it failed.
    ASSERT_TRUE(p.tree) << c.line << ": " << p.error;
    EXPECT_EQ(p.error, "") << c.line;
    EXPECT_EQ(p.tree->ToString(), c.tree) << c.line;
  }
}

// With ParsePrefersLeft set, equal weights group to the right: "a - b - c" becomes
// "(a[-](b[-]c))".
TEST(Parser, PrefersLeftGroupsEqualWeightsToTheRight) {
  EXPECT_EQ(ParseLine("a - b - c", true).tree->ToString(), "(a[-](b[-]c))");
  EXPECT_EQ(ParseLine("a ^ b ^ c", true).tree->ToString(), "(a[^](b[^]c))");
}

TEST(Parser, EachParserGroupsByItsOwnWeightTable) {
  // The weights are kept between parsers: a parser whose table differs
  // from the last one's, and one after it with the first table again, each
  // group by their own.
  auto parse = [](const std::string& weights) {
    Parser parser;
    parser.Initialize();
    parser.ParsePrefersLeft = false;
    // An empty string keeps the table Initialize set.
    if (!weights.empty()) parser.OperatorWeights = weights;
    std::string error;
    const OperandPtr tree = parser.Parse("a + b * c", error);
    // A failed parse returns its message, so a mismatch shows why.
    return tree ? tree->ToString() : "error: " + error;
  };
  // Here "+" has weight 4 and "*" weight 2, so "+" binds first and "a + b * c" becomes
  // "((a[+]b)[*]c)".
  const std::string plusFirst = "(b==1)(b+=4)(b-=2)(b*=2)(b/=4)(u-=8)(u+=8)(b^=9)";
  // Two rounds alternate the tables, so a table left over from the parser before would show as a
  // wrong grouping.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(parse(""), "(a[+](b[*]c))");
    EXPECT_EQ(parse(plusFirst), "((a[+]b)[*]c)");
  }
}

struct ErrorCase {
  const char* line;
  const char* error;
};

// Every line here must give a null tree and exactly the listed message.
TEST(Parser, ReportsEachErrorText) {
  const ErrorCase cases[] = {
      {"x =", "Missing operand"},
      {"x = -", "Missing operand"},
      {"f(a,", "Missing operand"},
      {"a = b[1]", "Missing operand"},
      {"()", "Right parenthesis is not a unary operator"},
      {"f(a,)", "Right parenthesis is not a unary operator"},
      {"x = (a +)", "Right parenthesis is not a unary operator"},
      {"= x", "= is not a unary operator"},
      {"x = * 2", "* is not a unary operator"},
      {"x = 1 'remark", "Expected an operator instead of 'remark"},
      {"x y", "Expected an operator instead of y"},
      {"x \"text\"", "Expected an operator instead of text"},
      // A bracket left open, or closed without being opened.
      {"x = (a + b", "Missing right parenthesis"},
      {"u = (1 + 2", "Missing right parenthesis"},
      {"y = sin(x", "Missing right parenthesis"},
      {"y = atan(a, b", "Missing right parenthesis"},
      {"y = f(g(x)", "Missing right parenthesis"},
      {"y = ((a) + b", "Missing right parenthesis"},
      {"x = a)", "Unmatched right parenthesis"},
      {"x = (a))", "Unmatched right parenthesis"},
      {"y = sin(x))", "Unmatched right parenthesis"},
      {"a) = b", "Unmatched right parenthesis"},
      {"(a, b)", "Misplaced comma"},
      {"x = a, b", "Misplaced comma"},
  };
  for (const auto& c : cases) {
    Parsed p = ParseLine(c.line);
    EXPECT_FALSE(p.tree) << c.line;
    EXPECT_EQ(p.error, c.error) << c.line;
  }
}

// These lines give no tree but also no error, which sets them apart from the cases above.
TEST(Parser, BlankAndCommentLinesGiveNothingWithoutError) {
  for (const char* line : {"", "   \t ", "' a comment", "  \t'x = 1"}) {
    Parsed p = ParseLine(line);
    EXPECT_FALSE(p.tree) << '"' << line << '"';
    EXPECT_EQ(p.error, "") << '"' << line << '"';
  }
}

// Nested(2) gives "x = ((a))".
std::string Nested(int depth) {
  return "x = " + std::string(depth, '(') + "a" + std::string(depth, ')');
}

// 32 pairs of parentheses still parse, while 33 pairs, 40 unary signs or 20 open calls each give
// the depth error and no tree.
TEST(Parser, NestingBeyondTheStacksIsAnErrorNotAnOverflow) {
  Parsed fits = ParseLine(Nested(32));
  EXPECT_TRUE(fits.tree) << fits.error;

  Parsed deep = ParseLine(Nested(33));
  EXPECT_FALSE(deep.tree);
  EXPECT_EQ(deep.error, "Expression is nested too deeply");

  Parsed signs = ParseLine("x = " + std::string(40, '-') + "a");
  EXPECT_FALSE(signs.tree);
  EXPECT_EQ(signs.error, "Expression is nested too deeply");

  std::string calls = "x = ";
  for (int i = 0; i < 20; ++i) calls += "f(1, ";
  calls += "a";
  Parsed commas = ParseLine(calls);
  EXPECT_FALSE(commas.tree);
  EXPECT_EQ(commas.error, "Expression is nested too deeply");
}

TEST(Parser, OverlongChainsAreRefusedButLongOnesParse) {
  // chain(3) gives "y = a + a + a"; each added term deepens the left-grouped tree by one.
  auto chain = [](int terms) {
    std::string line = "y = a";
    for (int i = 1; i < terms; ++i) line += " + a";
    return line;
  };
  EXPECT_TRUE(ParseLine(chain(Parser::kMaxTreeDepth - 1)).tree);
  Parsed tooLong = ParseLine(chain(Parser::kMaxTreeDepth + 5));
  EXPECT_FALSE(tooLong.tree);
  EXPECT_EQ(tooLong.error, "Expression is nested too deeply");
}

TEST(Parser, CallNodesHoldTheirOperandsInOrder) {
  Parsed p = ParseLine("y = f(a, b, c)");
  ASSERT_TRUE(p.tree);
  // The root is the "=" node; its operand 1 is the right side, the call node.
  const Operator& call = *p.tree->operatorval->operands[1]->operatorval;
  EXPECT_EQ(call.operator_, "(");
  // The count is four, the name plus three arguments: operand 0 is "f" and operand 3 is the last
  // argument "c".
  EXPECT_EQ(call.noperands, 4);
  EXPECT_EQ(call.operands.size(), 5u);  // one slot more than filled
  EXPECT_EQ(call.operands[0]->stringval, "f");
  EXPECT_EQ(call.operands[3]->stringval, "c");
}

TEST(Parser, AssignmentNeedsANameOnTheLeft) {
  Parser parser;
  parser.Initialize();
  std::string error;
  OperandPtr ok = parser.ParsePossibleAssignment("x = 1", error);
  ASSERT_TRUE(ok);
  // A valid assignment's root operator is "a", not "=".
  EXPECT_EQ(ok->operatorval->operator_, "a");
  EXPECT_FALSE(parser.ParsePossibleAssignment("x + 1 = 2", error));
  EXPECT_EQ(error, "Left hand side of assignment is not a variable name");
}

TEST(Operand, TextForms) {
  Operand empty;
  EXPECT_EQ(empty.ToString(), "");
  Operand o;
  o.SetIdentifier("name");
  // SetNumeric changes kind to "number" but keeps stringval "name", while ToString prints the
  // numeric text "2.5".
  o.SetNumeric("2.5");
  EXPECT_EQ(o.kind, "number");
  EXPECT_EQ(o.stringval, "name");
  EXPECT_EQ(o.ToString(), "2.5");
  Operand s;
  s.SetString("a\"b");
  // A string prints inside quotes, with an inner quote left single.
  EXPECT_EQ(s.ToString(), "\"a\"b\"");

  Operator node;
  // A default node, like a "+" node with three operands, prints "HUH"; a "(" node with one operand
  // prints its name then "()".
  EXPECT_EQ(node.ToString(), "HUH");
  EXPECT_EQ(node.tolerance, 1e-6);
  EXPECT_FALSE(node.triggered);
  node.noperands = 3;
  node.operator_ = "+";
  EXPECT_EQ(node.ToString(), "HUH");
  node.operator_ = "(";
  node.noperands = 1;
  node.operands[0] = std::make_shared<Operand>(o);
  EXPECT_EQ(node.ToString(), "2.5()");
}

}  // namespace
}  // namespace tamrix

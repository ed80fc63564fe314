// The explanation queries on whole documents: what determines an
// undetermined value, which inputs to remove from an overdetermined set.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace tamrix {
namespace {

using testing::SolveDocument;

std::vector<std::string> Determiners(EquationSet& set, const std::string& name) {
  std::vector<std::string> sets{"stale"};
  const int32_t count = set.WouldDetermineValue(name, sets);
  EXPECT_EQ(count, static_cast<int32_t>(sets.size())) << name;
  return sets;
}

TEST(WouldDetermineValue, ListsTheSmallestCombinationsInCounterOrder) {
  struct Case {
    const char* source;
    const char* inputs;
    const char* target;
    std::vector<std::string> sets;
  };
  const Case cases[] = {
      {"y = a + b", "", "y", {"a, b"}},
      // x alone, or z and w together (z - w gives x): every other
      // combination holds one of these two.
      {"y = 2*x\rz = x + w", "", "y", {"x", "z, w"}},
      // Variables a, b, c with b the target: {a}, {c}, {a, c}.
      {"b = a*c", "", "b", {"a, c"}},
      // The list order is b, a, d, c: a alone, and nothing without it.
      {"b = a + 1\rd = c", "", "b", {"a"}},
      // The list order is x, a, t, r: r alone determines t, so x, r and
      // a, r and x, a, r add nothing.
      {"x = a + 1\rt = 2*r", "", "t", {"r"}},
      // Two ways of different sizes, reached out of size order: {p, q}
      // (counter value 3) comes before {s} (value 4), and {p, q, s} holds
      // both.
      {"t = p + q\rt = 3*s", "", "t", {"p, q", "s"}},
      // A trial variable counts as a real input, integrals included.
      {"y = integral(a*x, x, 0, 1)", "", "y", {"a"}},
      // Nothing else in the set.
      {"y = 2*y", "", "y", {}},
      // A value that is already known.
      {"y = a + b", "a=1; b=2", "y", {}},
      // Names the set does not hold.
      {"y = a + b", "", "q", {}},
  };
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, c.source, c.inputs);
    EXPECT_EQ(Determiners(set, c.target), c.sets) << c.source;
    EXPECT_FALSE(set.explanationIncomplete());
    EXPECT_FALSE(set.explanationAtLimit());
  }

  EquationSet never;
  EXPECT_TRUE(Determiners(never, "y").empty());
}

TEST(WouldDetermineValue, PutsEveryValueBack) {
  EquationSet set;
  SolveDocument(set, "y = a + b\rc = 2*a", "a=1");
  Determiners(set, "y");
  const ValuePtr a = set.variables()->Lookup("a");
  EXPECT_EQ(a->tag, "input");
  EXPECT_EQ(a->numberval, 1);
  EXPECT_EQ(set.variables()->Lookup("c")->numberval, 2);
  EXPECT_EQ(set.variables()->Lookup("c")->tag, "output\r");
  EXPECT_EQ(set.variables()->Lookup("y")->tag, "undefined");
  EXPECT_EQ(set.variables()->Lookup("b")->tag, "undefined");
}

TEST(WouldDetermineValue, CancelStopsWithWhatWasFound) {
  int polls = 0;
  testing::CancelScope cancel([&] { return ++polls > 4; });
  EquationSet set;
  SolveDocument(set, "y = 2*x\rz = x + w", "w=5");
  const auto sets = Determiners(set, "y");
  EXPECT_EQ(sets, (std::vector<std::string>{"x"}));
  EXPECT_TRUE(set.explanationIncomplete());
  EXPECT_FALSE(set.explanationAtLimit());  // stopped, not at the limit
  EXPECT_EQ(set.variables()->Lookup("w")->numberval, 5);
  EXPECT_EQ(set.variables()->Lookup("w")->tag, "input");
  EXPECT_EQ(set.variables()->Lookup("x")->tag, "undefined");
}

TEST(WouldDetermineValue, StopsAtItsLimitOfCombinations) {
  // s from any of r1 to r10 alone, or from the sum of the a's. The r's come
  // first in the list, so they are the counter's low ten digits: r_i alone
  // is combination 2^(i-1), every other combination that holds an r adds
  // nothing, and the a's together are the counter value with all their
  // digits set and no r's: (2^m - 1) * 2^10 for m a's. With 10 a's that is
  // within the limit of 2^20 combinations; with 11 it lies past it.
  auto source = [](int as) {
    std::string text;
    for (int i = 1; i <= 10; ++i)
      text += "s = " + std::to_string(i) + "*r" + std::to_string(i) + "\r";
    text += "s = a1";
    for (int i = 2; i <= as; ++i) text += " + a" + std::to_string(i);
    return text;
  };
  std::vector<std::string> singles;
  for (int i = 1; i <= 10; ++i) singles.push_back("r" + std::to_string(i));
  {
    EquationSet set;
    SolveDocument(set, source(10));
    std::vector<std::string> expected = singles;
    expected.push_back("a1, a2, a3, a4, a5, a6, a7, a8, a9, a10");
    EXPECT_EQ(Determiners(set, "s"), expected);
    EXPECT_FALSE(set.explanationIncomplete());
    EXPECT_FALSE(set.explanationAtLimit());
  }
  {
    EquationSet set;
    SolveDocument(set, source(11));
    const std::vector<std::string> before = testing::StateOf(set);
    EXPECT_EQ(Determiners(set, "s"), singles);
    EXPECT_TRUE(set.explanationIncomplete());
    EXPECT_TRUE(set.explanationAtLimit());
    EXPECT_EQ(testing::StateOf(set), before);
  }
}

TEST(ConflictsWithoutInputs, OnlyWhenTheEquationsContradictOneAnother) {
  struct Case {
    const char* source;
    const char* inputs;
    bool conflict;
  };
  const Case cases[] = {
      // 3 + 4 is not 10, whatever is given.
      {"a + b = 10\ra = 3\rb = 4", "", true},
      {"a + b = 10\ra = 3\rb = 4", "a=3", true},
      {"1 = 2", "", true},
      // The inputs contradict the equation; without them nothing does.
      {"y = 2*x", "x=1; y=4", false},
      {"a + b = 10\ra = 3", "b=4", false},
      // Two lines that agree are no conflict, though both fix a.
      {"a = 3\ra = 3\ry = 2*x", "x=1; y=4", false},
      {"y = 2*x", "", false},
  };
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, c.source, c.inputs);
    ASSERT_TRUE(set.IsOverdetermined() || !c.conflict) << c.source;
    const std::vector<std::string> before = testing::StateOf(set);
    EXPECT_EQ(set.ConflictsWithoutInputs(), c.conflict) << c.source << " with " << c.inputs;
    EXPECT_EQ(testing::StateOf(set), before) << c.source;
  }
  EquationSet never;
  EXPECT_FALSE(never.ConflictsWithoutInputs());
}

std::vector<std::string> Cures(EquationSet& set, int32_t depth) {
  auto candidates = std::make_shared<VariableSet>();
  for (int32_t i = 0; i < set.variables()->nvariables; ++i) {
    if (set.variables()->variables[i]->value->tag == "input")
      candidates->Add(set.variables()->variables[i]);
  }
  int32_t count = 0;
  std::vector<VariableSetPtr> sets;
  set.SetsToUnset(count, sets, depth, candidates, std::make_shared<VariableSet>());
  std::vector<std::string> texts;
  for (int32_t i = 0; i < count; ++i) texts.push_back(sets[i]->asString());
  return texts;
}

TEST(SetsToUnset, SearchesDepthFirstInListOrder) {
  // Only removing a and b together cures the set.
  const char* source = "a = 1\rb = 2\rz = c";
  const char* inputs = "a=5; b=7; c=3";
  EquationSet set;
  SolveDocument(set, source, inputs);
  ASSERT_TRUE(set.IsOverdetermined());
  EXPECT_EQ(Cures(set, 2),
            (std::vector<std::string>{"a, b", "a, c, b", "b, a", "b, c, a", "c, a, b", "c, b, a"}));
  EXPECT_FALSE(set.explanationIncomplete());
  EXPECT_TRUE(Cures(set, 0).empty());
  // Every input is back; the set is as overdetermined as before.
  EXPECT_EQ(set.variables()->Lookup("a")->tag, "input");
  EXPECT_EQ(set.variables()->Lookup("c")->numberval, 3);
  EXPECT_TRUE(set.IsOverdetermined());

  EquationSet single;
  SolveDocument(single, "y = a + b", "a=1; b=2; y=4");
  EXPECT_EQ(Cures(single, 0), (std::vector<std::string>{"y", "a", "b"}));

  EquationSet none;
  SolveDocument(none, "1 = 2");
  EXPECT_TRUE(Cures(none, 3).empty());
}

TEST(SetsToUnset, CancelStopsAndRestores) {
  int polls = 0;
  testing::CancelScope cancel([&] { return ++polls > 4; });
  EquationSet set;
  SolveDocument(set, "a = 1\rb = 2\rz = c", "a=5; b=7; c=3");
  EXPECT_EQ(Cures(set, 2), (std::vector<std::string>{"a, b", "a, c, b"}));
  EXPECT_TRUE(set.explanationIncomplete());
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(set.variables()->Lookup(name)->tag, "input");
}

TEST(Explanations, LeaveTheSetExactlyAsTheyFoundIt) {
  // Every value (computed ones and those only a solver gave included),
  // every flag and every line text, after each of the four queries.
  struct StateCase {
    const char* source;
    const char* inputs;
    const char* target;  // for WouldDetermineValue and the two others
  };
  const StateCase cases[] = {
      {"y1 = integral(y2*x, x, 0, 2)\ry2 = integral(q*x, x, 0, 2)\ry3 = integral(x, x, 0, 2)", "",
       "y1"},
      {"y = integral(a*x, x, 0, 1)\rz = derivative(y*t*t, t, 2)", "a=2; y=5", "z"},
      {"x*x = 2\rz = x + w", "x?1", "z"},
      {"x + y = 3\rx - y = 1\rw = 2*v", "x?0:5; y?0:5", "w"},
      {"a = 1\rb = 2\rz = c", "a=5; b=7; c=3", "z"},
      {"y = 1/0\rw = ln(v)", "", "w"},
  };
  for (const auto& c : cases) {
    EquationSet set;
    SolveDocument(set, c.source, c.inputs);
    const std::vector<std::string> before = testing::StateOf(set);
    std::vector<std::string> sets;
    set.WouldDetermineValue(c.target, sets);
    EXPECT_EQ(testing::StateOf(set), before) << c.source << ": WouldDetermineValue";
    Cures(set, 3);
    EXPECT_EQ(testing::StateOf(set), before) << c.source << ": SetsToUnset";
    set.WouldOverdetermine(c.target);
    EXPECT_EQ(testing::StateOf(set), before) << c.source << ": WouldOverdetermine";
    set.WouldFixOverdetermine(c.target);
    EXPECT_EQ(testing::StateOf(set), before) << c.source << ": WouldFixOverdetermine";
  }

  // A cancel during an explanation stops it; the set is still as found.
  int polls = 0;
  testing::CancelScope cancel([&] { return ++polls > 3; });
  EquationSet set;
  SolveDocument(set, "y = integral(a*x*b*c, x, 0, 1)\rz = y + d", "d=1");
  const std::vector<std::string> before = testing::StateOf(set);
  std::vector<std::string> sets;
  set.WouldDetermineValue("z", sets);
  EXPECT_TRUE(set.explanationIncomplete());
  EXPECT_EQ(testing::StateOf(set), before);
}

TEST(Explanations, ReportTheirProgress) {
  {
    // Combinations of the other variables tried, of all 2^(n-1) - 1.
    testing::ProgressScope progress;
    EquationSet set;
    SolveDocument(set, "y = 2*x\rz = x + w");
    std::vector<std::string> sets;
    set.WouldDetermineValue("y", sets);
    const std::vector<std::pair<long long, long long>> expected = {{0, 7}, {1, 7}, {2, 7}, {3, 7},
                                                                   {4, 7}, {5, 7}, {6, 7}, {7, 7}};
    EXPECT_EQ(progress.reports, expected);
  }
  {
    // Candidates tried at the top of the search, nested searches silent.
    testing::ProgressScope progress;
    EquationSet set;
    SolveDocument(set, "a = 1\rb = 2\rz = c", "a=5; b=7; c=3");
    Cures(set, 2);
    const std::vector<std::pair<long long, long long>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(progress.reports, expected);
  }
}

TEST(WouldOverdetermine, AndWouldFixOverdetermine) {
  EquationSet set;
  SolveDocument(set, "y = 2*x", "y=4");
  EXPECT_TRUE(set.WouldOverdetermine("x"));
  EXPECT_FALSE(set.WouldOverdetermine("q"));
  EXPECT_EQ(set.WouldFixOverdetermine("x")->asString(), "y");
  EXPECT_EQ(set.WouldFixOverdetermine("q")->nvariables, 0);
  // The queries leave the set as they found it.
  EXPECT_EQ(set.variables()->Lookup("x")->numberval, 2);
  EXPECT_EQ(set.variables()->Lookup("y")->tag, "input");

  EquationSet free;
  SolveDocument(free, "y = 2*x");
  EXPECT_FALSE(free.WouldOverdetermine("x"));
  EquationSet never;
  EXPECT_FALSE(never.WouldOverdetermine("x"));
  EXPECT_EQ(never.WouldFixOverdetermine("x")->nvariables, 0);
}

}  // namespace
}  // namespace tamrix

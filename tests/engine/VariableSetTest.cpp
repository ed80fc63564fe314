/*
 * Checks VariableSet: sharing one Value per name, parent lookup through binding sets, and which of
 * its copies share Variables and Values. Also covers parsing a name list, and the binary record
 * round trip with its failure on truncated input.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/expressions/VariableSet.h"
#include "platform/core/BinaryStream.h"

namespace tamrix {
namespace {

TEST(VariableSet, AddByNameSharesOneValuePerName) {
  auto set = std::make_shared<VariableSet>();
  ValuePtr a = set->Add("a");
  EXPECT_EQ(a->type, "");
  EXPECT_EQ(a->tag, "");
  // Adding a name twice returns the same Value and does not grow the set.
  EXPECT_EQ(set->Add("a"), a);
  set->Add("b");
  EXPECT_EQ(set->nvariables, 2);
  EXPECT_EQ(set->Lookup("a"), a);
  // Lookup is case sensitive and gives nullptr when a name is missing.
  EXPECT_EQ(set->Lookup("A"), nullptr);
  EXPECT_EQ(set->asString(), "a, b");
  EXPECT_EQ(VariableSet().asString(), "");
}

TEST(VariableSet, BindingSetsFallBackToTheirParent) {
  auto outer = std::make_shared<VariableSet>();
  ValuePtr x = outer->Add("x");
  ValuePtr y = outer->Add("y");
  auto bound = std::make_shared<Value>();
  auto inner = outer->withBinding("x", bound);
  // Lookup in a binding set checks the set's own entries first, then falls back to the parent.
  EXPECT_EQ(inner->Lookup("x"), bound);
  EXPECT_EQ(inner->Lookup("y"), y);
  EXPECT_EQ(inner->Lookup("z"), nullptr);
  // Add by name does not look at the parent.
  ValuePtr innerY = inner->Add("y");
  EXPECT_NE(innerY, y);
  // The inner set holds the bound x and its own new y.
  EXPECT_EQ(inner->nvariables, 2);
  EXPECT_EQ(outer->Lookup("x"), x);
}

TEST(VariableSet, CopiesShareOrDuplicateAsNamed) {
  auto set = std::make_shared<VariableSet>();
  set->Add("a")->SetRange(1, 2);
  set->Add("b");
  set->Add("c");

  auto deep = set->copy();
  EXPECT_EQ(deep->nvariables, 3);
  EXPECT_NE(deep->variables[0]->value, set->variables[0]->value);
  // copy() makes new Values, and like Value::copy it drops the range.
  EXPECT_FALSE(deep->variables[0]->value->hasRange);
  EXPECT_EQ(deep->variables[0]->value->guess2, 0);

  auto without = set->CopyWithout(set->variables[1]);
  EXPECT_EQ(without->asString(), "a, c");
  without->variables[1]->value->SetNumberInput(4);
  // CopyWithout shares Values, so the input set through `without` shows up in the original set's
  // c.
  EXPECT_EQ(set->variables[2]->value->numberval, 4);  // shared

  auto added = without->CopyWithAdded(set->variables[1]);
  EXPECT_EQ(added->asString(), "a, c, b");
  // The copies have Variable objects of their own, yet the one passed to CopyWithAdded is kept as
  // the very same pointer.
  EXPECT_NE(added->variables[0], set->variables[0]);
  EXPECT_EQ(added->variables[2], set->variables[1]);

  added->Add(set->variables[1]);  // the same object: unchanged
  EXPECT_EQ(added->nvariables, 3);
  auto twin = std::make_shared<Variable>();
  twin->name = "a";
  twin->value = std::make_shared<Value>();
  added->Add(twin);  // another object of the same name: appended
  EXPECT_EQ(added->nvariables, 4);
  // Lookup returns the first Variable of that name.
  EXPECT_EQ(added->Lookup("a"), added->variables[0]->value);
}

TEST(VariableSet, FromStringKeepsBlanksAndMergesRepeats) {
  VariableSet set;
  set.fromString("a, b,a");
  EXPECT_EQ(set.nvariables, 2);
  // Names are split on commas without trimming, so " b" keeps its space, and the repeated "a"
  // merges into one entry.
  EXPECT_EQ(set.variables[1]->name, " b");
  EXPECT_NE(set.Lookup(" b"), nullptr);
}

TEST(VariableSet, LookupSeesVariablesAppendedDirectly) {
  VariableSet set;
  set.Add("a");
  auto v = std::make_shared<Variable>();
  v->name = "late";
  v->value = std::make_shared<Value>();
  set.variables.push_back(v);
  // Lookup uses nvariables, so a direct push_back must update the count by hand.
  set.nvariables = 2;
  EXPECT_EQ(set.Lookup("late"), v->value);
}

TEST(VariableSet, RecordRoundTripGivesNewValues) {
  VariableSet set;
  set.Add("x")->SetNumberInput(3);
  set.variables[0]->comment = "a comment";
  set.variables[0]->status = "ok";
  auto buffer = std::make_shared<std::stringstream>();
  BinaryStream stream(buffer);
  set.writeTo(stream, 8);

  VariableSet read;
  read.readFrom(stream, 8);
  ASSERT_EQ(read.nvariables, 1);
  EXPECT_EQ(read.variables[0]->name, "x");
  EXPECT_EQ(read.variables[0]->comment, "a comment");
  EXPECT_EQ(read.variables[0]->status, "ok");
  EXPECT_EQ(read.Lookup("x")->numberval, 3);
  // Reading gives new Values rather than the writer's own.
  EXPECT_NE(read.Lookup("x"), set.Lookup("x"));

  auto truncated = std::make_shared<std::stringstream>(buffer->str().substr(0, 10));
  BinaryStream partial(truncated);
  EXPECT_THROW(read.readFrom(partial, 8), StreamError);
  // A failed read leaves the set as it was.
  EXPECT_EQ(read.nvariables, 1);  // unchanged by the failed read
}

}  // namespace
}  // namespace tamrix

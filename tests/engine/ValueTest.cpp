/*
 * Checks Value's state predicates, its text forms, how guesses and ranges survive copying, and its
 * versioned binary record. Each test builds Values through the public setters and then asserts on
 * fields or predicates. The record tests write to a BinaryStream over a stringstream and read back
 * from that same stream. The expected byte counts therefore pin the record's layout for each
 * version.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "engine/expressions/Value.h"
#include "platform/core/BinaryStream.h"

namespace tamrix {
namespace {

// The boolean passed to HasNumberValue and HasErrorValue selects the numeric mode (true) or the
// structural mode (false). A table of cases fixes the answer each setter produces in both modes.
TEST(Value, PredicatesInBothModes) {
  struct Case {
    const char* what;
    std::function<void(Value&)> make;
    bool hasValue, numeric, structural, errorNumeric, errorStructural;
  };
  const Case cases[] = {
      {"new", [](Value&) {}, false, false, false, false, false},
      {"input", [](Value& v) { v.SetNumberInput(2); }, true, true, true, false, true},
      {"output", [](Value& v) { v.SetNumberOutput(2); }, true, true, true, false, true},
      {"error", [](Value& v) { v.SetErrorValue("Division by zero"); }, false, false, true, true,
       true},
      {"undefined",
       [](Value& v) {
         // SetUndefined after an input clears every predicate, although the next test shows that
         // numberval still holds 5.
         v.SetNumberInput(5);
         v.SetUndefined();
       },
       false, false, false, false, false},
      {"constant",
       [](Value& v) {
         // A constant is numeric in both modes, but unlike an input it is not an error in the
         // structural mode.
         v = Value(3.0);
         v.tag = std::string(kTagConstant);
       },
       true, true, true, false, false},
      {"string", [](Value& v) { v.SetStringValue("t"); }, true, false, false, false, false},
      {"output without CR", [](Value& v) { v.tag = "output"; }, false, false, false, false, false},
  };
  // A fresh Value per case, so no setter sees state left by an earlier case.
  for (const auto& c : cases) {
    Value v;
    c.make(v);
    EXPECT_EQ(v.HasValue(), c.hasValue) << c.what;
    EXPECT_EQ(v.HasNumberValue(true), c.numeric) << c.what;
    EXPECT_EQ(v.HasNumberValue(false), c.structural) << c.what;
    EXPECT_EQ(v.HasErrorValue(true), c.errorNumeric) << c.what;
    EXPECT_EQ(v.HasErrorValue(false), c.errorStructural) << c.what;
  }
}

TEST(Value, SettersAndTextForms) {
  Value v;
  EXPECT_EQ(v.toString(), "Unknown value of type - ");
  v.SetNumberInput(5);
  v.SetUndefined();
  EXPECT_EQ(v.type, "undefined");
  // SetUndefined writes "undefined" into both type and tag, and toString reports a value of
  // unknown type followed by its type.
  EXPECT_EQ(v.tag, "undefined");
  EXPECT_EQ(v.numberval, 5);
  EXPECT_EQ(v.toString(), "Unknown value of type - undefined");
  v.SetErrorValue("Log of zero");
  // SetErrorValue zeroes the number and sets the tag to "output" plus a carriage return, seven
  // characters; a bare "output" tag makes no value, as the table above shows.
  EXPECT_EQ(v.numberval, 0);
  EXPECT_EQ(v.tag, "output\r");
  EXPECT_EQ(v.tag.size(), 7u);
  EXPECT_EQ(v.toString(), "ERROR: Log of zero");
  v.SetNumberValue(0.5);
  EXPECT_EQ(v.toString(), "0.5");
  EXPECT_EQ(Value(std::string("hi")).toString(), "hi");
  EXPECT_EQ(Value(std::string("hi")).tag, "input");
}

TEST(Value, GuessRangeAndCopies) {
  Value v;
  v.SetGuess(2);
  v.SetNumberInput(7);
  EXPECT_TRUE(v.hasGuess);
  EXPECT_EQ(v.guess, 2);
  v.SetRange(-1, 4);
  // SetRange overwrites guess with the low end, stores the high end in guess2, and sets hasGuess.
  EXPECT_TRUE(v.hasGuess);
  EXPECT_TRUE(v.hasRange);
  EXPECT_EQ(v.guess, -1);
  EXPECT_EQ(v.guess2, 4);
  v.claimedBy = "inner solver";

  // copy() keeps the number and the guess but drops the range, guess2 and claimedBy.
  auto c = v.copy();
  EXPECT_FALSE(c->hasRange);
  EXPECT_EQ(c->guess2, 0);
  EXPECT_EQ(c->guess, -1);
  EXPECT_TRUE(c->hasGuess);
  EXPECT_EQ(c->claimedBy, "");
  EXPECT_EQ(c->numberval, 7);

  Value ranged;
  ranged.SetRange(1, 2);
  // copyFrom leaves the target's range and guess2 in place.
  ranged.copyFrom(*c);
  EXPECT_TRUE(ranged.hasRange);
  EXPECT_EQ(ranged.guess2, 2);
  EXPECT_EQ(ranged.guess, -1);  // guess comes from the source
}

TEST(Value, RecordKeepsFieldsByVersion) {
  Value v;
  v.SetNumberInput(1.5);
  v.SetGuess(3);
  v.SetRange(2, 9);
  v.stringval = "abc";

  for (int version : {1, 2, 6, 7, 8}) {
    auto buffer = std::make_shared<std::stringstream>();
    BinaryStream stream(buffer);
    v.writeTo(stream, version);
    // Strings carry a one-byte length and the text a two-byte one, so version 1 takes 21 bytes,
    // versions 2 to 6 take 36, and versions 7 and 8 take 45.
    const size_t base = 1 + 0 + 1 + 6 + 8 + 2 + 3;  // error, type, number, length, text
    size_t expected = base;
    if (version > 1) expected += 1 + 5 + 8 + 1;
    if (version > 6) expected += 1 + 8;
    EXPECT_EQ(buffer->str().size(), expected) << version;

    Value r;
    // These fields are preset so that fields absent from an older version are seen to keep the
    // reader's previous values.
    r.tag = "kept";
    r.guess2 = -4;
    r.readFrom(stream, version);
    EXPECT_EQ(r.type, "number");
    EXPECT_EQ(r.numberval, 1.5);
    EXPECT_EQ(r.stringval, "abc");
    EXPECT_EQ(r.tag, version > 1 ? "input" : "kept") << version;
    EXPECT_EQ(r.hasGuess, version > 1) << version;
    EXPECT_EQ(r.hasRange, version > 6) << version;
    EXPECT_EQ(r.guess2, version > 6 ? 9 : -4) << version;
  }
}

TEST(Value, RecordRefusesBadLengths) {
  Value v;
  v.stringval = std::string(40000, 'x');
  auto buffer = std::make_shared<std::stringstream>();
  BinaryStream stream(buffer);
  // The text is too long for the record, and the failure happens before any byte is written.
  EXPECT_THROW(v.writeTo(stream, 8), StreamError);
  EXPECT_EQ(buffer->str(), "");

  // error "", type "", numberval, then a negative text length.
  std::string bytes("\0\0", 2);
  bytes += std::string(8, '\0');
  bytes += "\xFF\xFF";
  auto input = std::make_shared<std::stringstream>(bytes);
  BinaryStream in(input);
  Value r;
  EXPECT_THROW(r.readFrom(in, 1), StreamError);
}

}  // namespace
}  // namespace tamrix

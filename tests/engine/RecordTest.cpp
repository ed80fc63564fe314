// The equation set's record inside a document: golden bytes of version 8,
// records of older versions, damaged records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "engine/EquationSet.h"
#include "platform/core/BinaryStream.h"

namespace tamrix {
namespace {

// Reads each pair of hex digits as one byte, so "0a1f" gives the bytes 0x0a and 0x1f; a lone
// trailing digit is dropped by the i + 1 bound, and std::stoi throws on a pair that is not hex.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Pairs a string buffer with a BinaryStream over it; `buffer` is declared first so that it is
// built before `stream` takes it, and the constructor fills the buffer only after the stream
// already holds it.
struct Memory {
  std::shared_ptr<std::stringstream> buffer = std::make_shared<std::stringstream>();
  BinaryStream stream{buffer};
  explicit Memory(const std::string& bytes = "") { buffer->str(bytes); }
};

// "y = 2*x\r", then 50, 1e-4, 1e-4, 1e-6, 3, 24: the defaults.
const char* const kVersion8 =
    "000879203d20322a780d"
    "0032"
    "3f1a36e2eb1c432d"
    "3f1a36e2eb1c432d"
    "3eb0c6f7a0b5ed8d"
    "0003"
    "0018";

// Pins the version 8 layout: a two-byte length, the text, then the settings in the order of
// kVersion8.
TEST(EquationSetRecord, WritesTheGoldenBytes) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("y = 2*x");
  Memory memory;
  set.writeTo(memory.stream, 8);
  EXPECT_EQ(memory.buffer->str(), FromHex(kVersion8));

  EquationSet never;
  never.SetDefaults();
  Memory empty;
  never.writeTo(empty.stream, 8);
  // A set with nothing parsed writes a text of length zero, so the first setting follows the two
  // length bytes at once.
  EXPECT_EQ(empty.buffer->str().substr(0, 4), FromHex("00000032"));
}

TEST(EquationSetRecord, RoundTrip) {
  EquationSet set;
  set.SetDefaults();
  set.Parse("a = b + 1\r' note\rb = 2\r");
  set.settings().maxIterations = 77;
  set.settings().derivativeFraction = 0.001;
  set.settings().constraintTolerance = 0.01;
  set.settings().IterationTolerance = 1e-9;
  set.settings().maxToRemove = 5;
  set.settings().integrationSteps = 100;
  // The input given to b is not part of the record: after reading, b is a fresh value with an
  // empty type.
  set.variables()->Lookup("b")->SetNumberInput(9);
  Memory memory;
  set.writeTo(memory.stream, 8);

  EquationSet read;
  read.SetDefaults();
  Memory in(memory.buffer->str());
  read.readFrom(in.stream, 8);
  EXPECT_EQ(read.source(), set.source());
  EXPECT_EQ(read.nequations(), 3);
  EXPECT_EQ(read.settings().maxIterations, 77);
  EXPECT_EQ(read.settings().derivativeFraction, 0.001);
  EXPECT_EQ(read.settings().constraintTolerance, 0.01);
  EXPECT_EQ(read.settings().IterationTolerance, 1e-9);
  EXPECT_EQ(read.settings().maxToRemove, 5);
  EXPECT_EQ(read.settings().integrationSteps, 100);
  // Freshly parsed: the values are new and empty.
  EXPECT_EQ(read.variables()->Lookup("b")->type, "");
  // No bytes remain, so readFrom consumed exactly the bytes writeTo produced.
  EXPECT_EQ(in.stream.Remaining(), 0);
}

TEST(EquationSetRecord, ReadsOlderVersions) {
  struct Case {
    int32_t version;
    const char* hex;
    int32_t maxIterations;
    double derivativeFraction, constraintTolerance, IterationTolerance;
    int32_t maxToRemove, integrationSteps;
  };
  const char* text = "000678203d20310d";  // "x = 1\r"
  const char* three =
      "0064"
      "3f50624dd2f1a9fc"
      "3f847ae147ae147b"
      "3e45798ee2308c3a";
  // Version 2 stores only the text, so every setting keeps its default. Version 3 adds the
  // iteration count and three doubles. Versions 4 and 5 add the count to remove. Version 6 adds
  // the integration steps.
  const Case cases[] = {
      {2, "", 50, 1e-4, 1e-4, 1e-6, 3, 24},
      {3, three, 100, 0.001, 0.01, 1e-8, 3, 24},
      {4,
       "0064"
       "3f50624dd2f1a9fc"
       "3f847ae147ae147b"
       "3e45798ee2308c3a"
       "0002",
       100, 0.001, 0.01, 1e-8, 2, 24},
      {5,
       "0064"
       "3f50624dd2f1a9fc"
       "3f847ae147ae147b"
       "3e45798ee2308c3a"
       "0002",
       100, 0.001, 0.01, 1e-8, 2, 24},
      {6,
       "0064"
       "3f50624dd2f1a9fc"
       "3f847ae147ae147b"
       "3e45798ee2308c3a"
       "0002"
       "0030",
       100, 0.001, 0.01, 1e-8, 2, 48},
  };
  for (const auto& c : cases) {
    EquationSet set;
    set.SetDefaults();
    // Each record is the same text followed by that version's settings tail.
    Memory memory(FromHex(std::string(text) + c.hex));
    set.readFrom(memory.stream, c.version);
    EXPECT_EQ(set.source(), "x = 1\r") << c.version;
    EXPECT_EQ(set.noperations(), 1) << c.version;
    EXPECT_EQ(set.settings().maxIterations, c.maxIterations) << c.version;
    EXPECT_EQ(set.settings().derivativeFraction, c.derivativeFraction) << c.version;
    EXPECT_EQ(set.settings().constraintTolerance, c.constraintTolerance) << c.version;
    EXPECT_EQ(set.settings().IterationTolerance, c.IterationTolerance) << c.version;
    EXPECT_EQ(set.settings().maxToRemove, c.maxToRemove) << c.version;
    EXPECT_EQ(set.settings().integrationSteps, c.integrationSteps) << c.version;
    EXPECT_EQ(memory.stream.Remaining(), 0) << c.version;
  }
}

// Out-of-range settings are clamped rather than refused. For example, 5000 iterations become 1000,
// 10 becomes 1, 20 to remove becomes 9, 1 step becomes 3, and NaN falls back to the default 1e-4.
TEST(EquationSetRecord, SettingsAreBroughtIntoRange) {
  // 5000 iterations, NaN, 10, 0, 20 to remove, 1 step.
  const std::string bytes = FromHex(
      "0000"
      "1388"
      "7ff8000000000000"
      "4024000000000000"
      "0000000000000000"
      "0014"
      "0001");
  EquationSet set;
  set.SetDefaults();
  Memory memory(bytes);
  set.readFrom(memory.stream, 8);
  EXPECT_EQ(set.settings().maxIterations, 1000);
  EXPECT_EQ(set.settings().derivativeFraction, 1e-4);
  EXPECT_EQ(set.settings().constraintTolerance, 1);
  EXPECT_EQ(set.settings().IterationTolerance, 1e-12);
  EXPECT_EQ(set.settings().maxToRemove, 9);
  EXPECT_EQ(set.settings().integrationSteps, 3);

  const std::string negative = FromHex(
      "0000"
      "ff38"
      "fff0000000000000"
      "7ff0000000000000"
      "bff0000000000000"
      "ffff"
      "8000");
  Memory other(negative);
  // This second read goes into the same set, so every expected value comes from this record and
  // none is left over from the first. The results show floors of 1 iteration, 0 to remove and 3
  // steps.
  set.readFrom(other.stream, 8);
  EXPECT_EQ(set.settings().maxIterations, 1);
  EXPECT_EQ(set.settings().derivativeFraction, 1e-4);
  EXPECT_EQ(set.settings().constraintTolerance, 1e-4);
  EXPECT_EQ(set.settings().IterationTolerance, 1e-12);
  EXPECT_EQ(set.settings().maxToRemove, 0);
  EXPECT_EQ(set.settings().integrationSteps, 3);
}

TEST(EquationSetRecord, RefusesDamagedRecordsAndChangesNothing) {
  const std::string damaged[] = {
      FromHex("8000"),  // negative length
      FromHex("0010"
              "7920"),                  // length beyond the bytes left
      FromHex(""),                      // nothing at all
      FromHex("000678203d20310d0032"),  // settings cut short
  };
  // Each damaged record must throw StreamError and leave the earlier text and settings in place,
  // so readFrom may change nothing until the whole record has been read and checked.
  for (const auto& bytes : damaged) {
    EquationSet set;
    set.SetDefaults();
    set.Parse("a = 1");
    Memory memory(bytes);
    EXPECT_THROW(set.readFrom(memory.stream, 8), StreamError);
    // Parse appended the carriage return, which is why the kept source ends in "\r".
    EXPECT_EQ(set.source(), "a = 1\r");
    EXPECT_EQ(set.settings().maxIterations, 50);
  }
}

TEST(EquationSetRecord, RefusesATextTooLongForItsLength) {
  EquationSet set;
  set.SetDefaults();
  set.Parse(std::string(40000, ' '));
  Memory memory;
  // The length does not fit its two-byte field, so the write throws before any byte reaches the
  // stream.
  EXPECT_THROW(set.writeTo(memory.stream, 8), StreamError);
  EXPECT_TRUE(memory.buffer->str().empty());

  set.Parse(std::string(32766, ' '));  // 32,767 bytes with its carriage return
  Memory fits;
  set.writeTo(fits.stream, 8);
  // Length field, 32,767 text bytes, the two-byte iteration count, three eight-byte doubles, and
  // two two-byte counts.
  EXPECT_EQ(fits.buffer->str().size(), 2u + 32767u + 2 + 24 + 4);
}

TEST(EquationSetRecord, ATextAtTheLimitWithoutItsLineEndWritesBack) {
  // A stored text of 32,767 bytes without a final line end reads (Parse
  // adds one) and writes back to the same bytes.
  const std::string text = std::string(32766, ' ') + "x";
  Memory stored;
  {
    EquationSet original;
    original.SetDefaults();
    original.Parse(text);
    original.writeTo(stored.stream, 8);
  }
  const std::string bytes = stored.buffer->str();
  Memory memory(bytes);
  EquationSet set;
  set.SetDefaults();
  set.readFrom(memory.stream, 8);
  EXPECT_EQ(set.source(), text + "\r");
  // StoredSource leaves out the line end that Parse added, which keeps the written text at 32,767
  // bytes instead of 32,768.
  EXPECT_EQ(set.StoredSource(), text);
  Memory again;
  set.writeTo(again.stream, 8);
  EXPECT_EQ(again.buffer->str(), bytes);
  // With the extra space the stored text is 32,768 bytes, one past the limit.
  set.Parse(text + " ");  // one byte more: refused
  Memory refused;
  EXPECT_THROW(set.writeTo(refused.stream, 8), StreamError);
}

}  // namespace
}  // namespace tamrix

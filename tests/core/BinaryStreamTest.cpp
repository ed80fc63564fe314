#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/core/BinaryStream.h"

namespace tamrix {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct Memory {
  std::shared_ptr<std::stringstream> buffer = std::make_shared<std::stringstream>();
  BinaryStream stream{buffer};
  explicit Memory(const std::string& bytes = "") { buffer->str(bytes); }
};

TEST(BinaryStream, WritesBigEndianItems) {
  struct Case {
    std::function<void(BinaryStream&)> write;
    std::string bytes;
  };
  const Case cases[] = {
      {[](BinaryStream& s) { s.WriteInt16(1); }, Bytes({0, 1})},
      {[](BinaryStream& s) { s.WriteInt16(-2); }, Bytes({0xFF, 0xFE})},
      {[](BinaryStream& s) { s.WriteInt32(-2); }, Bytes({0xFF, 0xFF, 0xFF, 0xFE})},
      {[](BinaryStream& s) { s.WriteSingle(1.0f); }, Bytes({0x3F, 0x80, 0, 0})},
      {[](BinaryStream& s) { s.WriteDouble(1.0); }, Bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
      {[](BinaryStream& s) { s.WriteBoolean(true); }, Bytes({1})},
      {[](BinaryStream& s) { s.WriteBoolean(false); }, Bytes({0})},
      {[](BinaryStream& s) { s.WritePString("ab"); }, Bytes({2, 'a', 'b'})},
      {[](BinaryStream& s) { s.WritePString(""); }, Bytes({0})},
  };
  for (const auto& c : cases) {
    Memory m;
    c.write(m.stream);
    EXPECT_EQ(m.buffer->str(), c.bytes);
  }
}

TEST(BinaryStream, ReadsWhatItWrote) {
  Memory m;
  m.stream.WriteInt16(-12345);
  m.stream.WriteInt32(123456789);
  m.stream.WriteSingle(2.5f);
  m.stream.WriteDouble(-0.1);
  m.stream.WriteBoolean(true);
  m.stream.WritePString(std::string(255, 'x'));
  m.stream.Write("raw");
  EXPECT_EQ(m.stream.ReadInt16(), -12345);
  EXPECT_EQ(m.stream.ReadInt32(), 123456789);
  EXPECT_EQ(m.stream.ReadSingle(), 2.5f);
  EXPECT_EQ(m.stream.ReadDouble(), -0.1);
  EXPECT_TRUE(m.stream.ReadBoolean());
  EXPECT_EQ(m.stream.ReadPString(), std::string(255, 'x'));
  EXPECT_EQ(m.stream.Read(3), "raw");
  EXPECT_TRUE(m.stream.EndOfFile());
}

TEST(BinaryStream, ReadingPastTheEndThrowsAndConsumesNothing) {
  Memory m(Bytes({0, 1, 2}));
  EXPECT_THROW(m.stream.ReadInt32(), StreamError);
  EXPECT_EQ(m.stream.Remaining(), 3);
  EXPECT_THROW(m.stream.Read(1'000'000'000), StreamError);
  EXPECT_THROW(m.stream.Read(-1), StreamError);
  EXPECT_EQ(m.stream.ReadInt16(), 1);

  Memory p(Bytes({5, 'a', 'b'}));  // length byte promises more than is there
  EXPECT_THROW(p.stream.ReadPString(), StreamError);
  EXPECT_EQ(p.stream.Remaining(), 3);
}

TEST(BinaryStream, APStringLongerThan255BytesIsRefusedWithoutWriting) {
  Memory m;
  EXPECT_THROW(m.stream.WritePString(std::string(256, 'x')), StreamError);
  EXPECT_EQ(m.buffer->str(), "");
}

}  // namespace
}  // namespace tamrix

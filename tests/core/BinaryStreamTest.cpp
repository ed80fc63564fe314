/*
 * Tests a big-endian binary reader and writer that works over a shared standard stream. It checks
 * the exact bytes written for each item kind, that every item reads back as written, and that a
 * short read throws StreamError and consumes nothing. A randomized test drives an in-memory stream
 * and a file-backed stream through the same kinds of reads. It compares each result with ByHand, a
 * reference reader that decodes the same bytes directly. A PString longer than its one-byte length
 * allows must be refused with nothing written.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "platform/core/BinaryStream.h"

namespace tamrix {
namespace {

// Values above 127 wrap to negative chars with the same bits, so 0xFF yields the byte 0xFF.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The buffer is declared before the stream so that it exists when the stream is built from it.
// Tests then seed input, or inspect output through buffer->str().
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
  // Worked encodings: -2 as int16 is two's complement 0xFFFE, and 1.0f has IEEE bits 0x3F800000. A
  // PString is one length byte followed by its characters.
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
  // 255 characters is the longest length one length byte can hold.
  m.stream.WritePString(std::string(255, 'x'));
  m.stream.Write("raw");
  EXPECT_EQ(m.stream.ReadInt16(), -12345);
  EXPECT_EQ(m.stream.ReadInt32(), 123456789);
  EXPECT_EQ(m.stream.ReadSingle(), 2.5f);
  EXPECT_EQ(m.stream.ReadDouble(), -0.1);
  EXPECT_TRUE(m.stream.ReadBoolean());
  EXPECT_EQ(m.stream.ReadPString(), std::string(255, 'x'));
  EXPECT_EQ(m.stream.Read(3), "raw");
  EXPECT_EQ(m.stream.Remaining(), 0);
}

TEST(BinaryStream, ReadingPastTheEndThrowsAndConsumesNothing) {
  Memory m(Bytes({0, 1, 2}));
  EXPECT_THROW(m.stream.ReadInt32(), StreamError);
  EXPECT_EQ(m.stream.Remaining(), 3);
  EXPECT_THROW(m.stream.Read(1'000'000'000), StreamError);
  EXPECT_THROW(m.stream.Read(-1), StreamError);
  // Reads the first two bytes {0, 1} as 1, so none of the refused reads moved the position.
  EXPECT_EQ(m.stream.ReadInt16(), 1);

  Memory p(Bytes({5, 'a', 'b'}));  // length byte promises more than is there
  EXPECT_THROW(p.stream.ReadPString(), StreamError);
  EXPECT_EQ(p.stream.Remaining(), 3);
}

// The items a stream of these bytes gives, read by hand: each read either
// takes its bytes and gives the big-endian value, or finds too few and
// takes nothing. The text says what was read, numbers by their bits, and
// "past" for each refused read.
struct ByHand {
  const std::string& bytes;
  size_t at = 0;

  bool Take(size_t count, uint64_t& value) {
    // Compares against the remaining space rather than at + count, so a huge count cannot
    // overflow.
    if (count > bytes.size() - at) return false;
    value = 0;
    // Assembles the most significant byte first: {0xFF, 0xFE} gives 0xFFFE, which the int16 cast
    // in Read turns into -2.
    for (size_t i = 0; i < count; ++i)
      value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    at += count;
    return true;
  }
  std::string Read(int kind, int64_t count) {
    uint64_t value = 0;
    switch (kind) {
      // Kinds 2 and 3 give the raw bit patterns of float and double, matching ReadOne's bit_cast,
      // so NaNs and -0.0 compare exactly as text.
      case 0: return Take(2, value) ? std::to_string(static_cast<int16_t>(value)) : "past";
      case 1: return Take(4, value) ? std::to_string(static_cast<int32_t>(value)) : "past";
      case 2: return Take(4, value) ? std::to_string(value) : "past";
      case 3: return Take(8, value) ? std::to_string(value) : "past";
      case 4: return Take(1, value) ? (value != 0 ? "true" : "false") : "past";
      case 5: return Take(1, value) ? std::to_string(value) : "past";
      case 6: {
        if (at >= bytes.size()) return "past";
        const size_t length = static_cast<unsigned char>(bytes[at]);
        // Needs the length byte plus length more bytes; {5, 'a', 'b'} fails because 6 > 3.
        if (1 + length > bytes.size() - at) return "past";
        at += 1 + length;
        return bytes.substr(at - length, length);
      }
      default: {
        // Refuses negative counts before the cast to size_t could turn them huge.
        if (count < 0 || static_cast<size_t>(count) > bytes.size() - at) return "past";
        at += static_cast<size_t>(count);
        return bytes.substr(at - static_cast<size_t>(count), static_cast<size_t>(count));
      }
    }
  }
};

// Only StreamError becomes "past", and its message is checked; any other exception escapes the
// test.
std::string ReadOne(BinaryStream& stream, int kind, int64_t count) {
  try {
    switch (kind) {
      case 0: return std::to_string(stream.ReadInt16());
      case 1: return std::to_string(stream.ReadInt32());
      case 2: return std::to_string(std::bit_cast<uint32_t>(stream.ReadSingle()));
      case 3: return std::to_string(std::bit_cast<uint64_t>(stream.ReadDouble()));
      case 4: return stream.ReadBoolean() ? "true" : "false";
      case 5: return std::to_string(stream.ReadByte());
      case 6: return stream.ReadPString();
      default: return stream.Read(count);
    }
  } catch (const StreamError& error) {
    EXPECT_STREQ(error.what(), "Read past the end of the stream");
    return "past";
  }
}

// Random reads over random bytes, from memory and from a file large enough
// to be read through several fills of the file's buffer: every item and
// every refusal as read by hand, and what remains at each step.
TEST(BinaryStream, ReadsEveryItemAndRefusesEveryShortReadAsReadByHand) {
  // A fixed seed makes a failing round and step reproducible.
  std::mt19937 random(35);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tamrix_binary_stream_" + std::to_string(::getpid())))
                               .string();
  for (int round = 0; round < 40; ++round) {
    // Rounds 0–29 use 0–39 bytes; rounds 30–39 use 20000–24999 bytes to span several fills of the
    // file's buffer.
    std::string bytes(round < 30 ? random() % 40 : 20000 + random() % 5000, '\0');
    // About a quarter of the bytes are 0–2, so short PString lengths and false booleans come up
    // often.
    for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? random() % 3 : random());
    // The temporary ofstream is destroyed at the end of this statement, so the bytes are on disk
    // before the file is opened for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    auto file = std::make_shared<std::fstream>(path, std::ios::in | std::ios::binary);
    Memory memory(bytes);
    BinaryStream fromFile(file);
    // Each stream gets a fresh ByHand, but the generator carries on, so the two streams see
    // different read sequences.
    for (BinaryStream* stream : {&memory.stream, &fromFile}) {
      ByHand byHand{bytes};
      for (int step = 0; step < 3000 && byHand.at < bytes.size(); ++step) {
        const int kind = static_cast<int>(random() % 8);
        // Mostly short raw reads, now and then one past the end.
        const int64_t count = random() % 16 == 0 ? 30000 : static_cast<int64_t>(random() % 12);
        const std::string context = "round " + std::to_string(round) + " step " +
                                    std::to_string(step) + " kind " + std::to_string(kind);
        ASSERT_EQ(ReadOne(*stream, kind, count), byHand.Read(kind, count)) << context;
        // Now and then (asking seeks, and refills the file's buffer).
        if (random() % 20 == 0) {
          ASSERT_EQ(stream->Remaining(), static_cast<int64_t>(bytes.size() - byHand.at)) << context;
        }
      }
      // Up to the last byte; then what needs more is refused.
      const auto rest = static_cast<int64_t>(bytes.size() - byHand.at);
      // Leaves exactly one byte when more than one remains.
      if (rest > 1) {
        ASSERT_EQ(ReadOne(*stream, 7, rest - 1), byHand.Read(7, rest - 1)) << round;
      }
      // Kind 6 comes last because, with one zero byte left, it succeeds and consumes that byte as
      // an empty string.
      for (const int kind : {0, 1, 2, 3, 7, 6}) {
        EXPECT_EQ(ReadOne(*stream, kind, 2), byHand.Read(kind, 2)) << round << " kind " << kind;
      }
      EXPECT_EQ(stream->Remaining(), static_cast<int64_t>(bytes.size() - byHand.at)) << round;
    }
  }
  std::filesystem::remove(path);
}

TEST(BinaryStream, APStringLongerThan255BytesIsRefusedWithoutWriting) {
  Memory m;
  // 256 does not fit the one-byte length; the empty buffer shows the check happens before any byte
  // is written.
  EXPECT_THROW(m.stream.WritePString(std::string(256, 'x')), StreamError);
  EXPECT_EQ(m.buffer->str(), "");
}

}  // namespace
}  // namespace tamrix

#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tamrix {

// A failure of a stream: reading past the end, a write that did not reach
// the file, an item that cannot be stored.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Binary items over any std::iostream (a file or memory), big-endian:
// Int16, Int32, Single (4 bytes), Double (8 bytes), Boolean (1 byte, 0 or 1),
// PString (one unsigned length byte, then the bytes) and raw bytes.
// Reading past the end throws StreamError and consumes nothing.
class BinaryStream {
 public:
  explicit BinaryStream(std::shared_ptr<std::iostream> stream);

  int16_t ReadInt16();
  int32_t ReadInt32();
  float ReadSingle();
  double ReadDouble();
  bool ReadBoolean();
  uint8_t ReadByte();
  std::string ReadPString();
  // Exactly `count` bytes; throws (allocating nothing) when fewer remain.
  std::string Read(int64_t count);

  void WriteInt16(int16_t value);
  void WriteInt32(int32_t value);
  void WriteSingle(float value);
  void WriteDouble(double value);
  void WriteBoolean(bool value);
  void WriteByte(uint8_t value);
  // Throws StreamError, writing nothing, for a text over 255 bytes.
  void WritePString(std::string_view text);
  void Write(std::string_view bytes);

  // Bytes left to read from the read position.
  int64_t Remaining();

 private:
  // Exactly `count` bytes, or StreamError with nothing consumed.
  void ReadExactly(char* into, int64_t count);
  void WriteBytes(const char* from, int64_t count);

  std::shared_ptr<std::iostream> stream_;
};

}  // namespace tamrix

#include "platform/core/BinaryStream.h"

#include <bit>
#include <cstring>
#include <istream>
#include <ostream>

namespace tamrix {

namespace {

constexpr const char* kPastTheEnd = "Read past the end of the stream";

template <typename T>
T FromBigEndian(const unsigned char* bytes) {
  using U = std::make_unsigned_t<T>;
  U value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<U>((value << 8) | bytes[i]);
  return static_cast<T>(value);
}

template <typename T>
void ToBigEndian(T value, unsigned char* bytes) {
  using U = std::make_unsigned_t<T>;
  U bits = static_cast<U>(value);
  for (size_t i = sizeof(T); i-- > 0;) {
    bytes[i] = static_cast<unsigned char>(bits & 0xFF);
    bits = static_cast<U>(bits >> 8);
  }
}

// Whether the stream can be read on: an end of file met before is
// forgotten (the buffer says what is left), any other failure is not.
bool Usable(std::istream& in) {
  if (!in.good()) in.clear(in.rdstate() & ~std::ios::eofbit);
  return in.good();
}

}  // namespace

BinaryStream::BinaryStream(std::shared_ptr<std::iostream> stream) : stream_(std::move(stream)) {
  if (!stream_) throw StreamError("No stream");
}

int64_t BinaryStream::Remaining() {
  // Straight on the buffer: the stream's own seeks would build a sentry and
  // test its state for each of the three moves.
  std::istream& in = *stream_;
  if (!Usable(in)) return 0;
  std::streambuf& buffer = *in.rdbuf();
  const auto here = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  if (here < 0) return 0;
  const auto end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
  buffer.pubseekpos(here, std::ios::in);
  if (end < here) return 0;
  return static_cast<int64_t>(end - here);
}

// A read takes its bytes from the stream's buffer without asking where the
// stream ends (which costs three seeks): a read that comes up short finds
// out, and puts back what it took.
void BinaryStream::ReadExactly(char* into, int64_t count) {
  if (count < 0) throw StreamError(kPastTheEnd);
  if (count == 0) return;
  std::istream& in = *stream_;
  if (!Usable(in)) throw StreamError(kPastTheEnd);
  std::streambuf& buffer = *in.rdbuf();
  const std::streamsize got = buffer.sgetn(into, count);
  if (got != count) {
    if (got > 0) buffer.pubseekoff(-got, std::ios::cur, std::ios::in);
    throw StreamError(kPastTheEnd);
  }
}

void BinaryStream::WriteBytes(const char* from, int64_t count) {
  if (count == 0) return;
  stream_->write(from, count);
  if (!*stream_) throw StreamError("Unable to write to the stream");
}

int16_t BinaryStream::ReadInt16() {
  unsigned char b[2];
  ReadExactly(reinterpret_cast<char*>(b), 2);
  return FromBigEndian<int16_t>(b);
}

int32_t BinaryStream::ReadInt32() {
  unsigned char b[4];
  ReadExactly(reinterpret_cast<char*>(b), 4);
  return FromBigEndian<int32_t>(b);
}

float BinaryStream::ReadSingle() {
  unsigned char b[4];
  ReadExactly(reinterpret_cast<char*>(b), 4);
  return std::bit_cast<float>(FromBigEndian<uint32_t>(b));
}

double BinaryStream::ReadDouble() {
  unsigned char b[8];
  ReadExactly(reinterpret_cast<char*>(b), 8);
  return std::bit_cast<double>(FromBigEndian<uint64_t>(b));
}

uint8_t BinaryStream::ReadByte() {
  char c;
  ReadExactly(&c, 1);
  return static_cast<uint8_t>(c);
}

bool BinaryStream::ReadBoolean() { return ReadByte() != 0; }

std::string BinaryStream::ReadPString() {
  const uint8_t length = ReadByte();
  std::string text(length, '\0');
  try {
    ReadExactly(text.data(), length);
  } catch (const StreamError&) {
    // A text cut short gives its length byte back too.
    stream_->rdbuf()->pubseekoff(-1, std::ios::cur, std::ios::in);
    throw;
  }
  return text;
}

std::string BinaryStream::Read(int64_t count) {
  // Nothing is allocated for more bytes than there are: a count beyond the
  // buffered bytes is weighed against what remains first.
  if (count < 0) throw StreamError(kPastTheEnd);
  if (count > stream_->rdbuf()->in_avail() && count > Remaining()) {
    throw StreamError(kPastTheEnd);
  }
  std::string bytes(static_cast<size_t>(count), '\0');
  ReadExactly(bytes.data(), count);
  return bytes;
}

void BinaryStream::WriteInt16(int16_t value) {
  unsigned char b[2];
  ToBigEndian(value, b);
  WriteBytes(reinterpret_cast<char*>(b), 2);
}

void BinaryStream::WriteInt32(int32_t value) {
  unsigned char b[4];
  ToBigEndian(value, b);
  WriteBytes(reinterpret_cast<char*>(b), 4);
}

void BinaryStream::WriteSingle(float value) {
  unsigned char b[4];
  ToBigEndian(std::bit_cast<uint32_t>(value), b);
  WriteBytes(reinterpret_cast<char*>(b), 4);
}

void BinaryStream::WriteDouble(double value) {
  unsigned char b[8];
  ToBigEndian(std::bit_cast<uint64_t>(value), b);
  WriteBytes(reinterpret_cast<char*>(b), 8);
}

void BinaryStream::WriteByte(uint8_t value) {
  char c = static_cast<char>(value);
  WriteBytes(&c, 1);
}

void BinaryStream::WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }

void BinaryStream::WritePString(std::string_view text) {
  if (text.size() > 255) throw StreamError("Text too long for a PString (over 255 bytes)");
  WriteByte(static_cast<uint8_t>(text.size()));
  WriteBytes(text.data(), static_cast<int64_t>(text.size()));
}

void BinaryStream::Write(std::string_view bytes) {
  WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace tamrix

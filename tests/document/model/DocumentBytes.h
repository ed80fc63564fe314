// The big-endian encodings of the document format, for writing expected
// files byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace tamrix::bytes {

inline std::string Int16(int v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
inline std::string Int32(int32_t v) { return Int16(v >> 16) + Int16(v & 0xFFFF); }
inline std::string Double(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return Int32(static_cast<int32_t>(bits >> 32)) + Int32(static_cast<int32_t>(bits & 0xFFFFFFFF));
}
inline std::string Single(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return Int32(static_cast<int32_t>(bits));
}
inline std::string PString(const std::string& s) {
  return std::string(1, static_cast<char>(s.size())) + s;
}

}  // namespace tamrix::bytes

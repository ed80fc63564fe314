// What the document tests share: the big-endian encodings of the document
// format, for writing expected files byte by byte, and the older-format
// documents of tests/data with what each holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "model/DocumentFile.h"
#include "platform/core/BinaryStream.h"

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

namespace tamrix {

// The bytes the document writer gives for `contents`.
inline std::string DocumentBytes(const DocumentContents& contents) {
  auto buffer = std::make_shared<std::stringstream>();
  BinaryStream stream(buffer);
  WriteDocument(stream, contents);
  return buffer->str();
}

// The bytes of the file at `path`.
inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each holds the equations "y = 2*x" and "z = y + 1" (and an empty line),
// four variable rows with x given as 3 and the comment "a comment" in the
// third, and the solver settings and display preferences its version
// carries (written by tests/data/make_documents.py).
struct OlderDocument {
  const char* file;
  int maxIterations;
  int maxToRemove;
  int integrationSteps;
  bool displayPreferences;
};
inline constexpr OlderDocument kOlderDocuments[] = {
    {"document_v1.eqns", 50, 3, 24, false},
    {"document_v3.eqns", 20, 3, 24, false},
    {"document_v5.eqns", 20, 2, 24, true},
    {"document_v7.eqns", 20, 2, 40, true},
};

}  // namespace tamrix

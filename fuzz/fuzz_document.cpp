// Feeds arbitrary bytes to the document reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "model/DocumentFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto buffer =
      std::make_shared<std::stringstream>(std::string(reinterpret_cast<const char*>(data), size));
  tamrix::BinaryStream stream(buffer);
  try {
    tamrix::DocumentContents contents = tamrix::ReadDocument(stream);
    // What was read can be written again when it fits.
    if (tamrix::DocumentTooLarge(contents).empty()) {
      auto out = std::make_shared<std::stringstream>();
      tamrix::BinaryStream writer(out);
      tamrix::WriteDocument(writer, contents);
    }
  } catch (const tamrix::InvalidDocument&) {
  }
  return 0;
}

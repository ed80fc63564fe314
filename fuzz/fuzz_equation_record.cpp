// Reads arbitrary bytes as an equation set's document record, at every format
// version: a damaged record must throw StreamError, never crash or allocate
// without bound; what reads writes back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "engine/EquationSet.h"
#include "platform/core/BinaryStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int32_t version = 1; version <= 8; ++version) {
    auto buffer = std::make_shared<std::stringstream>(bytes);
    tamrix::BinaryStream stream(buffer);
    tamrix::EquationSet set;
    set.SetDefaults();
    try {
      set.readFrom(stream, version);
    } catch (const tamrix::StreamError&) {
      continue;
    }
    auto out = std::make_shared<std::stringstream>();
    tamrix::BinaryStream writer(out);
    set.writeTo(writer, 8);
  }
  return 0;
}

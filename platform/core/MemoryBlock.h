#pragma once

#include <string>

namespace tamrix {

// A block of raw bytes; converts to and from a string of the same bytes.
struct MemoryBlock {
  std::string bytes;

  MemoryBlock() = default;
  explicit MemoryBlock(std::string data) : bytes(std::move(data)) {}
};

}  // namespace tamrix

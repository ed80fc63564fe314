#pragma once

#include <iosfwd>
#include <memory>
#include <string_view>

namespace tamrix {

// The platform's end-of-line sequence.
inline constexpr std::string_view EndOfLine = "\n";

// Text written to any std::ostream (a file or memory), bytes as they are.
class TextOutputStream {
 public:
  explicit TextOutputStream(std::shared_ptr<std::ostream> stream);

  void Write(std::string_view text);
  // The text followed by EndOfLine.
  void WriteLine(std::string_view text);

 private:
  std::shared_ptr<std::ostream> stream_;
};

}  // namespace tamrix

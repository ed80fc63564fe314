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
  // Pushes buffered text out; throws StreamError when the stream failed.
  void Flush();
  // Flushes and, for a file, closes it; throws StreamError on failure.
  void Close();

  std::ostream& stream() { return *stream_; }

 private:
  std::shared_ptr<std::ostream> stream_;
};

}  // namespace tamrix

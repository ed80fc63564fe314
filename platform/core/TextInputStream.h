#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace tamrix {

// Text read from any std::istream (a file or memory), bytes as they are.
class TextInputStream {
 public:
  explicit TextInputStream(std::shared_ptr<std::istream> stream);

  // The next line without its end-of-line (LF, CR LF or a lone CR); "" at the end.
  std::string ReadLine();
  // Everything that remains.
  std::string ReadAll();
  bool EndOfFile();
  void Close();

 private:
  std::shared_ptr<std::istream> stream_;
};

}  // namespace tamrix

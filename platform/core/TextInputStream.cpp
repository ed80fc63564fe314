/*
 * Reads text from a shared std::istream one line or all the rest at a time, treating LF, CR and CR
 * LF each as one line end. Close affects only file streams.
 */
#include "platform/core/TextInputStream.h"

#include <fstream>
#include <istream>
#include <iterator>

#include "platform/core/BinaryStream.h"

namespace tamrix {

TextInputStream::TextInputStream(std::shared_ptr<std::istream> stream)
    : stream_(std::move(stream)) {
  // A null stream is refused here, so the other members dereference stream_ without checks.
  if (!stream_) throw StreamError("No stream");
}

// At end of input this returns "", the same as for an empty line; EndOfFile tells the two apart.
std::string TextInputStream::ReadLine() {
  std::string line;
  std::istream& in = *stream_;
  while (true) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\n') break;
    // A lone CR also ends the line; an LF right after it is consumed, so CR LF counts as one
    // break.
    if (c == '\r') {
      if (in.peek() == '\n') in.get();
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return line;
}

std::string TextInputStream::ReadAll() {
  return std::string(std::istreambuf_iterator<char>(*stream_), std::istreambuf_iterator<char>());
}

bool TextInputStream::EndOfFile() { return stream_->peek() == std::char_traits<char>::eof(); }

void TextInputStream::Close() {
  if (auto* file = dynamic_cast<std::ifstream*>(stream_.get())) file->close();
}

}  // namespace tamrix

#include "platform/core/TextOutputStream.h"

#include <fstream>
#include <ostream>

#include "platform/core/BinaryStream.h"

namespace tamrix {

TextOutputStream::TextOutputStream(std::shared_ptr<std::ostream> stream)
    : stream_(std::move(stream)) {
  if (!stream_) throw StreamError("No stream");
}

void TextOutputStream::Write(std::string_view text) {
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!*stream_) throw StreamError("Unable to write to the stream");
}

void TextOutputStream::WriteLine(std::string_view text) {
  Write(text);
  Write(EndOfLine);
}

void TextOutputStream::Flush() {
  stream_->flush();
  if (!*stream_) throw StreamError("Unable to write to the stream");
}

void TextOutputStream::Close() {
  Flush();
  if (auto* file = dynamic_cast<std::ofstream*>(stream_.get())) {
    file->close();
    if (file->fail()) throw StreamError("Unable to close the file");
  } else if (auto* both = dynamic_cast<std::fstream*>(stream_.get())) {
    both->close();
    if (both->fail()) throw StreamError("Unable to close the file");
  }
}

}  // namespace tamrix

/*
 * Writes text bytes unchanged to a shared output stream, throwing StreamError when no stream is
 * given or when a write leaves the stream failed.
 */
#include "platform/core/TextOutputStream.h"

#include <ostream>

#include "platform/core/BinaryStream.h"

namespace tamrix {

TextOutputStream::TextOutputStream(std::shared_ptr<std::ostream> stream)
    : stream_(std::move(stream)) {
  if (!stream_) throw StreamError("No stream");
}

void TextOutputStream::Write(std::string_view text) {
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  // Once failed, the stream stays failed, so every later write on it throws as well.
  if (!*stream_) throw StreamError("Unable to write to the stream");
}

void TextOutputStream::WriteLine(std::string_view text) {
  Write(text);
  Write(EndOfLine);
}

}  // namespace tamrix

// Hands arbitrary bytes to the XML reader twice side by side: as one whole
// text, and in small pieces as a file is read (of 1 to 61 bytes, the first
// byte picks how many). Both must hand out the same items, item for item, and
// fail alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "formats/XmlNode.h"
#include "formats/XmlReader.h"

namespace {

using namespace tamrix;

// Reads the text whole and in pieces of `piece` bytes side by side; true
// when they hand out the same items and fail alike.
bool PiecesReadAlike(const std::string& text, size_t piece) {
  size_t at = 0;
  const auto pieces = [&](char* buffer, size_t size) {
    const size_t n = std::min({size, piece, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  };
  std::string wholeError;
  std::string splitError;
  std::unique_ptr<XmlReader> whole;
  std::unique_ptr<XmlReader> split;
  try {
    whole = std::make_unique<XmlReader>(std::string_view(text));
  } catch (const XmlException& e) {
    wholeError = e.what();
  }
  try {
    split = std::make_unique<XmlReader>(XmlReader::Source(pieces));
  } catch (const XmlException& e) {
    splitError = e.what();
  }
  while (whole && split) {
    XmlReader::Item a = XmlReader::Item::EndDocument;
    XmlReader::Item b = XmlReader::Item::EndDocument;
    try {
      a = whole->Next();
    } catch (const XmlException& e) {
      wholeError = e.what();
    }
    try {
      b = split->Next();
    } catch (const XmlException& e) {
      splitError = e.what();
    }
    if (!wholeError.empty() || !splitError.empty()) break;
    if (a != b || whole->Name() != split->Name() || whole->Value() != split->Value() ||
        whole->Attributes() != split->Attributes() || whole->Depth() != split->Depth()) {
      return false;
    }
    if (a == XmlReader::Item::EndDocument) return true;
  }
  return wholeError == splitError && !wholeError.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!PiecesReadAlike(text, 1 + data[0] % 61)) std::abort();
  return 0;
}

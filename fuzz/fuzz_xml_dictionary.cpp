// Feeds arbitrary bytes to the XML dictionary reader. Whatever loads must be
// written in both dialects, read back and written again to the very same
// text; reading the text as a tree must give the same answer and the same
// dictionary; a refused text must leave the dictionary empty; and the text
// handed to the XML reader in small pieces, as a file is, must read item for
// item as the whole text does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "graphing/XMLDictionary.h"
#include "graphing/XmlDocument.h"
#include "graphing/XmlReader.h"
#include "platform/core/Dictionary.h"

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
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto d = std::make_shared<Dictionary>();
  const bool loaded = XMLDictionary::LoadXML(d, text);

  auto fromTree = std::make_shared<Dictionary>();
  bool treeLoaded = false;
  try {
    treeLoaded = XMLDictionary::LoadXML(fromTree, *XmlDocument::Parse(text));
  } catch (const XmlException&) {
  }
  if (loaded != treeLoaded) std::abort();
  if (size > 0 && !PiecesReadAlike(text, 1 + data[0] % 61)) std::abort();
  if (!loaded) {
    if (d->Count() != 0) std::abort();
    return 0;
  }

  for (const bool plist : {false, true}) {
    const std::string first = XMLDictionary::ExportXMLString(d, plist);
    auto again = std::make_shared<Dictionary>();
    if (!XMLDictionary::LoadXML(again, first)) std::abort();
    if (XMLDictionary::ExportXMLString(again, plist) != first) std::abort();
  }
  if (XMLDictionary::ExportXMLString(fromTree, false) != XMLDictionary::ExportXMLString(d, false)) {
    std::abort();
  }
  return 0;
}

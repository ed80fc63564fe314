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

// Every item the reader hands out, with the failure that ends them; the
// whole text at once, or in pieces of `piece` bytes.
std::string Items(const std::string& text, size_t piece) {
  std::string log;
  size_t at = 0;
  const auto pieces = [&](char* buffer, size_t size) {
    const size_t n = std::min({size, piece, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  };
  try {
    std::unique_ptr<XmlReader> reader =
        piece == 0 ? std::make_unique<XmlReader>(std::string_view(text))
                   : std::make_unique<XmlReader>(XmlReader::Source(pieces));
    for (auto item = reader->Next(); item != XmlReader::Item::EndDocument; item = reader->Next()) {
      log += std::to_string(static_cast<int>(item)) + std::string(reader->Name()) + "|" +
             reader->Value() + "|" + std::to_string(reader->Attributes().size()) + "\n";
    }
  } catch (const XmlException& e) {
    log += e.what();
  }
  return log;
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
  if (size > 0 && Items(text, 1 + data[0] % 7) != Items(text, 0)) std::abort();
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

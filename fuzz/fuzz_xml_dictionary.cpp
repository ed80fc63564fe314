// Feeds arbitrary bytes to the XML dictionary reader. Whatever loads must be
// written in both dialects, read back and written again to the very same
// text; reading the text as a tree must give the same answer and the same
// dictionary; and a refused text must leave the dictionary empty. The XML
// reader on its own, whole and in pieces, is fuzz_xml_reader's part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "formats/XMLDictionary.h"
#include "formats/XmlDocument.h"
#include "platform/core/Dictionary.h"

using namespace tamrix;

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

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/core/Variant.h"

namespace tamrix {

class Dictionary;
class FolderItem;
class XmlDocument;
class XmlNode;

// A dictionary of values as XML, in two dialects: the published property
// list (root "plist", version "1.0") and the own dialect (root "xmldict",
// version "1.1"), which also carries nil, colours and file references.
// Reading takes either dialect and merges into the dictionary it is given.
//
// Element per value: nil "null", 32-bit integer "integer", Double "real",
// Date "date", text "string", Dictionary "dict", MemoryBlock "data",
// Collection "array", FolderItem "file", Boolean "true"/"false", Color
// "color" ("#" and hexadecimal digits); in the property list every kind it
// lacks becomes "false". A container met a second time in one export is
// written as an empty element.
namespace XMLDictionary {

// Deepest nesting of dictionaries and arrays that is written and read, so
// that whatever is read can be written again in either dialect and read back
// within XmlDocument::kMaxDepth.
constexpr int32_t kMaxNesting = 250;
// Largest file LoadXML reads (a graph of 4 sets of 100,000 points takes
// about 41 MB).
constexpr uint64_t kMaxFileBytes = uint64_t{64} << 20;

std::shared_ptr<XmlDocument> ExportXML(const std::shared_ptr<Dictionary>& d, bool plist);
// The text of ExportXML with the dialect's DOCTYPE line after the XML
// declaration. ExportXML and this throw XmlException when a text holds
// characters that XML cannot carry, or when dictionaries and arrays nest
// more than kMaxNesting deep.
std::string ExportXMLString(const std::shared_ptr<Dictionary>& d, bool plist);
// Writes the text through AtomicFile; false, with any earlier file
// untouched, when anything fails.
bool SaveXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             bool plist);
// Read a document into d. False when it is unreadable or refused (not
// well-formed, a "plist" root without a first "dict" element, a version
// above the dialect's, dictionaries and arrays nested more than kMaxNesting
// deep) or when anything fails while reading; d and every dictionary in it
// are then as they were. None of them throws. The text and file forms read
// the entries as the text is read, a file in pieces, without building the
// document; they give what reading the document would. A file that is not a
// regular file or is larger than kMaxFileBytes is refused before it is
// read; the file form puts the reason for a refusal into `error` when given.
bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::string& text);
bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             std::string* error = nullptr);
bool LoadXML(const std::shared_ptr<Dictionary>& d, XmlDocument& document);

// The writer and the reader. The visited containers are held by identity.
void ParseStorage(const Variant& container, XmlNode& node, bool plist);
void ParseStorage(const Variant& container, XmlNode& node, std::unordered_set<const void*>& visited,
                  int32_t level, bool plist);
void IndentNode(const std::shared_ptr<XmlNode>& node, int32_t level, bool closing);
std::string NodeContents(const XmlNode& node);
// Throws when the entries cannot be read, having put back every dictionary
// it changed.
void ParseXML(const XmlNode& node, const Variant& container);

// Dictionaries (entries with keys) and collections (items without keys) as
// one kind of container; any other variant is a container with no entries.
void StoreValue(const Variant& key, const Variant& value, const Variant& container);
int32_t StorageCount(const Variant& container);
Variant StorageKey(const Variant& container, int32_t index);
Variant StorageValue(const Variant& container, int32_t index);
Variant StorageByKey(const Variant& container, const Variant& key);

}  // namespace XMLDictionary

}  // namespace tamrix

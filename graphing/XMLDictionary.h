#pragma once

#include <memory>
#include <string>
#include <vector>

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

std::shared_ptr<XmlDocument> ExportXML(const std::shared_ptr<Dictionary>& d, bool plist);
// The text of ExportXML with the dialect's DOCTYPE line after the XML
// declaration. Throws XmlException when a text holds characters that XML
// cannot carry.
std::string ExportXMLString(const std::shared_ptr<Dictionary>& d, bool plist);
// Writes the text to a temporary file beside `file` and renames it into
// place; false, with any earlier file untouched, when anything fails.
bool SaveXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             bool plist);
// Read a document into d; false when it is unreadable or refused (a
// "plist" root without a first "dict" element, a version above the
// dialect's), d then untouched.
bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::string& text);
bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file);
bool LoadXML(const std::shared_ptr<Dictionary>& d, XmlDocument& document);

// The writer and the reader.
void ParseStorage(const Variant& container, XmlNode& node, bool plist);
void ParseStorage(const Variant& container, XmlNode& node, std::vector<Variant>& visited,
                  int32_t level, bool plist);
void IndentNode(const std::shared_ptr<XmlNode>& node, int32_t level, bool closing);
std::string NodeContents(const XmlNode& node);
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

/*
 * Builds node trees from text and writes them back out. Parse pulls items from an XmlReader one at
 * a time and hands each to ReadNode, which makes one node per item and, for an element, calls
 * itself for each child until the element's end item. Nesting is therefore bounded by the reader's
 * own depth check. The document is a nameless node of kind Document, and ToString writes the
 * declaration before its children.
 */
#include "formats/XmlDocument.h"

namespace tamrix {

XmlDocument::XmlDocument() : XmlNode(Kind::Document, "") {}

std::shared_ptr<XmlNode> XmlDocument::CreateElement(const std::string& name) {
  return std::make_shared<XmlNode>(Kind::Element, name);
}

std::shared_ptr<XmlNode> XmlDocument::CreateTextNode(const std::string& text) {
  return std::make_shared<XmlNode>(Kind::Text, "", text);
}

// Comments and instructions that come before the root are passed over. A parsed document always
// has a root, because the reader throws when there is none; a newly built document may not.
std::shared_ptr<XmlNode> XmlDocument::DocumentElement() const {
  for (int32_t i = 0; i < ChildCount(); ++i) {
    auto child = Child(i);
    if (child->IsElement()) return child;
  }
  return nullptr;
}

std::shared_ptr<XmlDocument> XmlDocument::Parse(std::string_view text) {
  XmlReader reader(text);
  auto document = std::make_shared<XmlDocument>();
  // Any error in the text throws out of the loop, so a partly built document is never returned.
  for (auto item = reader.Next(); item != XmlReader::Item::EndDocument; item = reader.Next()) {
    document->AppendChild(ReadNode(reader, item));
  }
  return document;
}

std::shared_ptr<XmlNode> XmlDocument::ReadNode(XmlReader& reader, XmlReader::Item item) {
  switch (item) {
    case XmlReader::Item::Element: {
      auto element = CreateElement(std::string(reader.Name()));
      // Attributes are copied exactly as the reader gave them: references already expanded and
      // names already checked to be unique.
      element->attributes_ = reader.Attributes();
      // The reader also reports an end for an empty element such as "<a/>", so this loop ends with
      // no children in that case.
      for (auto child = reader.Next(); child != XmlReader::Item::EndElement;
           child = reader.Next()) {
        element->AppendChild(ReadNode(reader, child));
      }
      return element;
    }
    case XmlReader::Item::Text: return CreateTextNode(reader.Value());
    case XmlReader::Item::CData: return std::make_shared<XmlNode>(Kind::CData, "", reader.Value());
    case XmlReader::Item::Comment:
      return std::make_shared<XmlNode>(Kind::Comment, "", reader.Value());
    case XmlReader::Item::ProcessingInstruction:
      return std::make_shared<XmlNode>(Kind::ProcessingInstruction, std::string(reader.Name()),
                                       reader.Value());
    // Reached only when the item is an end, which has no node of its own.
    default: throw XmlException("No node to read");
  }
}

std::string XmlDocument::ToString() const {
  std::string out(kDeclaration);
  WriteChildren(out);
  return out;
}

}  // namespace tamrix

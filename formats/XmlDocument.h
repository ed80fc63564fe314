#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/XmlNode.h"
#include "formats/XmlReader.h"

namespace tamrix {

// An XML document: the top of a node tree, with parsing and a text form that
// starts with the XML declaration.
class XmlDocument : public XmlNode {
 public:
  // The first line of the text form.
  static constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Deepest nesting of elements that Parse accepts.
  static constexpr int kMaxDepth = XmlReader::kMaxDepth;

  XmlDocument();

  static std::shared_ptr<XmlNode> CreateElement(const std::string& name);
  static std::shared_ptr<XmlNode> CreateTextNode(const std::string& text);

  // The root element, or nullptr.
  std::shared_ptr<XmlNode> DocumentElement() const;

  // Reads a whole document with XmlReader, keeping every text node inside
  // the root, white space included, and every comment and instruction.
  // Throws XmlException as XmlReader does.
  static std::shared_ptr<XmlDocument> Parse(std::string_view text);
  // The node of the item `reader` has just read (not an end); for an
  // element, the whole element, read up to its end.
  static std::shared_ptr<XmlNode> ReadNode(XmlReader& reader, XmlReader::Item item);

  // The XML declaration followed by the document's nodes.
  std::string ToString() const override;
};

}  // namespace tamrix

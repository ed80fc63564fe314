#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "graphing/XmlNode.h"

namespace tamrix {

// An XML document: the top of a node tree, with parsing and a text form that
// starts with the XML declaration.
class XmlDocument : public XmlNode {
 public:
  // Deepest nesting of elements that Parse accepts.
  static constexpr int kMaxDepth = 256;

  XmlDocument();

  static std::shared_ptr<XmlNode> CreateElement(const std::string& name);
  static std::shared_ptr<XmlNode> CreateTextNode(const std::string& text);

  // The root element, or nullptr.
  std::shared_ptr<XmlNode> DocumentElement() const;

  // Reads a document, keeping every text node, whitespace included. Throws
  // XmlException for text that is not well-formed, that nests elements more
  // than kMaxDepth deep, that declares entities or that refers to an entity
  // it does not define. Nothing outside the text is ever fetched.
  static std::shared_ptr<XmlDocument> Parse(std::string_view text);

  // The XML declaration followed by the document's nodes.
  std::string ToString() const override;
};

}  // namespace tamrix

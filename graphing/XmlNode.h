#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tamrix {

// A failure of the XML layer: malformed or refused text when reading, text
// that XML cannot carry when writing.
class XmlException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A node of a small XML tree: a document, an element with its attributes, a
// text node, a CDATA section, a comment or a processing instruction. Parents
// own their children; text is kept exactly as read, whitespace included.
class XmlNode {
 public:
  enum class Kind { Document, Element, Text, CData, Comment, ProcessingInstruction };

  XmlNode(Kind kind, std::string name, std::string value = "");
  virtual ~XmlNode() = default;
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  Kind kind() const { return kind_; }
  bool IsElement() const { return kind_ == Kind::Element; }
  // The element's name, or a processing instruction's target.
  const std::string& name() const { return name_; }
  // The text of a text node, CDATA section or comment, or an instruction's data.
  const std::string& value() const { return value_; }
  XmlNode* parent() const { return parent_; }

  std::shared_ptr<XmlNode> AppendChild(std::shared_ptr<XmlNode> child);
  // Inserts `child` before `before`, a child of this node; appends it when
  // `before` is not a child.
  std::shared_ptr<XmlNode> InsertBefore(std::shared_ptr<XmlNode> child, const XmlNode* before);
  int32_t ChildCount() const { return static_cast<int32_t>(children_.size()); }
  // Child `index` (from 0); nullptr outside the children.
  std::shared_ptr<XmlNode> Child(int32_t index) const;
  std::shared_ptr<XmlNode> FirstChild() const { return Child(0); }

  void SetAttribute(const std::string& name, const std::string& value);
  // The attribute's value; "" when the element has no such attribute.
  std::string GetAttribute(const std::string& name) const;

  // The node as XML text, markup included. Throws XmlException when a name,
  // text or attribute holds characters that XML cannot carry (bytes that are
  // not UTF-8, control characters other than tab, line feed and carriage
  // return); carriage returns are written as character references so that
  // they survive reading.
  virtual std::string ToString() const;

 protected:
  void WriteChildren(std::string& out) const;

 private:
  void Write(std::string& out) const;

  Kind kind_;
  std::string name_;
  std::string value_;
  XmlNode* parent_ = nullptr;
  std::vector<std::shared_ptr<XmlNode>> children_;
  std::vector<std::pair<std::string, std::string>> attributes_;
};

}  // namespace tamrix

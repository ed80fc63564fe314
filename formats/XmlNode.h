#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamrix {

// The character rules that reading and writing share, so that whatever is
// read can be written again.
namespace xml_detail {
// Decodes the UTF-8 character at `at` and moves `at` past it; -1, with `at`
// unmoved, for a malformed, overlong or surrogate sequence.
int32_t NextCodePoint(std::string_view text, size_t& at);
// A character that an XML 1.0 document may hold.
bool IsXmlChar(int32_t cp);
bool IsNameStartChar(int32_t cp);
bool IsNameChar(int32_t cp);
// A whole XML name (no namespace processing: colons are name characters).
bool IsName(std::string_view text);
// Append a name, or a text with its markup characters escaped, as ToString
// writes them; both throw XmlException where ToString does.
void AppendName(std::string& out, std::string_view name);
void AppendEscaped(std::string& out, std::string_view text, bool attribute);
}  // namespace xml_detail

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
  // `before` is not a child. The children are searched from the last, so
  // that inserting before a child just appended takes constant time.
  std::shared_ptr<XmlNode> InsertBefore(std::shared_ptr<XmlNode> child, const XmlNode* before);
  int32_t ChildCount() const { return static_cast<int32_t>(children_.size()); }
  // Child `index` (from 0); nullptr outside the children.
  std::shared_ptr<XmlNode> Child(int32_t index) const;
  std::shared_ptr<XmlNode> FirstChild() const { return Child(0); }

  void SetAttribute(const std::string& name, const std::string& value);
  // The attribute's value; "" when the element has no such attribute.
  std::string GetAttribute(const std::string& name) const;

  // The node as XML text, markup included. Throws XmlException when a name
  // is not an XML name, or a text or attribute holds characters that XML
  // cannot carry (bytes that are not UTF-8, control characters other than
  // tab, line feed and carriage return); carriage returns are written as
  // character references so that they survive reading.
  virtual std::string ToString() const;

 protected:
  void WriteChildren(std::string& out) const;

 private:
  friend class XmlDocument;  // builds parsed trees without the checks of the setters

  void Write(std::string& out) const;

  Kind kind_;
  std::string name_;
  std::string value_;
  XmlNode* parent_ = nullptr;
  std::vector<std::shared_ptr<XmlNode>> children_;
  std::vector<std::pair<std::string, std::string>> attributes_;
};

}  // namespace tamrix

/*
 * Holds the character rules that the reader and the writer share, and writes node trees as text.
 * NextCodePoint decodes UTF-8 strictly; IsName and AppendEscaped rely on it, so anything written
 * passes the same checks the reader applies. Write walks the tree depth first: it checks names,
 * escapes text and attribute values, and copies CDATA, comment and instruction values as stored.
 * The tree links use shared ownership downward and a raw parent pointer upward.
 */
#include "formats/XmlNode.h"

#include <algorithm>
#include <iterator>

namespace tamrix {

namespace xml_detail {

int32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  int extra = 0;
  int32_t cp = 0;
  if (first < 0x80) {
    ++at;
    return first;
  } else if ((first & 0xE0) == 0xC0) {
    extra = 1;
    cp = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    extra = 2;
    cp = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    extra = 3;
    cp = first & 0x07;
  } else {
    return -1;
  }
  // The last continuation byte must lie inside the text. A lone "\xC3" at index 0 of a one-byte
  // text gives 0 + 1 >= 1, so the result is -1.
  if (at + static_cast<size_t>(extra) >= text.size()) return -1;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(at + static_cast<size_t>(i));
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Indexed by the count of continuation bytes. It refuses overlong forms: "\xC0\x80" decodes to
  // 0, which is below 0x80, so the result is -1.
  static constexpr int32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  at += static_cast<size_t>(extra) + 1;
  return cp;
}

bool IsXmlChar(int32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

bool IsNameStartChar(int32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_' || cp == ':';
  }
  return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) ||
         (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) ||
         (cp >= 0x200C && cp <= 0x200D) || (cp >= 0x2070 && cp <= 0x218F) ||
         (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF) ||
         (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool IsNameChar(int32_t cp) {
  return IsNameStartChar(cp) || (cp >= '0' && cp <= '9') || cp == '-' || cp == '.' || cp == 0xB7 ||
         (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

bool IsName(std::string_view text) {
  if (text.empty()) return false;
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const int32_t cp = NextCodePoint(text, at);
    // The first code point must pass the stricter start rule, so "a1" is a name and "1a" is not. A
    // malformed byte anywhere makes the whole text no name.
    if (cp < 0 || !(first ? IsNameStartChar(cp) : IsNameChar(cp))) return false;
    first = false;
  }
  return true;
}

namespace {

// Bytes that may be copied as they are. Markup characters, control bytes and every byte from 0x80
// up are excluded, so they go through NextCodePoint to be checked and escaped.
bool IsPlainAscii(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"';
}

}  // namespace

// Appends `text` with the markup characters escaped; in an attribute value
// tabs and line feeds are escaped as well, so that they are not normalised
// away.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    while (at < text.size() && IsPlainAscii(static_cast<unsigned char>(text[at]))) ++at;
    out.append(text, start, at - start);
    if (at == text.size()) break;
    const size_t from = at;
    const int32_t cp = NextCodePoint(text, at);
    // Throws for bytes that are not UTF-8 and for characters such as 0x01. Whatever came earlier
    // has already been appended to `out`.
    if (cp < 0 || !IsXmlChar(cp)) {
      throw XmlException("Text holds characters that XML cannot carry");
    }
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // The reader turns a literal carriage return into a line feed, so only a reference keeps
      // one.
      case '\r': out += "&#13;"; break;
      // The reader turns literal tabs and line ends in an attribute into spaces; references
      // survive that.
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      // A checked multi-byte character, copied as its original bytes.
      default: out.append(text, from, at - from);
    }
  }
}

void AppendName(std::string& out, std::string_view name) {
  if (!IsName(name)) throw XmlException("Not an XML name: " + std::string(name));
  out += name;
}

}  // namespace xml_detail

XmlNode::XmlNode(Kind kind, std::string name, std::string value)
    : kind_(kind), name_(std::move(name)), value_(std::move(value)) {}

std::shared_ptr<XmlNode> XmlNode::AppendChild(std::shared_ptr<XmlNode> child) {
  // A null child is returned as it is, and nothing is appended.
  if (!child) return child;
  child->parent_ = this;
  children_.push_back(child);
  return child;
}

std::shared_ptr<XmlNode> XmlNode::InsertBefore(std::shared_ptr<XmlNode> child,
                                               const XmlNode* before) {
  if (!child) return child;
  auto found = std::find_if(children_.rbegin(), children_.rend(),
                            [&](const std::shared_ptr<XmlNode>& c) { return c.get() == before; });
  child->parent_ = this;
  // std::prev(found.base()) is the forward iterator of the found child, so the new child goes just
  // before it; when nothing matches, it goes at the end.
  children_.insert(found == children_.rend() ? children_.end() : std::prev(found.base()), child);
  return child;
}

std::shared_ptr<XmlNode> XmlNode::Child(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

void XmlNode::SetAttribute(const std::string& name, const std::string& value) {
  // Setting an existing name keeps its place. New names go last, so attributes are written in the
  // order they were first set.
  for (auto& attribute : attributes_) {
    if (attribute.first == name) {
      attribute.second = value;
      return;
    }
  }
  attributes_.emplace_back(name, value);
}

std::string XmlNode::GetAttribute(const std::string& name) const {
  for (const auto& attribute : attributes_) {
    if (attribute.first == name) return attribute.second;
  }
  // A missing attribute and an empty one cannot be told apart.
  return "";
}

std::string XmlNode::ToString() const {
  std::string out;
  Write(out);
  return out;
}

using xml_detail::AppendEscaped;
using xml_detail::AppendName;

void XmlNode::WriteChildren(std::string& out) const {
  for (const auto& child : children_) child->Write(out);
}

void XmlNode::Write(std::string& out) const {
  switch (kind_) {
    case Kind::Document: WriteChildren(out); break;
    case Kind::Element:
      out += '<';
      AppendName(out, name_);
      for (const auto& [name, value] : attributes_) {
        out += ' ';
        AppendName(out, name);
        out += "=\"";
        AppendEscaped(out, value, true);
        out += '"';
      }
      if (children_.empty()) {
        out += "/>";
      } else {
        out += '>';
        WriteChildren(out);
        out += "</";
        // The name was already checked when the start tag was written.
        out += name_;
        out += '>';
      }
      break;
    case Kind::Text: AppendEscaped(out, value_, false); break;
    // The reader stops a CDATA section at its first "]]>" and a comment at its first "--", so
    // values it has read are written back unchanged.
    case Kind::CData: out += "<![CDATA[" + value_ + "]]>"; break;
    case Kind::Comment: out += "<!--" + value_ + "-->"; break;
    case Kind::ProcessingInstruction:
      // A space is written only before non-empty data, which matches the reader giving empty data
      // for "<?t?>".
      out += "<?" + name_ + (value_.empty() ? "" : " " + value_) + "?>";
      break;
  }
}

}  // namespace tamrix

/*
 * A pull parser: each call to Next reads one item (a start or end of an element, text, CDATA, a
 * comment or an instruction) and leaves its name, value and attributes in members for the caller.
 * Part_ tracks the prolog, the content inside the root, the epilog and the end. Open_ holds the
 * names of the elements still open, so end tags are matched and depth is bounded. Reading from a
 * Source keeps text_ as a view of window_: More grows the window from the end and Compact trims it
 * from the front. Fail reports every error as an XmlException carrying a line number. Documents
 * that declare entities, or that are not UTF-8, are refused.
 */
#include "formats/XmlReader.h"

#include <algorithm>
#include <cstdint>

#include "formats/XmlNode.h"

namespace tamrix {

using xml_detail::IsNameChar;
using xml_detail::IsNameStartChar;
using xml_detail::IsXmlChar;
using xml_detail::NextCodePoint;

namespace {

// The four characters that XML counts as white space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower;
}

// Callers pass only values already checked by IsXmlChar. For example, 0xE9 gives 0xC0|3 = 0xC3 and
// 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

XmlReader::XmlReader(std::string_view text) : text_(text) { Start(); }

XmlReader::XmlReader(Source source) : source_(std::move(source)), streaming_(true) { Start(); }

void XmlReader::Start() {
  if (StartsWith("\xEF\xBB\xBF")) {
    at_ = 3;
  } else if (Has(2) && (text_[0] == '\0' || text_[1] == '\0' || StartsWith("\xFE\xFF") ||
                        StartsWith("\xFF\xFE"))) {
    Fail("Only UTF-8 documents are read");
  }
  // The declaration needs white space after "<?xml". "<?xml?>" falls through to Instruction, which
  // refuses it, while "<?xml-stylesheet ...?>" is read as an ordinary instruction.
  if (StartsWith("<?xml") && Has(6) && IsSpace(text_[at_ + 5])) Declaration();
}

bool XmlReader::More() {
  if (!source_) return false;
  // The piece buffer is made on first use. The text form has no source, so it never reads.
  if (!piece_) piece_ = std::make_unique<char[]>(kPiece);
  const size_t got = source_(piece_.get(), kPiece);
  if (got == 0) {
    // A zero-byte read ends the source for good, and later calls return false at once.
    source_ = nullptr;
    return false;
  }
  window_.append(piece_.get(), got);
  // The append may have moved the window's storage, so the view is renewed. Offsets such as at_
  // and spans stay valid across this.
  text_ = window_;
  return true;
}

void XmlReader::Compact() {
  // Only once a good piece has been read, so that dropping costs little.
  if (!streaming_ || at_ < kPiece) return;
  // Counts the line feeds being dropped, so Fail still gives true line numbers. A name span from
  // the previous item is no longer valid once this runs.
  linesDropped_ += static_cast<size_t>(
      std::count(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(at_), '\n'));
  window_.erase(0, at_);
  text_ = window_;
  at_ = 0;
}

bool XmlReader::Has(size_t n) {
  // Pulls in pieces until n bytes lie beyond at_; false when the source runs out first.
  while (text_.size() - at_ < n) {
    if (!More()) return false;
  }
  return true;
}

XmlReader::Item XmlReader::Next() {
  Compact();
  // "<a/>" is reported as an element start and then, on the next call, as its end, without reading
  // anything more.
  if (emptyElement_) {
    emptyElement_ = false;
    open_.pop_back();
    if (open_.empty()) part_ = Part::Epilog;
    return Item::EndElement;
  }
  if (part_ == Part::Content) {
    if (AtEnd()) Fail("The document ends inside an element");
    // Anything but '<' starts text, which runs up to the next markup and expands references on the
    // way.
    if (text_[at_] != '<') {
      value_.clear();
      Text();
      return Item::Text;
    }
    if (StartsWith("</")) {
      at_ += 2;
      const Span name = ReadName();
      SkipSpace();
      Expect(">");
      // Matched against the innermost open element, so "<a><b></a>" fails here.
      if (View(name) != open_.back()) Fail("An end tag that does not match its start tag");
      name_ = name;
      open_.pop_back();
      // Closing the root moves on to the epilog, where only comments, instructions and white space
      // may follow.
      if (open_.empty()) part_ = Part::Epilog;
      return Item::EndElement;
    }
    if (StartsWith("<!--")) {
      Comment();
      return Item::Comment;
    }
    if (StartsWith("<![CDATA[")) {
      at_ += 9;
      Until("]]>", "Unterminated CDATA section");
      return Item::CData;
    }
    if (StartsWith("<?")) {
      Instruction();
      return Item::ProcessingInstruction;
    }
    if (StartsWith("<!")) Fail("A declaration inside an element");
    StartTag();
    return Item::Element;
  }

  // Before or after the root element.
  while (part_ != Part::Done) {
    // White space outside the root is skipped, never reported as text.
    SkipSpace();
    if (AtEnd()) {
      if (part_ == Part::Prolog) Fail("The document has no root element");
      part_ = Part::Done;
      break;
    }
    if (StartsWith("<!--")) {
      Comment();
      return Item::Comment;
    }
    if (StartsWith("<?")) {
      Instruction();
      return Item::ProcessingInstruction;
    }
    // At most one DOCTYPE, and only before the root. It is consumed here and not reported as an
    // item.
    if (part_ == Part::Prolog && StartsWith("<!DOCTYPE")) {
      if (doctype_) Fail("A second document type declaration");
      Doctype();
      doctype_ = true;
      continue;
    }
    if (part_ == Part::Prolog && StartsWith("<") && !StartsWith("<!")) {
      part_ = Part::Content;
      StartTag();
      return Item::Element;
    }
    Fail(part_ == Part::Prolog ? "Text before the root element" : "Text after the root element");
  }
  return Item::EndDocument;
}

void XmlReader::Fail(const std::string& what) const {
  // The position is capped at the text's end. The line is the dropped lines plus the line feeds
  // before the position, counted from 1.
  const size_t end = std::min(at_, text_.size());
  const auto line =
      linesDropped_ + static_cast<size_t>(std::count(
                          text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
  throw XmlException(what + " (line " + std::to_string(line + 1) + ")");
}

void XmlReader::Expect(std::string_view s) {
  if (!StartsWith(s)) Fail("Expected '" + std::string(s) + "'");
  at_ += s.size();
}

bool XmlReader::SkipSpace() {
  const size_t start = at_;
  while (!AtEnd() && IsSpace(text_[at_])) ++at_;
  return at_ > start;
}

// The character at the reading position (moving past it), or -1 for bytes
// that are no UTF-8 character (not moving).
int32_t XmlReader::NextChar() {
  // Makes up to four bytes available, the longest UTF-8 sequence, so a character split between two
  // pieces is decoded whole.
  Has(4);
  return NextCodePoint(text_, at_);
}

// Appends the character at the reading position, checked, with a carriage
// return (and a line feed after it) read as one line feed.
void XmlReader::AppendChar(std::string& out) {
  const size_t start = at_;
  const int32_t cp = NextChar();
  if (cp < 0 || !IsXmlChar(cp)) Fail("A character that XML does not allow");
  // A carriage return, or a carriage return followed by a line feed, becomes one line feed:
  // "a\r\nb" gives "a\nb".
  if (cp == '\r') {
    out += '\n';
    if (!AtEnd() && text_[at_] == '\n') ++at_;
  } else {
    out.append(text_.substr(start, at_ - start));
  }
}

XmlReader::Span XmlReader::ReadName() {
  const size_t start = at_;
  if (AtEnd()) Fail("Expected a name");
  const int32_t first = NextChar();
  if (first < 0 || !IsNameStartChar(first)) Fail("Expected a name");
  while (!AtEnd()) {
    const auto byte = static_cast<unsigned char>(text_[at_]);
    // ASCII bytes are checked without decoding. A character that cannot continue a name is left
    // unread for the caller.
    if (byte < 0x80) {
      if (!IsNameChar(byte)) break;
      ++at_;
    } else {
      const size_t before = at_;
      const int32_t cp = NextChar();
      if (cp < 0 || !IsNameChar(cp)) {
        at_ = before;
        break;
      }
    }
  }
  // Kept as an offset and a length rather than a view, because the window may move when more is
  // read.
  return Span{start, at_ - start};
}

// A character reference or one of the five predefined entities, at "&".
void XmlReader::Reference(std::string& out) {
  ++at_;
  if (StartsWith("#")) {
    ++at_;
    const bool hex = StartsWith("x");
    if (hex) ++at_;
    uint32_t value = 0;
    int digits = 0;
    while (!AtEnd() && text_[at_] != ';') {
      const char c = text_[at_];
      uint32_t digit;
      if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
      else Fail("Malformed character reference");
      value = value * (hex ? 16 : 10) + digit;
      // Checked after every digit, so the value never overflows; "&#x41;" gives 'A', and "&#0;" is
      // refused below because 0 is not an XML character.
      if (value > 0x10FFFF) Fail("Reference to a character that XML does not allow");
      ++digits;
      ++at_;
    }
    // "&#;" has no digits, and a reference with no ';' runs to the end; both are refused.
    if (AtEnd() || digits == 0) Fail("Malformed character reference");
    ++at_;
    if (!IsXmlChar(static_cast<int32_t>(value))) {
      Fail("Reference to a character that XML does not allow");
    }
    AppendUtf8(out, value);
    return;
  }
  // Only the five predefined entities are known.
  const Span span = ReadName();
  Expect(";");
  const std::string_view name = View(span);
  if (name == "lt") out += '<';
  else if (name == "gt") out += '>';
  else if (name == "amp") out += '&';
  else if (name == "apos") out += '\'';
  else if (name == "quot") out += '"';
  else Fail("Reference to an undefined entity");
}

// Character data up to the next markup, into value_.
void XmlReader::Text() {
  while (!AtEnd()) {
    const size_t start = at_;
    while (at_ < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[at_]);
      // Printable ASCII other than '<', '&' and ']', plus line feed and tab, is copied in runs.
      // Carriage returns and non-ASCII bytes go through AppendChar to be checked and normalised.
      const bool plain =
          (byte >= 0x20 && byte < 0x80 && byte != '<' && byte != '&' && byte != ']') ||
          byte == '\n' || byte == '\t';
      if (!plain) break;
      ++at_;
    }
    value_.append(text_.substr(start, at_ - start));
    if (AtEnd()) return;
    const char c = text_[at_];
    if (c == '<') return;
    if (c == '&') {
      Reference(value_);
    } else if (c == ']') {
      // A lone ']' is ordinary text; only "]]>" is refused.
      if (StartsWith("]]>")) Fail("']]>' in text");
      value_ += ']';
      ++at_;
    } else {
      AppendChar(value_);
    }
  }
}

// The text of an instruction or a CDATA section up to `end`, which is read
// past, into value_.
void XmlReader::Until(std::string_view end, const char* unterminated) {
  // References are not expanded here; the characters are only checked.
  value_.clear();
  while (!StartsWith(end)) {
    if (AtEnd()) Fail(unterminated);
    AppendChar(value_);
  }
  at_ += end.size();
}

void XmlReader::Comment() {
  at_ += 4;  // "<!--"
  value_.clear();
  while (!StartsWith("--")) {
    if (AtEnd()) Fail("Unterminated comment");
    AppendChar(value_);
  }
  // A "--" must close the comment, so "<!-- a -- b -->" fails.
  if (!StartsWith("-->")) Fail("'--' inside a comment");
  at_ += 3;
}

void XmlReader::Instruction() {
  at_ += 2;  // "<?"
  name_ = ReadName();
  // The target "xml", in any case, is allowed only as the declaration at the very start.
  if (Lower(View(name_)) == "xml") Fail("An XML declaration that is not at the start");
  if (StartsWith("?>")) {
    at_ += 2;
    value_.clear();
    return;
  }
  // The target must be followed by white space or by "?>".
  if (!SkipSpace()) Fail("Expected '?>'");
  Until("?>", "Unterminated processing instruction");
}

std::string XmlReader::Quoted() {
  // Used for declaration values and DOCTYPE literals, where references are not expanded.
  if (AtEnd() || (text_[at_] != '"' && text_[at_] != '\'')) Fail("Expected a quoted value");
  const char quote = text_[at_++];
  std::string value;
  while (!AtEnd() && text_[at_] != quote) AppendChar(value);
  if (AtEnd()) Fail("Unterminated quoted value");
  ++at_;
  return value;
}

void XmlReader::Eq() {
  SkipSpace();
  Expect("=");
  SkipSpace();
}

void XmlReader::Declaration() {
  at_ += 5;  // "<?xml"
  SkipSpace();
  Expect("version");
  Eq();
  const std::string version = Quoted();
  // "1." followed by at least one digit: "1.0" and "1.1" pass, while "2.0" and "1." fail.
  if (version.size() < 3 || version.substr(0, 2) != "1." ||
      !std::all_of(version.begin() + 2, version.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    Fail("Unknown XML version");
  }
  // Encoding and standalone are optional, come in that order, and each needs white space before
  // it.
  bool space = SkipSpace();
  if (space && StartsWith("encoding")) {
    at_ += 8;
    Eq();
    const std::string encoding = Lower(Quoted());
    if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" &&
        encoding != "ascii") {
      Fail("Only UTF-8 documents are read");
    }
    space = SkipSpace();
  }
  if (space && StartsWith("standalone")) {
    at_ += 10;
    Eq();
    const std::string standalone = Quoted();
    if (standalone != "yes" && standalone != "no") Fail("Malformed XML declaration");
    SkipSpace();
  }
  Expect("?>");
}

// Reads over an element, attribute-list or notation declaration up to its ">".
void XmlReader::SkipDeclaration() {
  at_ += 2;  // "<!"
  std::string checked;
  while (true) {
    if (AtEnd()) Fail("Unterminated declaration");
    const char c = text_[at_];
    // A quoted literal is skipped whole, so a '>' inside it does not end the declaration.
    if (c == '"' || c == '\'') {
      Quoted();
    } else if (c == '>') {
      ++at_;
      return;
    } else if (c == '%') {
      Fail("Documents that declare entities are not read");
    } else {
      // The characters are only checked; the declaration's content is thrown away.
      AppendChar(checked);
    }
  }
}

void XmlReader::Doctype() {
  at_ += 9;  // "<!DOCTYPE"
  if (!SkipSpace()) Fail("Malformed document type declaration");
  // The root name is checked but not kept.
  ReadName();
  const bool space = SkipSpace();
  if (space && StartsWith("SYSTEM")) {
    at_ += 6;
    if (!SkipSpace()) Fail("Malformed document type declaration");
    Quoted();
    SkipSpace();
  } else if (space && StartsWith("PUBLIC")) {
    at_ += 6;
    if (!SkipSpace()) Fail("Malformed document type declaration");
    const std::string publicId = Quoted();
    // The characters that a public identifier may hold.
    const bool pubid = std::all_of(publicId.begin(), publicId.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view(" \r\n-'()+,./:=?;!*#@$_%").find(c) != std::string_view::npos;
    });
    if (!pubid) Fail("A character that a public identifier does not allow");
    if (!SkipSpace()) Fail("Malformed document type declaration");
    Quoted();
    SkipSpace();
  }
  if (StartsWith("[")) {
    ++at_;
    while (true) {
      SkipSpace();
      if (AtEnd()) Fail("Unterminated document type declaration");
      if (StartsWith("]")) {
        ++at_;
        break;
      }
      // Comments and instructions in the internal subset are read but not reported.
      if (StartsWith("<!ENTITY") || StartsWith("%")) {
        Fail("Documents that declare entities are not read");
      } else if (StartsWith("<!--")) {
        Comment();
      } else if (StartsWith("<?")) {
        Instruction();
      } else if (StartsWith("<!ELEMENT") || StartsWith("<!ATTLIST") || StartsWith("<!NOTATION")) {
        SkipDeclaration();
      } else {
        Fail("Malformed document type declaration");
      }
    }
    SkipSpace();
  }
  Expect(">");
}

void XmlReader::AttributeValue(std::string& value) {
  if (AtEnd() || (text_[at_] != '"' && text_[at_] != '\'')) Fail("Expected a quoted value");
  const char quote = text_[at_++];
  while (true) {
    if (AtEnd()) Fail("Unterminated attribute value");
    const char c = text_[at_];
    if (c == quote) {
      ++at_;
      return;
    }
    if (c == '<') Fail("'<' in an attribute value");
    if (c == '&') {
      Reference(value);
    } else if (c == '\t' || c == '\n' || c == '\r') {
      AppendChar(value);  // one line feed for a line end
      value.back() = ' ';
    } else {
      AppendChar(value);
    }
  }
}

// A start tag, at "<".
void XmlReader::StartTag() {
  // Checked before the new element is opened, so at most kMaxDepth elements are open at once.
  if (static_cast<int>(open_.size()) >= kMaxDepth) Fail("Elements are nested too deeply");
  ++at_;
  name_ = ReadName();
  attributes_.clear();
  while (true) {
    const bool space = SkipSpace();
    if (StartsWith("/>")) {
      at_ += 2;
      emptyElement_ = true;
      break;
    }
    if (StartsWith(">")) {
      ++at_;
      break;
    }
    // Attributes need white space between them: in <a x="1"y="2">, reading fails at y.
    if (!space) Fail("Expected white space before an attribute");
    std::string name(View(ReadName()));
    Eq();
    std::string value;
    AttributeValue(value);
    attributes_.emplace_back(std::move(name), std::move(value));
  }
  // Checked only once every attribute of the tag has been read.
  CheckUnique();
  open_.emplace_back(View(name_));
}

void XmlReader::CheckUnique() const {
  if (attributes_.size() < 2) return;
  // Sorting the names brings any duplicates next to each other, so one pass over neighbours finds
  // them.
  std::vector<std::string_view> names;
  names.reserve(attributes_.size());
  for (const auto& attribute : attributes_) names.push_back(attribute.first);
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
    Fail("An attribute given twice");
  }
}

}  // namespace tamrix

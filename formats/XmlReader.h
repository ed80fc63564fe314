#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamrix {

// Reads XML 1.0 text in UTF-8 one item at a time, in one pass over the
// bytes, checking as it goes what a well-formed document must satisfy
// (characters, names, nesting and matching of tags, unique attributes,
// references). It expands only character references and the five predefined
// entities, refuses entity declarations, reads a document type declaration
// without acting on it and never fetches anything. Line ends become line
// feeds and attribute values are normalised as XML prescribes. Whatever it
// reads, XmlNode::ToString can write again.
//
// Every failure throws XmlException, naming the line: text that is not
// well-formed, text in another encoding, elements nested more than kMaxDepth
// deep, entity declarations and references to entities it does not define.
class XmlReader {
 public:
  // Deepest nesting of elements that is read.
  static constexpr int kMaxDepth = 256;

  enum class Item {
    Element,     // a start tag; an empty-element tag is followed by its EndElement
    EndElement,  // the end of the innermost open element
    Text,
    CData,
    Comment,
    ProcessingInstruction,
    EndDocument  // the root has ended and nothing but comments, instructions
                 // and white space followed it
  };

  // Hands out the next bytes of a text, at most `size` of them into
  // `buffer`, and gives their number; 0 at the end. Throws what it likes.
  using Source = std::function<size_t(char* buffer, size_t size)>;

  // Reads the whole of `text`, which must outlive the reader.
  explicit XmlReader(std::string_view text);
  // Reads the text `source` hands out, holding only what the item being
  // read needs of it.
  explicit XmlReader(Source source);
  // The text read may be held inside the reader.
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // Reads the next item. Before the root element, only comments and
  // instructions are reported (white space and the document type
  // declaration are read over), and the same after it.
  Item Next();

  // Of the item last read: an element's name or an instruction's target.
  std::string_view Name() const { return View(name_); }
  // The text of a text item, a CDATA section or a comment, or an
  // instruction's data.
  const std::string& Value() const { return value_; }
  // An element's attributes, in the order written.
  const std::vector<std::pair<std::string, std::string>>& Attributes() const { return attributes_; }
  // Number of elements open.
  int Depth() const { return static_cast<int>(open_.size()); }

 private:
  enum class Part { Prolog, Content, Epilog, Done };
  // A stretch of the text by its place, which stays valid while one item is
  // read although more text may come in behind it.
  struct Span {
    size_t start = 0;
    size_t length = 0;
  };

  std::string_view View(Span span) const { return text_.substr(span.start, span.length); }
  // Whether the text is used up; takes in more when the source has it.
  bool AtEnd() { return at_ >= text_.size() && !More(); }
  // Takes in more of the text; false when there is no more.
  bool More();
  // Drops the text already read, before an item.
  void Compact();
  // Whether `n` more bytes are there, taking in what is needed.
  bool Has(size_t n);
  bool StartsWith(std::string_view s) { return Has(s.size()) && text_.substr(at_, s.size()) == s; }
  void Start();
  [[noreturn]] void Fail(const std::string& what) const;
  void Expect(std::string_view s);
  bool SkipSpace();
  int32_t NextChar();
  void AppendChar(std::string& out);
  Span ReadName();
  void Reference(std::string& out);
  void Text();
  void Until(std::string_view end, const char* unterminated);
  void Comment();
  void Instruction();
  std::string Quoted();
  void Eq();
  void Declaration();
  void SkipDeclaration();
  void Doctype();
  void AttributeValue(std::string& value);
  void StartTag();
  void CheckUnique() const;

  // How much is asked of the source at a time.
  static constexpr size_t kPiece = 1 << 16;

  Source source_;  // none when the whole text was given, or once it is used up
  bool streaming_ = false;
  std::unique_ptr<char[]> piece_;
  std::string window_;  // the text taken in from the source and not yet dropped
  std::string_view text_;
  size_t at_ = 0;
  size_t linesDropped_ = 0;
  Part part_ = Part::Prolog;
  bool doctype_ = false;
  bool emptyElement_ = false;  // the last start tag ended with "/>"
  std::vector<std::string> open_;
  Span name_;
  std::string value_;
  std::vector<std::pair<std::string, std::string>> attributes_;
};

}  // namespace tamrix

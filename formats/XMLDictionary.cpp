#include "formats/XMLDictionary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "formats/Base64.h"
#include "formats/XmlDocument.h"
#include "formats/XmlReader.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/Collection.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FileStreams.h"
#include "platform/core/FolderItem.h"
#include "platform/core/Hooks.h"
#include "platform/core/MemoryBlock.h"
#include "platform/core/Text.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix::XMLDictionary {

namespace {

constexpr const char* kPlistDoctype =
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
constexpr const char* kXmldictDoctype =
    "<!DOCTYPE xmldict PUBLIC \"-//Brasswick//DTD XMLDICT 1.1//EN\" "
    "\"xmldict-1.1.dtd\">";
constexpr int kBase64LineWidth = 45;
// Pieces in which SaveXML hands the text to the file.
constexpr size_t kChunk = 1 << 16;

// The shortest text that reads back to the same Double, always with a
// decimal digit ("2.0", "0.1", "1.0e+300"); "nan", "inf" and "-inf" for the
// values that are not finite. Written into `buffer`.
std::string_view RealText(double value, char (&buffer)[64]) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char* end = std::to_chars(buffer, buffer + sizeof buffer - 2, value).ptr;
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t exponent = std::min(text.find_first_of("eE"), text.size());
  if (text.find('.') < exponent) return text;
  // "2" becomes "2.0", "1e+300" becomes "1.0e+300".
  std::copy_backward(buffer + exponent, end, end + 2);
  buffer[exponent] = '.';
  buffer[exponent + 1] = '0';
  return std::string_view(buffer, text.size() + 2);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

double RealValue(std::string_view text) {
  const std::string t = Trim(text);
  if (EqualsIgnoringCase(t, "nan")) return std::nan("");
  if (EqualsIgnoringCase(t, "inf") || EqualsIgnoringCase(t, "+inf")) return HUGE_VAL;
  if (EqualsIgnoringCase(t, "-inf")) return -HUGE_VAL;
  return Val(t);
}

Color ColorValue(const std::string& text) {
  uint32_t rgb = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    rgb = ((rgb << 4) | static_cast<uint32_t>(digit)) & 0xFFFFFFu;
  }
  return Color(rgb);
}

std::string KeyText(const Variant& key) {
  switch (key.kind()) {
    case Variant::Kind::String: return key.StringValue();
    case Variant::Kind::Integer: return Str(key.IntegerValue());
    case Variant::Kind::Double: return Str(key.DoubleValue());
    case Variant::Kind::Boolean: return key.BooleanValue() ? "True" : "False";
    case Variant::Kind::Color: return "#" + Hex(key.ColorValue().rgb);
    case Variant::Kind::Date: return key.DateValue().ToString();
    default: return "";
  }
}

XmlException TooDeep() {
  return XmlException("Dictionaries and arrays nested more than " + Str(kMaxNesting) + " deep");
}

// What the writer produces, element by element, each after the indentation
// of its level: the nodes of a document, or straight away the text that such
// a document has.
class Output {
 public:
  virtual ~Output() = default;
  // An element without children, and one with one text child.
  virtual void Leaf(int32_t level, const char* name) = 0;
  virtual void Leaf(int32_t level, const char* name, std::string_view text) = 0;
  // The start of an element whose content follows; a "version" attribute
  // when `version` is given.
  virtual void Open(int32_t level, const char* name, const char* version = nullptr) = 0;
  // A line of text inside the open element.
  virtual void Line(int32_t level, const std::string& text) = 0;
  // The closing indentation of the open element and its end.
  virtual void Close(int32_t level) = 0;
  // The end-of-line after the root.
  virtual void End() = 0;
};

// Builds the nodes inside `top`, laid out by IndentNode.
class NodeOutput : public Output {
 public:
  explicit NodeOutput(XmlNode& top) : top_(top) {}

  void Leaf(int32_t level, const char* name) override {
    IndentNode(Current().AppendChild(XmlDocument::CreateElement(name)), level, false);
  }
  void Leaf(int32_t level, const char* name, std::string_view text) override {
    auto element = XmlDocument::CreateElement(name);
    element->AppendChild(XmlDocument::CreateTextNode(std::string(text)));
    IndentNode(Current().AppendChild(element), level, false);
  }
  // The indentation before the element goes in when it is closed.
  void Open(int32_t /*level*/, const char* name, const char* version) override {
    auto element = Current().AppendChild(XmlDocument::CreateElement(name));
    if (version) element->SetAttribute("version", version);
    open_.push_back(element);
  }
  void Line(int32_t level, const std::string& text) override {
    IndentNode(Current().AppendChild(XmlDocument::CreateTextNode(text)), level, false);
  }
  void Close(int32_t level) override {
    // The element is still its parent's last child, so the indentation goes
    // in before it at once.
    IndentNode(open_.back(), level, true);
    open_.pop_back();
  }
  void End() override {
    Current().AppendChild(XmlDocument::CreateTextNode(std::string(EndOfLine)));
  }

 private:
  XmlNode& Current() { return open_.empty() ? top_ : *open_.back(); }

  XmlNode& top_;
  std::vector<std::shared_ptr<XmlNode>> open_;
};

// Writes the text form that the document NodeOutput builds has, as
// XmlDocument::ToString writes it with the DOCTYPE line after its first
// end-of-line, without building the nodes. With a sink, the text is handed
// to it in pieces as it grows, and Finish hands over the rest.
class TextOutput : public Output {
 public:
  TextOutput(std::string& out, std::string_view doctype, TextOutputStream* sink = nullptr)
      : out_(out), doctype_(doctype), sink_(sink) {
    out_ += XmlDocument::kDeclaration;
  }

  // The element names are the writer's own, all of them XML names.
  void Leaf(int32_t level, const char* name) override {
    Indent(level);
    out_ += '<';
    out_ += name;
    out_ += "/>";
  }
  void Leaf(int32_t level, const char* name, std::string_view text) override {
    Indent(level);
    out_ += '<';
    out_ += name;
    out_ += '>';
    xml_detail::AppendEscaped(out_, text, false);
    out_ += "</";
    out_ += name;
    out_ += '>';
  }
  void Open(int32_t level, const char* name, const char* version) override {
    Indent(level);
    out_ += '<';
    out_ += name;
    if (version) {
      out_ += " version=\"";
      xml_detail::AppendEscaped(out_, version, true);
      out_ += '"';
    }
    out_ += '>';
    open_.push_back(name);
  }
  void Line(int32_t level, const std::string& text) override {
    Indent(level);
    xml_detail::AppendEscaped(out_, text, false);
  }
  void Close(int32_t level) override {
    Indent(level);
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
    open_.pop_back();
  }
  void End() override { EndLine(); }

  void Finish() {
    if (sink_) sink_->Write(out_);
    out_.clear();
  }

 private:
  void EndLine() {
    if (sink_ && out_.size() >= kChunk) Finish();
    out_ += EndOfLine;
    if (!doctype_.empty()) {
      out_ += doctype_;
      out_ += EndOfLine;
      doctype_ = {};
    }
  }
  void Indent(int32_t level) {
    EndLine();
    out_.append(static_cast<size_t>(level), '\t');
  }

  std::string& out_;
  std::string_view doctype_;  // until it is written
  TextOutputStream* sink_;
  std::vector<const char*> open_;
};

// The Base64 lines of a "data" or "file" element, at the element's level.
void WriteBase64(Output& out, const std::string& bytes, int32_t level) {
  const std::string encoded = EncodeBase64(bytes, kBase64LineWidth);
  size_t at = 0;
  while (at < encoded.size()) {
    BackgroundTasks();
    size_t end = encoded.find("\r\n", at);
    if (end == std::string::npos) end = encoded.size();
    out.Line(level, encoded.substr(at, end - at));
    at = end + 2;
  }
}

// The entries of a container at `level`; a container already visited in
// this export gets none.
void WriteEntries(Output& out, const Variant& container, std::unordered_set<const void*>& visited,
                  int32_t level, bool plist) {
  if (!visited.insert(container.Identity()).second) return;
  const char* missing = plist ? "false" : "null";

  for (int32_t i = 0; i < StorageCount(container); ++i) {
    const Variant key = StorageKey(container, i);
    if (!key.IsNil()) out.Leaf(level, "key", KeyText(key));

    const Variant value = StorageValue(container, i);
    const auto leaf = [&](const char* name, std::string_view text) { out.Leaf(level, name, text); };
    char buffer[64];
    switch (value.kind()) {
      case Variant::Kind::Integer: leaf("integer", Str(value.IntegerValue())); break;
      case Variant::Kind::Double: leaf("real", RealText(value.DoubleValue(), buffer)); break;
      case Variant::Kind::Date: leaf("date", value.DateValue().ToString()); break;
      case Variant::Kind::String: leaf("string", value.StringValue()); break;
      case Variant::Kind::Dictionary:
      case Variant::Kind::Collection:
        if (level > kMaxNesting) throw TooDeep();
        out.Open(level, value.kind() == Variant::Kind::Dictionary ? "dict" : "array");
        WriteEntries(out, value, visited, level + 1, plist);
        out.Close(level);
        break;
      case Variant::Kind::MemoryBlock:
        out.Open(level, "data");
        WriteBase64(out, value.MemoryBlockValue()->bytes, level);
        out.Close(level);
        break;
      case Variant::Kind::FolderItem:
        if (plist) {
          out.Leaf(level, missing);
        } else {
          out.Open(level, "file");
          WriteBase64(out, value.FolderItemValue()->AbsolutePath(), level);
          out.Close(level);
        }
        break;
      case Variant::Kind::Boolean: out.Leaf(level, value.BooleanValue() ? "true" : "false"); break;
      case Variant::Kind::Color:
        if (plist) {
          out.Leaf(level, missing);
        } else {
          leaf("color", "#" + Hex(value.ColorValue().rgb));
        }
        break;
      default:  // nil and any other object
        out.Leaf(level, missing);
        break;
    }
    BackgroundTasks();
  }
}

// The whole document: the root of the dialect holding d's entries.
void WriteDocument(Output& out, const std::shared_ptr<Dictionary>& d, bool plist) {
  std::unordered_set<const void*> visited;
  if (plist) {
    out.Open(0, "plist", "1.0");
    out.Open(0, "dict");
    WriteEntries(out, Variant(d), visited, 1, true);
    out.Close(0);
    out.Close(0);
  } else {
    out.Open(0, "xmldict", "1.1");
    WriteEntries(out, Variant(d), visited, 1, false);
    out.Close(0);
  }
  out.End();
}

}  // namespace

// ---- containers ----

void StoreValue(const Variant& key, const Variant& value, const Variant& container) {
  if (auto d = container.DictionaryValue()) {
    if (!key.IsNil()) d->SetValue(key, value);
  } else if (auto c = container.CollectionValue()) {
    c->Add(value);
  }
}

int32_t StorageCount(const Variant& container) {
  if (auto d = container.DictionaryValue()) return d->Count();
  if (auto c = container.CollectionValue()) return c->Count();
  return 0;
}

Variant StorageKey(const Variant& container, int32_t index) {
  auto d = container.DictionaryValue();
  if (d && index >= 0 && index < d->Count()) return d->Key(index);
  return Variant();
}

Variant StorageValue(const Variant& container, int32_t index) {
  if (auto d = container.DictionaryValue()) {
    return index >= 0 && index < d->Count() ? d->ValueAt(index) : Variant();
  }
  if (auto c = container.CollectionValue()) {
    return index >= 0 && index < c->Count() ? c->Item(index + 1) : Variant();
  }
  return Variant();
}

Variant StorageByKey(const Variant& container, const Variant& key) {
  if (auto d = container.DictionaryValue()) return d->Lookup(key, Variant());
  return Variant();
}

// ---- writing ----

void IndentNode(const std::shared_ptr<XmlNode>& node, int32_t level, bool closing) {
  std::string indentation(EndOfLine);
  for (int32_t i = 0; i < level; ++i) {
    BackgroundTasks();
    indentation += '\t';
  }
  if (XmlNode* parent = node->parent()) {
    parent->InsertBefore(XmlDocument::CreateTextNode(indentation), node.get());
  }
  if (closing) node->AppendChild(XmlDocument::CreateTextNode(indentation));
}

void ParseStorage(const Variant& container, XmlNode& node, bool plist) {
  std::unordered_set<const void*> visited;
  ParseStorage(container, node, visited, 1, plist);
}

void ParseStorage(const Variant& container, XmlNode& node, std::unordered_set<const void*>& visited,
                  int32_t level, bool plist) {
  NodeOutput out(node);
  WriteEntries(out, container, visited, level, plist);
}

std::shared_ptr<XmlDocument> ExportXML(const std::shared_ptr<Dictionary>& d, bool plist) {
  auto document = std::make_shared<XmlDocument>();
  NodeOutput out(*document);
  WriteDocument(out, d, plist);
  return document;
}

std::string ExportXMLString(const std::shared_ptr<Dictionary>& d, bool plist) {
  std::string text;
  TextOutput out(text, plist ? kPlistDoctype : kXmldictDoctype);
  WriteDocument(out, d, plist);
  return text;
}

bool SaveXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             bool plist) {
  if (!d || !file) return false;
  // The text of ExportXMLString, handed to the file as it is written; a
  // failure on the way leaves the file as it was.
  return AtomicWrite(*file, [&](AtomicFile& out) {
    std::string pending;
    TextOutput text(pending, plist ? kPlistDoctype : kXmldictDoctype, &out.Text());
    WriteDocument(text, d, plist);
    text.Finish();
  });
}

// ---- reading ----

std::string NodeContents(const XmlNode& node) {
  std::string text;
  for (int32_t i = 0; i < node.ChildCount(); ++i) {
    BackgroundTasks();
    const auto child = node.Child(i);
    text += child->kind() == XmlNode::Kind::Text ? child->value() : child->ToString();
  }
  return text;
}

namespace {

// Dictionaries that were there before a load keep a copy of their entries,
// taken before the load first changes them, so that a load failing part-way
// puts every one of them back as it was. Dictionaries and arrays the load
// creates need no copy: nothing holds them once the old entries are back.
class Rollback {
 public:
  void Keep(const std::shared_ptr<Dictionary>& d) {
    if (kept_.insert(d.get()).second) saved_.emplace_back(d, *d);
  }
  void Restore() {
    for (auto& [d, entries] : saved_) *d = std::move(entries);
  }

 private:
  std::unordered_set<const Dictionary*> kept_;
  std::vector<std::pair<std::shared_ptr<Dictionary>, Dictionary>> saved_;
};

// The child elements of one element, in document order: what the reader
// walks, from a tree of nodes or straight from the text.
class Entries {
 public:
  virtual ~Entries() = default;
  // Moves to the next child element; false after the last.
  virtual bool Next() = 0;
  virtual const std::string& Name() const = 0;
  // The text of the current element, as NodeContents gives it.
  virtual std::string Contents() = 0;
  // The child elements of the current element.
  virtual std::unique_ptr<Entries> Children() = 0;
};

class NodeEntries : public Entries {
 public:
  explicit NodeEntries(const XmlNode& node) : node_(node) {}

  bool Next() override {
    while (next_ < node_.ChildCount()) {
      BackgroundTasks();
      current_ = node_.Child(next_++);
      if (current_->IsElement()) return true;
    }
    return false;
  }
  const std::string& Name() const override { return current_->name(); }
  std::string Contents() override { return NodeContents(*current_); }
  std::unique_ptr<Entries> Children() override { return std::make_unique<NodeEntries>(*current_); }

 private:
  const XmlNode& node_;
  int32_t next_ = 0;
  std::shared_ptr<XmlNode> current_;
};

// Reads as it walks: no node is built but those of markup inside a value's
// text. Built on the reader when it has just read the start of the element.
class ReaderEntries : public Entries {
 public:
  explicit ReaderEntries(XmlReader& reader) : reader_(reader), depth_(reader.Depth()) {}

  bool Next() override {
    // Whatever of the current element was not asked for is read over.
    while (reader_.Depth() > depth_) {
      BackgroundTasks();
      reader_.Next();
    }
    while (!ended_) {
      BackgroundTasks();
      const XmlReader::Item item = reader_.Next();
      if (item == XmlReader::Item::Element) {
        name_ = reader_.Name();
        return true;
      }
      ended_ = item == XmlReader::Item::EndElement;
    }
    return false;
  }
  const std::string& Name() const override { return name_; }
  std::string Contents() override {
    std::string text;
    for (auto item = reader_.Next(); item != XmlReader::Item::EndElement; item = reader_.Next()) {
      BackgroundTasks();
      if (item == XmlReader::Item::Text) {
        text += reader_.Value();
      } else {
        text += XmlDocument::ReadNode(reader_, item)->ToString();
      }
    }
    return text;
  }
  std::unique_ptr<Entries> Children() override { return std::make_unique<ReaderEntries>(reader_); }

 private:
  XmlReader& reader_;
  const int depth_;  // of the element whose children these are
  bool ended_ = false;
  std::string name_;
};

// Reads the entries into container, which is `nesting` containers deep;
// `rollback` is given when the container may have been there before the load.
void Read(Entries& entries, const Variant& container, Rollback* rollback, int32_t nesting) {
  if (rollback) {
    if (auto d = container.DictionaryValue()) rollback->Keep(d);
  }
  Variant pending;
  while (entries.Next()) {
    const std::string& name = entries.Name();
    if (pending.IsNil() && name == "key") {
      pending = Variant(entries.Contents());
      continue;
    }
    Variant value;
    bool store = true;
    if (name == "null") {
      value = Variant();
    } else if (name == "integer") {
      value = Variant(ToInt32(Val(Trim(entries.Contents()))));
    } else if (name == "real") {
      value = Variant(RealValue(entries.Contents()));
    } else if (name == "date") {
      const auto date = Date::FromString(Trim(entries.Contents()));
      value = date ? Variant(*date) : Variant();
    } else if (name == "string") {
      value = Variant(entries.Contents());
    } else if (name == "dict" || name == "array") {
      if (nesting >= kMaxNesting) throw TooDeep();
      if (name == "dict") {
        std::shared_ptr<Dictionary> inner;
        if (!pending.IsNil()) inner = StorageByKey(container, pending).DictionaryValue();
        // A dictionary found here is one from before the load only when its
        // container is.
        Rollback* innerRollback = inner ? rollback : nullptr;
        if (!inner) inner = std::make_shared<Dictionary>();
        Read(*entries.Children(), Variant(inner), innerRollback, nesting + 1);
        value = Variant(inner);
      } else {
        auto items = std::make_shared<Collection>();
        Read(*entries.Children(), Variant(items), nullptr, nesting + 1);
        value = Variant(items);
      }
    } else if (name == "data") {
      value = Variant(std::make_shared<MemoryBlock>(DecodeBase64(entries.Contents())));
    } else if (name == "file") {
      const std::string path = DecodeBase64(entries.Contents());
      if (!path.empty() && path.front() == '/') value = Variant(std::make_shared<FolderItem>(path));
    } else if (name == "true" || name == "false") {
      value = Variant(name == "true");
    } else if (name == "color") {
      value = Variant(ColorValue(Trim(entries.Contents())));
    } else {
      store = false;
    }
    if (store) StoreValue(pending, value, container);
    pending = Variant();
  }
}

// The checks of the root and the reading of the entries into d, alike for a
// tree and for text; false, with the reason, when the root is refused.
bool ReadRoot(const std::shared_ptr<Dictionary>& d, const std::string& name,
              const std::string& versionText, Entries& root, Rollback& rollback,
              std::string& error) {
  const double version = Val(versionText);
  if (name == "plist") {
    if (!root.Next() || root.Name() != "dict") {
      error = "The property list holds no dictionary";
      return false;
    }
    if (version > Val("1.0")) {
      error = "The property list is of a later version than 1.0";
      return false;
    }
    Read(*root.Children(), Variant(d), &rollback, 0);
    return true;
  }
  if (version > Val("1.1")) {
    error = "The dictionary is of a later version than 1.1";
    return false;
  }
  Read(root, Variant(d), &rollback, 0);
  return true;
}

// LoadXML from a document, with the reason for a refusal.
bool LoadDocument(const std::shared_ptr<Dictionary>& d, XmlDocument& document, std::string& error) {
  if (!d) return false;
  const auto root = document.DocumentElement();
  if (!root) {
    error = "The document has no root element";
    return false;
  }
  Rollback rollback;
  try {
    NodeEntries entries(*root);
    return ReadRoot(d, root->name(), root->GetAttribute("version"), entries, rollback, error);
  } catch (const std::exception& failure) {
    rollback.Restore();
    error = failure.what();
    return false;
  }
}

// LoadXML from text or from the pieces of a file, with the reason for a
// refusal: the same reading as from the document the text parses into, done
// while the text is read. What a failure found after some entries were read
// puts them back.
template <typename Input>
bool LoadText(const std::shared_ptr<Dictionary>& d, Input&& input, std::string& error) {
  if (!d) return false;
  Rollback rollback;
  try {
    XmlReader reader(std::forward<Input>(input));
    while (reader.Next() != XmlReader::Item::Element) BackgroundTasks();
    const std::string name(reader.Name());
    std::string version;
    for (const auto& [attribute, value] : reader.Attributes()) {
      if (attribute == "version") version = value;
    }
    ReaderEntries root(reader);
    if (!ReadRoot(d, name, version, root, rollback, error)) return false;
    while (reader.Next() != XmlReader::Item::EndDocument) BackgroundTasks();
    return true;
  } catch (const std::exception& failure) {
    rollback.Restore();
    error = failure.what();
    return false;
  }
}

}  // namespace

void ParseXML(const XmlNode& node, const Variant& container) {
  Rollback rollback;
  try {
    NodeEntries entries(node);
    Read(entries, container, &rollback, 0);
  } catch (...) {
    rollback.Restore();
    throw;
  }
}

bool LoadXML(const std::shared_ptr<Dictionary>& d, XmlDocument& document) {
  std::string error;
  return LoadDocument(d, document, error);
}

bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::string& text) {
  std::string error;
  return LoadText(d, std::string_view(text), error);
}

bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             std::string* error) {
  if (!file) return false;
  std::string reason;
  bool loaded = false;
  try {
    // Read in pieces as the text is read, never held whole.
    loaded = LoadText(d, XmlReader::Source(OpenFilePieces(*file, kMaxFileBytes)), reason);
  } catch (const std::exception& failure) {
    reason = failure.what();
  }
  if (!loaded && error) *error = reason;
  return loaded;
}

}  // namespace tamrix::XMLDictionary

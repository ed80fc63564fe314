/*
 * Converts a Dictionary to and from XML, either as a property list or as an xmldict document. On
 * the writing side, ExportXML creates the root. ParseStorage then walks each container, writing a
 * key element for each dictionary entry followed by a typed value element, and IndentNode adds
 * newline-and-tab text nodes. ExportXMLString adds a doctype line, and SaveXML writes through an
 * AtomicFile. On the reading side, LoadXML parses the text and checks the root and version.
 * ParseXML pairs each key with the next value element and stores it. The Storage helpers give
 * dictionaries and collections one indexed interface.
 */
#include "graphing/XMLDictionary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "graphing/Base64.h"
#include "graphing/XmlDocument.h"
#include "platform/core/AtomicFile.h"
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

// The shortest text that reads back to the same Double, always with a
// decimal digit ("2.0", "0.1", "1.0e+300"); "nan", "inf" and "-inf" for the
// values that are not finite.
std::string RealText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // Without a precision argument, to_chars gives the shortest text that reads back to the same
  // double; e.g. 2 gives "2", which becomes "2.0", and 1e300 gives "1e+300", which becomes
  // "1.0e+300".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  const size_t exponent = text.find_first_of("eE");
  const size_t end = exponent == std::string::npos ? text.size() : exponent;
  // No point before the exponent (or none at all, which gives npos) means the value is written as
  // a whole number, so ".0" is inserted there.
  if (text.find('.') >= end) text.insert(end, ".0");
  return text;
}

double RealValue(const std::string& text) {
  std::string t = Trim(text);
  // Lower-cased so that "NaN", "INF" and "-Inf" are read as well.
  std::transform(t.begin(), t.end(), t.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (t == "nan") return std::nan("");
  if (t == "inf" || t == "+inf") return HUGE_VAL;
  if (t == "-inf") return -HUGE_VAL;
  return Val(t);
}

Color ColorValue(const std::string& text) {
  uint32_t rgb = 0;
  // Starts at index 1 to skip the leading '#', and stops at the first character that is not a hex
  // digit. The mask keeps only the last six digits; e.g. "#12AB34" gives 0x12AB34 and "#1234567"
  // gives 0x234567.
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
    // Keys of any other kind are written as an empty key element.
    default: return "";
  }
}

bool Visited(const std::vector<Variant>& visited, const Variant& container) {
  for (const auto& v : visited) {
    BackgroundTasks();
    // Containers are compared by identity, so a container reached a second time, through a cycle
    // or by being shared, is written as an empty element.
    if (v.Identity() == container.Identity()) return true;
  }
  return false;
}

// The Base64 lines of a "data" or "file" element, each after the indentation
// of the element's level.
void AppendBase64(const std::shared_ptr<XmlNode>& element, const std::string& bytes,
                  int32_t level) {
  const std::string encoded = EncodeBase64(bytes, kBase64LineWidth);
  size_t at = 0;
  while (at < encoded.size()) {
    BackgroundTasks();
    size_t end = encoded.find("\r\n", at);
    if (end == std::string::npos) end = encoded.size();
    auto line = element->AppendChild(XmlDocument::CreateTextNode(encoded.substr(at, end - at)));
    IndentNode(line, level, false);
    // Skips the two-character line break. After the last line, `end` is the text's size, so `at`
    // passes the end and the loop stops.
    at = end + 2;
  }
}

}  // namespace

// ---- containers ----

void StoreValue(const Variant& key, const Variant& value, const Variant& container) {
  if (auto d = container.DictionaryValue()) {
    // A dictionary drops a value with a nil key; a collection ignores the key and appends.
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
  // Collections have no keys, so array items get no key element when written.
  if (d && index >= 0 && index < d->Count()) return d->Key(index);
  return Variant();
}

Variant StorageValue(const Variant& container, int32_t index) {
  if (auto d = container.DictionaryValue()) {
    return index >= 0 && index < d->Count() ? d->ValueAt(index) : Variant();
  }
  if (auto c = container.CollectionValue()) {
    // Collection items are numbered from 1, hence index + 1.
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
  // One line break and then one tab per level. With `closing`, the same text is also added as the
  // node's last child, so its closing tag lines up with its opening tag.
  std::string indentation(EndOfLine);
  for (int32_t i = 0; i < level; ++i) {
    BackgroundTasks();
    indentation += '\t';
  }
  // A node without a parent gets no leading whitespace, so callers indent a node only after
  // appending it.
  if (XmlNode* parent = node->parent()) {
    parent->InsertBefore(XmlDocument::CreateTextNode(indentation), node.get());
  }
  if (closing) node->AppendChild(XmlDocument::CreateTextNode(indentation));
}

void ParseStorage(const Variant& container, XmlNode& node, bool plist) {
  std::vector<Variant> visited;
  // Writing starts at level 1 with no containers visited yet.
  ParseStorage(container, node, visited, 1, plist);
}

void ParseStorage(const Variant& container, XmlNode& node, std::vector<Variant>& visited,
                  int32_t level, bool plist) {
  if (Visited(visited, container)) return;
  visited.push_back(container);
  // Values that a property list cannot hold (a file, a colour, nil or another object) are written
  // as "false" there, and as "null" in xmldict.
  const std::string missing = plist ? "false" : "null";

  for (int32_t i = 0; i < StorageCount(container); ++i) {
    const Variant key = StorageKey(container, i);
    if (!key.IsNil()) {
      auto keyElement = node.AppendChild(XmlDocument::CreateElement("key"));
      keyElement->AppendChild(XmlDocument::CreateTextNode(KeyText(key)));
      IndentNode(keyElement, level, false);
    }

    const Variant value = StorageValue(container, i);
    std::shared_ptr<XmlNode> element;
    bool closing = false;
    const auto withText = [&](const char* name, const std::string& text) {
      element = XmlDocument::CreateElement(name);
      element->AppendChild(XmlDocument::CreateTextNode(text));
    };
    switch (value.kind()) {
      case Variant::Kind::Integer: withText("integer", Str(value.IntegerValue())); break;
      case Variant::Kind::Double: withText("real", RealText(value.DoubleValue())); break;
      case Variant::Kind::Date: withText("date", value.DateValue().ToString()); break;
      case Variant::Kind::String: withText("string", value.StringValue()); break;
      case Variant::Kind::Dictionary:
      case Variant::Kind::Collection:
        element = XmlDocument::CreateElement(
            value.kind() == Variant::Kind::Dictionary ? "dict" : "array");
        // A nested container is written one level deeper and shares the visited list, which guards
        // against cycles.
        ParseStorage(value, *element, visited, level + 1, plist);
        closing = true;
        break;
      case Variant::Kind::MemoryBlock:
        element = XmlDocument::CreateElement("data");
        // The Base64 lines are indented at the element's own level.
        AppendBase64(element, value.MemoryBlockValue()->bytes, level);
        closing = true;
        break;
      case Variant::Kind::FolderItem:
        if (plist) {
          element = XmlDocument::CreateElement(missing);
        } else {
          element = XmlDocument::CreateElement("file");
          AppendBase64(element, value.FolderItemValue()->AbsolutePath(), level);
          closing = true;
        }
        break;
      case Variant::Kind::Boolean:
        element = XmlDocument::CreateElement(value.BooleanValue() ? "true" : "false");
        break;
      case Variant::Kind::Color:
        if (plist) {
          element = XmlDocument::CreateElement(missing);
        } else {
          withText("color", "#" + Hex(value.ColorValue().rgb));
        }
        break;
      default:  // nil and any other object
        element = XmlDocument::CreateElement(missing);
        break;
    }
    node.AppendChild(element);
    IndentNode(element, level, closing);
    BackgroundTasks();
  }
}

std::shared_ptr<XmlDocument> ExportXML(const std::shared_ptr<Dictionary>& d, bool plist) {
  auto document = std::make_shared<XmlDocument>();
  if (plist) {
    auto root = document->AppendChild(XmlDocument::CreateElement("plist"));
    root->SetAttribute("version", "1.0");
    auto dict = root->AppendChild(XmlDocument::CreateElement("dict"));
    ParseStorage(Variant(d), *dict, true);
    // The root and its single dict both sit at level 0; the dict's entries are at level 1.
    IndentNode(root, 0, true);
    IndentNode(dict, 0, true);
  } else {
    auto root = document->AppendChild(XmlDocument::CreateElement("xmldict"));
    root->SetAttribute("version", "1.1");
    ParseStorage(Variant(d), *root, false);
    IndentNode(root, 0, true);
  }
  document->AppendChild(XmlDocument::CreateTextNode(std::string(EndOfLine)));
  return document;
}

std::string ExportXMLString(const std::shared_ptr<Dictionary>& d, bool plist) {
  const std::string text = ExportXML(d, plist)->ToString();
  // The doctype is inserted after the text's first line break; text with no line break is returned
  // without a doctype.
  const size_t p = text.find(EndOfLine);
  if (p == std::string::npos) return text;
  const size_t split = p + EndOfLine.size();
  return text.substr(0, split) + (plist ? kPlistDoctype : kXmldictDoctype) +
         std::string(EndOfLine) + text.substr(split);
}

bool SaveXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file,
             bool plist) {
  if (!d || !file) return false;
  std::string text;
  try {
    text = ExportXMLString(d, plist);
  } catch (const XmlException&) {
    return false;
  }
  AtomicFile out(*file);
  if (!out.IsOpen()) return false;
  try {
    out.Text().Write(text);
  } catch (const StreamError&) {
    return false;
  }
  return out.Commit();
}

// ---- reading ----

std::string NodeContents(const XmlNode& node) {
  std::string text;
  for (int32_t i = 0; i < node.ChildCount(); ++i) {
    BackgroundTasks();
    const auto child = node.Child(i);
    // Text children give their value, while other children give their markup, so nested tags
    // inside a value are kept as text.
    text += child->kind() == XmlNode::Kind::Text ? child->value() : child->ToString();
  }
  return text;
}

void ParseXML(const XmlNode& node, const Variant& container) {
  Variant pending;
  for (int32_t i = 0; i < node.ChildCount(); ++i) {
    BackgroundTasks();
    const auto child = node.Child(i);
    if (!child->IsElement()) continue;
    const std::string& name = child->name();
    // A key is taken only when none is pending, so a second key in a row falls into the
    // unknown-element branch below, and both keys are dropped.
    if (pending.IsNil() && name == "key") {
      pending = Variant(NodeContents(*child));
      continue;
    }
    Variant value;
    bool store = true;
    if (name == "null") {
      value = Variant();
    } else if (name == "integer") {
      // Read as a number by Val and then converted with ToInt32.
      value = Variant(ToInt32(Val(Trim(NodeContents(*child)))));
    } else if (name == "real") {
      value = Variant(RealValue(NodeContents(*child)));
    } else if (name == "date") {
      const auto date = Date::FromString(Trim(NodeContents(*child)));
      value = date ? Variant(*date) : Variant();
    } else if (name == "string") {
      value = Variant(NodeContents(*child));
    } else if (name == "dict") {
      std::shared_ptr<Dictionary> inner;
      // A dict under a key that already holds a dictionary is read into that dictionary, so nested
      // entries missing from the file keep their values.
      if (!pending.IsNil()) inner = StorageByKey(container, pending).DictionaryValue();
      if (!inner) inner = std::make_shared<Dictionary>();
      ParseXML(*child, Variant(inner));
      value = Variant(inner);
    } else if (name == "array") {
      auto items = std::make_shared<Collection>();
      ParseXML(*child, Variant(items));
      value = Variant(items);
    } else if (name == "data") {
      value = Variant(std::make_shared<MemoryBlock>(DecodeBase64(NodeContents(*child))));
    } else if (name == "file") {
      const std::string path = DecodeBase64(NodeContents(*child));
      // Only a decoded path starting with '/' gives a FolderItem; any other path stores nil under
      // the key.
      if (!path.empty() && path.front() == '/') value = Variant(std::make_shared<FolderItem>(path));
    } else if (name == "true" || name == "false") {
      value = Variant(name == "true");
    } else if (name == "color") {
      value = Variant(ColorValue(Trim(NodeContents(*child))));
    } else {
      // An unknown element stores nothing, and the pending key is still cleared below.
      store = false;
    }
    if (store) StoreValue(pending, value, container);
    pending = Variant();
  }
}

bool LoadXML(const std::shared_ptr<Dictionary>& d, XmlDocument& document) {
  if (!d) return false;
  const auto root = document.DocumentElement();
  if (!root) return false;
  const double version = Val(root->GetAttribute("version"));
  if (root->name() == "plist") {
    std::shared_ptr<XmlNode> first;
    // The plist root must have a dict as its first element child.
    for (int32_t i = 0; i < root->ChildCount() && !first; ++i) {
      BackgroundTasks();
      if (root->Child(i)->IsElement()) first = root->Child(i);
    }
    if (!first || first->name() != "dict") return false;
    // The version is compared as a number, so a plist above version 1.0 is refused.
    if (version > Val("1.0")) return false;
    ParseXML(*first, Variant(d));
    return true;
  }
  // Any other root name is read as an xmldict with a version of at most 1.1; the root's name is
  // not checked.
  if (version > Val("1.1")) return false;
  ParseXML(*root, Variant(d));
  return true;
}

bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::string& text) {
  std::shared_ptr<XmlDocument> document;
  try {
    document = XmlDocument::Parse(text);
  } catch (const XmlException&) {
    return false;
  }
  return LoadXML(d, *document);
}

bool LoadXML(const std::shared_ptr<Dictionary>& d, const std::shared_ptr<FolderItem>& file) {
  if (!file) return false;
  auto stream = OpenTextFile(*file);
  // A file that cannot be opened returns false and leaves the dictionary unchanged.
  if (!stream) return false;
  const std::string text = stream->ReadAll();
  stream->Close();
  return LoadXML(d, text);
}

}  // namespace tamrix::XMLDictionary

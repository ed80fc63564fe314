/*
 * Builds XmlNode trees from text with Qt's streaming reader, and turns a document back into text.
 * Parse reads the token stream once and keeps a stack of open nodes; each new node becomes a child
 * of the node on top. Plain character data is collected and added as a single text node before any
 * other token is handled. CDATA sections, comments and processing instructions each become a node
 * of their own. Entity declarations, entity references, nesting deeper than kMaxDepth, reader
 * errors and a missing root element all end in XmlException.
 */
#include "graphing/XmlDocument.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace tamrix {

namespace {

// Qt hands back UTF-16 views, and toStdString converts them to UTF-8 bytes for the tree.
std::string ToStd(QStringView text) { return text.toString().toStdString(); }

}  // namespace

XmlDocument::XmlDocument() : XmlNode(Kind::Document, "") {}

std::shared_ptr<XmlNode> XmlDocument::CreateElement(const std::string& name) {
  return std::make_shared<XmlNode>(Kind::Element, name);
}

std::shared_ptr<XmlNode> XmlDocument::CreateTextNode(const std::string& text) {
  return std::make_shared<XmlNode>(Kind::Text, "", text);
}

std::shared_ptr<XmlNode> XmlDocument::DocumentElement() const {
  for (int32_t i = 0; i < ChildCount(); ++i) {
    auto child = Child(i);
    // The first element child is the root, so comments or processing instructions before it are
    // skipped.
    if (child->IsElement()) return child;
  }
  return nullptr;
}

std::shared_ptr<XmlDocument> XmlDocument::Parse(std::string_view text) {
  auto document = std::make_shared<XmlDocument>();
  QXmlStreamReader reader(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  reader.setNamespaceProcessing(false);
  // The document is the bottom of the stack, so comments and instructions at the top level attach
  // to it.
  std::vector<XmlNode*> open{document.get()};
  // The reader may hand one run of text over in pieces; they become one node.
  std::string run;
  bool inText = false;
  const auto flushText = [&] {
    if (inText) open.back()->AppendChild(CreateTextNode(run));
    run.clear();
    inText = false;
  };

  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    // CDATA also arrives as Characters, so it is split off here and keeps its own node kind.
    if (token == QXmlStreamReader::Characters && !reader.isCDATA()) {
      run += ToStd(reader.text());
      inText = true;
      continue;
    }
    // Any other token ends the current text run, so the collected text is attached first and keeps
    // its place in document order.
    flushText();
    switch (token) {
      case QXmlStreamReader::DTD:
        // Entities are refused outright: no expansion bombs, nothing external.
        if (!reader.entityDeclarations().isEmpty()) {
          throw XmlException("Documents that declare entities are not read");
        }
        break;
      case QXmlStreamReader::StartElement: {
        // The stack holds the document plus one entry per open element, so the 257th nested
        // element is refused and at most 256 levels are accepted.
        if (static_cast<int>(open.size()) > kMaxDepth) {
          throw XmlException("Elements are nested too deeply");
        }
        auto element = CreateElement(ToStd(reader.qualifiedName()));
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
          element->SetAttribute(ToStd(attribute.qualifiedName()), ToStd(attribute.value()));
        }
        open.back()->AppendChild(element);
        open.push_back(element.get());
        break;
      }
      case QXmlStreamReader::EndElement:
        // The guard never pops the document itself, which must stay the target for nodes at the
        // top level.
        if (open.size() > 1) open.pop_back();
        break;
      case QXmlStreamReader::Characters:  // a CDATA section
        open.back()->AppendChild(std::make_shared<XmlNode>(Kind::CData, "", ToStd(reader.text())));
        break;
      case QXmlStreamReader::Comment:
        open.back()->AppendChild(std::make_shared<XmlNode>(Kind::Comment, "", ToStd(reader.text())));
        break;
      case QXmlStreamReader::ProcessingInstruction:
        open.back()->AppendChild(std::make_shared<XmlNode>(
            Kind::ProcessingInstruction, ToStd(reader.processingInstructionTarget()),
            ToStd(reader.processingInstructionData())));
        break;
      case QXmlStreamReader::EntityReference:
        throw XmlException("Reference to an undefined entity");
      default:
        break;
    }
  }
  // Text after the last token is attached before errors are checked.
  flushText();
  // The reader does not throw: it stops at its first error and ends the loop, so the error is
  // checked here and reported with the reader's own message.
  if (reader.hasError()) throw XmlException(reader.errorString().toStdString());
  if (!document->DocumentElement()) throw XmlException("The document has no root element");
  return document;
}

std::string XmlDocument::ToString() const {
  // The declaration names UTF-8, the encoding the tree's strings hold, and the nodes follow with
  // no line break.
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  WriteChildren(out);
  return out;
}

}  // namespace tamrix

/*
 * Tests the XML reader in two ways: as a whole-document parser that builds a node tree, and as an
 * item-by-item reader fed either the whole text or the same text through a callback in fixed-size
 * pieces. Well-formed cases must parse, dump to the expected tree, and dump the same again after
 * being written and re-read. Malformed cases must throw an XmlException whose message begins with
 * the expected text. The piecewise test compares the item logs of both readers, failure messages
 * included, across five piece sizes, with the texts split among six parameterised shards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DamagedText.h"
#include "formats/XmlDocument.h"
#include "tests/Shards.h"

namespace tamrix {
namespace {

// A node in short: an element as name[attributes]{children}, a text in
// double quotes, a CDATA section C"..", a comment !"..", an instruction
// ?target"data".
std::string Dump(const XmlNode& node) {
  // The element case puts its name and opening brace into out before the shared child loop below.
  // For the document node out stays empty, so a document dumps as its children joined by spaces.
  std::string out;
  switch (node.kind()) {
    case XmlNode::Kind::Text: return "\"" + node.value() + "\"";
    case XmlNode::Kind::CData: return "C\"" + node.value() + "\"";
    case XmlNode::Kind::Comment: return "!\"" + node.value() + "\"";
    case XmlNode::Kind::ProcessingInstruction:
      return "?" + node.name() + "\"" + node.value() + "\"";
    case XmlNode::Kind::Element: {
      out = node.name();
      // Only attributes a and b are shown. An element with neither gives "|" and gets no brackets,
      // while one with only a='1' dumps as r[1|].
      const std::string attributes = node.GetAttribute("a") + "|" + node.GetAttribute("b");
      if (attributes != "|") out += "[" + attributes + "]";
      out += "{";
      break;
    }
    case XmlNode::Kind::Document: break;
  }
  // Only elements and the document reach this loop, because every text-like kind has already
  // returned.
  for (int32_t i = 0; i < node.ChildCount(); ++i) {
    if (i > 0) out += " ";
    out += Dump(*node.Child(i));
  }
  // Only elements get a closing brace, to match the one opened in their case.
  return node.kind() == XmlNode::Kind::Element ? out + "}" : out;
}

TEST(XmlReaderTest, WellFormedDocumentsAreReadAsTheyStand) {
  struct Case {
    std::string text;
    std::string tree;
  } cases[] = {
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
       "<!DOCTYPE r PUBLIC \"-//X//Y 1.0//EN\" \"r.dtd\">\n<r/>\n",
       "r{}"},
      {"<?xml version='1.0' encoding='US-ASCII'?><r> <a/> </r>", "r{\" \" a{} \" \"}"},
      {"<r>a\r\nb\rc\n</r>", "r{\"a\nb\nc\n\"}"},
      {"<r a=' x\ty\r\nz ' b=\"&#9;&#10;&lt;&#13;\"/>", "r[ x y z |\t\n<\r]{}"},
      {"<r>&lt;&gt;&amp;&apos;&quot;&#65;&#x20AC;&#x1F600;]&gt;</r>",
       "r{\"<>&'\"A\xE2\x82\xAC\xF0\x9F\x98\x80]>\"}"},
      {"<!--c--><?p d?><r><![CDATA[<x>&]]>t<!--in-->u<?q?></r><!--after-->",
       "!\"c\" ?p\"d\" r{C\"<x>&\" \"t\" !\"in\" \"u\" ?q\"\"} !\"after\""},
      {"<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA 'x>y'> <!-- c --><?p?>]><r/>", "r{}"},
      {"<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>", "r{}"},
      {"<a:b \xC3\xA9='1'><\xC3\xBC.x-1/></a:b>", "a:b{\xC3\xBC.x-1{}}"},
      {"<r\n a = \"1\"\n></r >", "r[1|]{}"},
  };
  for (const auto& c : cases) {
    // Adds the input text to any failure reported inside this iteration.
    SCOPED_TRACE(c.text);
    std::shared_ptr<XmlDocument> document;
    // ASSERT ends the test if parsing throws, because document would stay null for the dumps
    // below.
    ASSERT_NO_THROW(document = XmlDocument::Parse(c.text));
    EXPECT_EQ(Dump(*document), c.tree);
    // Whatever is read can be written again, and reads back the same.
    std::string written;
    ASSERT_NO_THROW(written = document->ToString());
    // The re-read tree is compared with the expected tree rather than the written text, so the way
    // ToString escapes or quotes values does not matter.
    EXPECT_EQ(Dump(*XmlDocument::Parse(written)), c.tree);
  }
}

TEST(XmlReaderTest, WhatIsNotWellFormedIsRefused) {
  struct Case {
    std::string text;
    std::string error;  // the start of the message
  } cases[] = {
      {"", "The document has no root element"},
      {"  <!-- only -->", "The document has no root element"},
      {"<r>", "The document ends inside an element"},
      {"<r></s>", "An end tag that does not match"},
      {"<r/><r/>", "Text after the root element"},
      {"x<r/>", "Text before the root element"},
      {"<r/>x", "Text after the root element"},
      {"<r a='1' a='2'/>", "An attribute given twice"},
      {"<r a='1'b='2'/>", "Expected white space before an attribute"},
      {"<r a=\"<\"/>", "'<' in an attribute value"},
      {"<r ~v=\"1\"/>", "Expected a name"},
      {"<1r/>", "Expected a name"},
      {"<r><!-- a -- b --></r>", "'--' inside a comment"},
      {"<r><!-- a</r>", "Unterminated comment"},
      {"<r>]]></r>", "']]>' in text"},
      {"<r><![CDATA[x</r>", "Unterminated CDATA section"},
      {std::string("<r>\x01</r>"), "A character that XML does not allow"},
      {std::string("<r>\0</r>", 8), "A character that XML does not allow"},
      {"<r>\xC3</r>", "A character that XML does not allow"},
      {"<r>\xED\xA0\x80</r>", "A character that XML does not allow"},
      {"<r>\xEF\xBF\xBF</r>", "A character that XML does not allow"},
      {"<r>&#0;</r>", "Reference to a character that XML does not allow"},
      {"<r>&#xD800;</r>", "Reference to a character that XML does not allow"},
      {"<r>&#x110000;</r>", "Reference to a character that XML does not allow"},
      {"<r>&#xZZ;</r>", "Malformed character reference"},
      {"<r>&#65</r>", "Malformed character reference"},
      {"<r>&nbsp;</r>", "Reference to an undefined entity"},
      {"<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>", "Documents that declare entities are not read"},
      {"<!DOCTYPE r [%pe;]><r/>", "Documents that declare entities are not read"},
      {"<!DOCTYPE r><!DOCTYPE r><r/>", "A second document type declaration"},
      {"<!DOCTYPE r PUBLIC \"<\" \"r.dtd\"><r/>", "A character that a public identifier"},
      {"<r><!DOCTYPE r></r>", "A declaration inside an element"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", "Only UTF-8 documents are read"},
      {std::string("\xFF\xFE<\0r\0/\0>\0", 10), "Only UTF-8 documents are read"},
      {" <?xml version=\"1.0\"?><r/>", "An XML declaration that is not at the start"},
      {"<?xml version=\"2.0\"?><r/>", "Unknown XML version"},
      {"<r><?xml x?></r>", "An XML declaration that is not at the start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      XmlDocument::Parse(c.text);
      // Reached only when Parse returns instead of throwing.
      ADD_FAILURE() << "read";
    } catch (const XmlException& e) {
      // rfind from position 0 can only match at the start. The message must therefore begin with
      // the expected text, but may carry more after it.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
}

// Every item the reader hands out, in order, with the failure that ends it.
std::string Items(XmlReader& reader) {
  // Each log line holds the item's enum number and depth, then either the element name with its
  // attributes or "|" and the value. Processing instructions also carry their name before the
  // value.
  std::string log;
  try {
    for (auto item = reader.Next();; item = reader.Next()) {
      log += std::to_string(static_cast<int>(item)) + ":" + std::to_string(reader.Depth()) + ":";
      // The loop ends only here or by an exception, and EndDocument is logged with its number and
      // depth alone.
      if (item == XmlReader::Item::EndDocument) break;
      if (item == XmlReader::Item::Element || item == XmlReader::Item::ProcessingInstruction) {
        log += std::string(reader.Name());
      }
      if (item == XmlReader::Item::Element) {
        for (const auto& [name, value] : reader.Attributes()) log += " " + name + "=" + value;
      } else {
        log += "|" + reader.Value();
      }
      log += "\n";
    }
  } catch (const XmlException& e) {
    // A failure closes the log with its message, so both the place where reading stopped and the
    // reason are compared.
    log += std::string("failed: ") + e.what();
  }
  return log;
}

std::string ItemsInPieces(const std::string& text, size_t piece) {
  size_t at = 0;
  try {
    XmlReader reader([&](char* buffer, size_t size) {
      // Each call hands out at most piece bytes, fewer if the reader asks for less, and 0 once at
      // reaches the end. For example, a 10-byte text with piece 3 gives 3, 3, 3, 1, then 0.
      const size_t n = std::min({size, piece, text.size() - at});
      std::memcpy(buffer, text.data() + at, n);
      at += n;
      return n;
    });
    return Items(reader);
  } catch (const XmlException& e) {
    return std::string("failed: ") + e.what();
  }
}

// A large document, a few small ones, and the large one damaged in twenty
// ways.
std::vector<std::string> PieceTexts() {
  // Each of the 4000 rounds adds an element with text, one with an attribute, a comment, a CDATA
  // section, entity and character references and a CR LF. That makes several hundred kilobytes:
  // more than a 1 << 16 piece, but within one 1 << 20 piece.
  std::string large = "<?xml version=\"1.0\"?>\n<r>";
  for (int i = 0; i < 4000; ++i) {
    large += "\n\t<key>k" + std::to_string(i) + "</key><real a='" + std::to_string(i) + "'>0." +
             std::to_string(i * 7919) + "</real><!-- \xC3\xA9 --><![CDATA[<" + std::to_string(i) +
             ">]]>&amp;&#x20AC;\r\n";
  }
  large += "\n</r>\n";
  std::vector<std::string> texts = {
      large,
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><!DOCTYPE r [<!ATTLIST r a CDATA 'x>y'>]>"
      "<r a='1&#10;2'><?p data?>text\r\nmore<e/></r><!-- end -->",
      "<r>\xE2\x82",
      "",
  };
  testing::Damage damage(99);
  for (int i = 0; i < 20; ++i) texts.push_back(damage(large, large, i));
  return texts;
}

// Text handed out in pieces, as from a file, reads exactly as the whole text
// does, failures and their lines included, wherever the pieces break it and
// when more text has come in than one piece of the reader's own. The texts
// in kTextShards tests (see Shards.h).
constexpr int kTextShards = 6;

class XmlReaderInPieces : public ::testing::TestWithParam<int> {};

TEST_P(XmlReaderInPieces, TextReadsAsTheWholeText) {
  // Each instantiation reads only the share of the texts chosen by its parameter out of
  // kTextShards.
  for (const std::string& text : testing::Shard(PieceTexts(), GetParam(), kTextShards)) {
    // The whole-text reader gives the reference log, with a constructor failure logged the same
    // way ItemsInPieces logs it.
    const std::string expected = [&] {
      try {
        XmlReader reader(text);
        return Items(reader);
      } catch (const XmlException& e) {
        return std::string("failed: ") + e.what();
      }
    }();
    // Piece sizes run from one byte, which splits every multibyte character and every token, up to
    // 1 << 20, which delivers even the large text in one call.
    for (const size_t piece :
         {size_t{1}, size_t{3}, size_t{1000}, size_t{1} << 16, size_t{1} << 20}) {
      // Only where the logs part, not the whole of them.
      const std::string items = ItemsInPieces(text, piece);
      // from is the first index where the logs differ, or the shorter log's length when one is a
      // prefix of the other.
      const size_t from = static_cast<size_t>(
          std::mismatch(items.begin(), items.end(), expected.begin(), expected.end()).first -
          items.begin());
      // Only 200 characters from the first difference are compared, to keep failure output short
      // on logs thousands of lines long. Equal logs compare two empty strings.
      EXPECT_EQ(items.substr(from, 200), expected.substr(from, 200))
          << "piece " << piece << " at " << from;
    }
  }
}

// Creates one instantiation for each parameter from 0 to kTextShards - 1.
INSTANTIATE_TEST_SUITE_P(Shards, XmlReaderInPieces, ::testing::Range(0, kTextShards));

}  // namespace
}  // namespace tamrix

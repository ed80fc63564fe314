// Reading and writing dictionaries as XML when things go wrong: failures
// part-way through a load, files that must not be read, nesting, numbers at
// the ends of the Doubles; and the two ways of reading and of writing, which
// must give the same results.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "DamagedText.h"
#include "ScratchFolder.h"
#include "formats/XMLDictionary.h"
#include "formats/XmlDocument.h"
#include "platform/core/Collection.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FolderItem.h"
#include "platform/core/Hooks.h"
#include "platform/core/MemoryBlock.h"

namespace tamrix {
namespace {

using namespace XMLDictionary;

// What a load may change: a dictionary held under "k" that documents merge
// into, a number and a text.
struct Loaded {
  Loaded() : d(std::make_shared<Dictionary>()), inner(std::make_shared<Dictionary>()) {
    inner->SetValue("old", 1);
    d->SetValue("k", inner);
    d->SetValue("n", 5);
    d->SetValue("s", "here");
    before = ExportXMLString(d, false);
  }
  // d and the dictionary under "k" hold what they held, the same objects.
  void ExpectUnchanged() const {
    EXPECT_EQ(ExportXMLString(d, false), before);
    EXPECT_EQ(d->Value("k").DictionaryValue(), inner);
  }
  std::shared_ptr<Dictionary> d;
  std::shared_ptr<Dictionary> inner;
  std::string before;
};

const std::string kChanges =
    "<xmldict version=\"1.1\"><key>k</key><dict><key>new</key><integer>2</integer>"
    "<key>deeper</key><dict><key>x</key><real>1.5</real></dict></dict>"
    "<key>n</key><integer>6</integer><key>list</key><array><string>a</string><dict/></array>"
    "<key>t</key><string>added <b>bold</b></string><key>c</key><color>#0000FF</color>"
    "</xmldict>";

TEST(XMLDictionaryLoadTest, AFailureAfterTheParseLeavesEveryDictionaryAsItWas) {
  // An attribute name that the text form refuses, inside a string's markup:
  // refused as the text is read, and by the reading of a tree that holds it.
  Loaded text;
  bool loaded = true;
  EXPECT_NO_THROW(
      loaded = LoadXML(text.d, kChanges.substr(0, kChanges.size() - 10) +
                                   "<key>bad</key><string><p ~v=\"1\"/></string></xmldict>"));
  EXPECT_FALSE(loaded);
  text.ExpectUnchanged();

  auto document = XmlDocument::Parse(kChanges.substr(0, kChanges.size() - 10) +
                                     "<key>bad</key><string><p/></string></xmldict>");
  const auto root = document->DocumentElement();
  root->Child(root->ChildCount() - 1)->FirstChild()->SetAttribute("~v", "1");
  Loaded tree;
  EXPECT_NO_THROW(loaded = LoadXML(tree.d, *document));
  EXPECT_FALSE(loaded);
  tree.ExpectUnchanged();
}

// Whatever fails while reading (here the background-task hook, which every
// loop of the reader calls) puts back every change made before it.
TEST(XMLDictionaryLoadTest, AFailureAnywhereWhileReadingPutsEverythingBack) {
  const auto document = XmlDocument::Parse(kChanges);
  for (const bool fromText : {true, false}) {
    SCOPED_TRACE(fromText ? "text" : "tree");
    for (int failAt = 1;; ++failAt) {
      Loaded target;
      int calls = 0;
      const auto previous = SetBackgroundTasksHandler([&] {
        if (++calls == failAt) throw std::runtime_error("failed on the way");
      });
      bool loaded = false;
      EXPECT_NO_THROW(loaded =
                          fromText ? LoadXML(target.d, kChanges) : LoadXML(target.d, *document));
      SetBackgroundTasksHandler(previous);
      if (calls < failAt) {
        // Nothing failed: everything was read.
        ASSERT_TRUE(loaded);
        EXPECT_GT(failAt, 10);
        EXPECT_EQ(target.d->Value("k").DictionaryValue(), target.inner);
        EXPECT_TRUE(target.inner->HasKey("old") && target.inner->HasKey("deeper"));
        EXPECT_EQ(target.d->Value("t").StringValue(), "added <b>bold</b>");
        break;
      }
      EXPECT_FALSE(loaded) << failAt;
      target.ExpectUnchanged();
    }
  }
}

// The pieces of documents that the mutations below draw on.
std::vector<std::string> Documents() {
  auto d = std::make_shared<Dictionary>();
  d->SetValue("name", "Tamrix & <co>");
  d->SetValue("count", int32_t{-3});
  d->SetValue("ratio", 0.1);
  d->SetValue("on", true);
  d->SetValue("colour", Color(0xFF8000));
  d->SetValue("nothing", nullptr);
  d->SetValue("when", Date{1700000000});
  d->SetValue("bytes", std::make_shared<MemoryBlock>(std::string(70, '\x9C')));
  d->SetValue("file", std::make_shared<FolderItem>("/tmp/some file"));
  auto list = std::make_shared<Collection>();
  list->Add(2.5);
  list->Add(std::make_shared<Dictionary>());
  d->SetValue("list", list);
  auto k = std::make_shared<Dictionary>();
  k->SetValue("x", 1e300);
  d->SetValue("k", k);
  return {
      ExportXMLString(d, false),
      ExportXMLString(d, true),
      kChanges,
      "<plist><!-- c --> <dict><key>k</key><dict><key>y</key><false/></dict></dict></plist>",
      "<plist version=\"1.1\"><dict/></plist>",
      "<plist><array/><dict/></plist>",
      "<stuff version=\"0.5\"><string>lost</string><key>a</key><key>b</key><string>v</string>"
      "<key>c</key><mystery><x/></mystery><integer>5</integer><key>k</key><dict><key>z</key>"
      "<null/></dict><key>k</key><dict><key>w</key><true/></dict></stuff>",
      "<xmldict><key>s</key><string>a<!--c--><![CDATA[<y>]]><?p d?><b q='1'>x</b>&amp;</string>"
      "<key>k</key>\n <!-- between --> \n<dict><key>n</key><integer> 7 </integer></dict></xmldict>",
  };
}

// Loading text as it is read gives what loading the tree it parses into
// gives: the same answer and the same dictionary, whatever the text.
TEST(XMLDictionaryLoadTest, ReadingTextAsItIsReadMatchesReadingItsTree) {
  const std::vector<std::string> documents = Documents();
  testing::Damage damage(77);
  for (int round = 0; round < 4000; ++round) {
    std::string text = documents[static_cast<size_t>(round) % documents.size()];
    for (int change = 0; change < round % 4; ++change) {
      text = damage(text, documents[damage.Next() % documents.size()],
                    static_cast<int>(damage.Next()));
    }
    Loaded streamed;
    Loaded parsed;
    const bool fromText = LoadXML(streamed.d, text);
    bool fromTree = false;
    try {
      fromTree = LoadXML(parsed.d, *XmlDocument::Parse(text));
    } catch (const XmlException&) {
    }
    ASSERT_EQ(fromText, fromTree) << text;
    ASSERT_EQ(ExportXMLString(streamed.d, false), ExportXMLString(parsed.d, false)) << text;
    EXPECT_EQ(streamed.d->Value("k").DictionaryValue() == streamed.inner,
              parsed.d->Value("k").DictionaryValue() == parsed.inner);
  }
}

// The text form written straight away is the text of the document that
// ExportXML builds, with the DOCTYPE line after its first end-of-line.
TEST(XMLDictionaryLoadTest, WritingTheTextMatchesWritingTheDocument) {
  std::vector<std::shared_ptr<Dictionary>> dictionaries;
  for (const std::string& text : Documents()) {
    auto d = std::make_shared<Dictionary>();
    if (LoadXML(d, text)) dictionaries.push_back(d);
  }
  auto repeated = std::make_shared<Dictionary>();
  auto shared = std::make_shared<Dictionary>();
  shared->SetValue("x", 1);
  repeated->SetValue("a", shared);
  repeated->SetValue("b", shared);
  repeated->SetValue("self", repeated);
  for (size_t size : {0u, 1u, 33u, 34u, 100u}) {
    repeated->SetValue("data" + std::to_string(size),
                       std::make_shared<MemoryBlock>(std::string(size, 'q')));
  }
  repeated->SetValue("lines", "one\r\ntwo\tthree \"quoted\" ]]>");
  repeated->SetValue("other", Variant::FromObject(std::make_shared<int>(1)));
  dictionaries.push_back(repeated);
  auto bad = std::make_shared<Dictionary>();
  bad->SetValue("k", std::string("bell\x07"));
  dictionaries.push_back(bad);

  for (const auto& d : dictionaries) {
    for (const bool plist : {false, true}) {
      std::string fromDocument;
      std::string written;
      try {
        fromDocument = ExportXML(d, plist)->ToString();
        const size_t line = fromDocument.find('\n') + 1;
        fromDocument.insert(
            line,
            std::string(plist ? "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              : "<!DOCTYPE xmldict PUBLIC \"-//Brasswick//DTD XMLDICT 1.1//EN\" "
                                "\"xmldict-1.1.dtd\">\n"));
      } catch (const XmlException& e) {
        fromDocument = e.what();
      }
      try {
        written = ExportXMLString(d, plist);
      } catch (const XmlException& e) {
        written = e.what();
      }
      EXPECT_EQ(written, fromDocument);
    }
  }
  repeated->Remove("self");  // break the cycle
}

std::shared_ptr<Dictionary> Nested(int depth) {
  auto top = std::make_shared<Dictionary>();
  auto d = top;
  for (int i = 0; i < depth; ++i) {
    auto inner = std::make_shared<Dictionary>();
    d->SetValue("k", inner);
    d = inner;
  }
  d->SetValue("leaf", 1);
  return top;
}

int Depth(const std::shared_ptr<Dictionary>& d) {
  int depth = 0;
  for (auto at = d; at->HasKey("k"); at = at->Value("k").DictionaryValue()) ++depth;
  return depth;
}

TEST(XMLDictionaryLoadTest, WhatIsWrittenNestedReadsBackInBothDialects) {
  for (const bool plist : {false, true}) {
    auto back = std::make_shared<Dictionary>();
    ASSERT_TRUE(LoadXML(back, ExportXMLString(Nested(kMaxNesting), plist))) << plist;
    EXPECT_EQ(Depth(back), kMaxNesting);
    EXPECT_THROW(ExportXMLString(Nested(kMaxNesting + 1), plist), XmlException);
  }
  ScratchFolder dir;
  EXPECT_FALSE(SaveXML(Nested(kMaxNesting + 1),
                       std::make_shared<FolderItem>(dir.path() + "/deep.xml"), false));
  EXPECT_EQ(dir.count(), 0u);
}

TEST(XMLDictionaryLoadTest, RealsReadAsTheNearestDouble) {
  const std::string zeros(330, '0');
  struct Case {
    std::string text;
    double value;
  } cases[] = {
      {"0." + zeros + "1", 0.0},
      {" -0." + zeros + "1\n", -0.0},
      {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
      {"-1e999", -std::numeric_limits<double>::max()},
  };
  for (const auto& c : cases) {
    auto d = std::make_shared<Dictionary>();
    ASSERT_TRUE(LoadXML(d, "<xmldict><key>r</key><real>" + c.text + "</real></xmldict>"));
    const double value = d->Value("r").DoubleValue();
    EXPECT_EQ(value, c.value) << c.text.substr(0, 20);
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text.substr(0, 20);
  }
}

// Files that are not regular, or larger than kMaxFileBytes, are refused
// before anything is read: none of them can hold up or exhaust the program.
TEST(XMLDictionaryLoadTest, FilesThatMustNotBeReadAreRefusedAtOnce) {
  ScratchFolder dir;
  const std::string folder = dir.path();
  ::mkfifo((folder + "/pipe").c_str(), 0666);
  { std::ofstream(folder + "/huge"); }
  std::filesystem::resize_file(folder + "/huge", kMaxFileBytes + 1);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/dev/zero", "The file /dev/zero is not a regular file"},
      {folder + "/pipe", "The file " + folder + "/pipe is not a regular file"},
      {folder + "/huge", "The file " + folder + "/huge is larger than 64 MB"},
      {folder + "/missing", "Unable to read from the file " + folder + "/missing"},
  };
  for (const auto& c : cases) {
    Loaded target;
    std::string error;
    EXPECT_FALSE(LoadXML(target.d, std::make_shared<FolderItem>(c.path), &error));
    EXPECT_EQ(error, c.error);
    target.ExpectUnchanged();
  }
}

}  // namespace
}  // namespace tamrix

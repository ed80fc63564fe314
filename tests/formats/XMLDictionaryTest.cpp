/*
 * Checks the XMLDictionary writer and reader against fixed texts. It covers the exact output of
 * ExportXMLString in the own xmldict dialect and in the plist dialect, round trips through
 * LoadXML, and what the reader accepts, drops or refuses. It also covers saving to and loading
 * from files. Expected output is kDeclaration followed by the dialect's DOCTYPE line, then the
 * root, with one tab per level of nesting. LoadXML merges into the dictionary it is given, returns
 * false for refused text and must never throw. File tests work inside a ScratchFolder.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "DamagedText.h"
#include "ScratchFolder.h"
#include "formats/Base64.h"
#include "formats/XMLDictionary.h"
#include "formats/XmlDocument.h"
#include "platform/core/Collection.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FolderItem.h"
#include "platform/core/MemoryBlock.h"

namespace tamrix {
namespace {

using namespace XMLDictionary;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kOwnDoctype =
    "<!DOCTYPE xmldict PUBLIC \"-//Brasswick//DTD XMLDICT 1.1//EN\" \"xmldict-1.1.dtd\">\n";
const std::string kPlistDoctype =
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// One value of each simple kind the writer handles, so the test covers all six element forms.
std::shared_ptr<Dictionary> Small() {
  auto d = std::make_shared<Dictionary>();
  d->SetValue("name", "Tamrix");
  d->SetValue("count", int32_t{3});
  d->SetValue("ratio", 0.5);
  d->SetValue("on", true);
  d->SetValue("colour", Color(0xFF8000));
  d->SetValue("nothing", nullptr);
  return d;
}

TEST(XMLDictionaryWriteTest, SmallDictionaryInBothDialects) {
  EXPECT_EQ(ExportXMLString(Small(), false), kDeclaration + kOwnDoctype +
                                                 "<xmldict version=\"1.1\">\n"
                                                 "\t<key>name</key>\n\t<string>Tamrix</string>\n"
                                                 "\t<key>count</key>\n\t<integer>3</integer>\n"
                                                 "\t<key>ratio</key>\n\t<real>0.5</real>\n"
                                                 "\t<key>on</key>\n\t<true/>\n"
                                                 "\t<key>colour</key>\n\t<color>#FF8000</color>\n"
                                                 "\t<key>nothing</key>\n\t<null/>\n"
                                                 "</xmldict>\n");
  // The plist root carries version 1.0 and wraps the keys in a <dict>, where the own dialect puts
  // them straight under a version 1.1 root. Colour and nil have no plist form and come out as
  // <false/>.
  EXPECT_EQ(ExportXMLString(Small(), true), kDeclaration + kPlistDoctype +
                                                "<plist version=\"1.0\">\n<dict>\n"
                                                "\t<key>name</key>\n\t<string>Tamrix</string>\n"
                                                "\t<key>count</key>\n\t<integer>3</integer>\n"
                                                "\t<key>ratio</key>\n\t<real>0.5</real>\n"
                                                "\t<key>on</key>\n\t<true/>\n"
                                                "\t<key>colour</key>\n\t<false/>\n"
                                                "\t<key>nothing</key>\n\t<false/>\n"
                                                "</dict>\n</plist>\n");
}

TEST(XMLDictionaryWriteTest, EmptyDictionaryInBothDialects) {
  auto d = std::make_shared<Dictionary>();
  // With no keys, the root's start and end tags still take their own lines.
  EXPECT_EQ(ExportXMLString(d, false),
            kDeclaration + kOwnDoctype + "<xmldict version=\"1.1\">\n</xmldict>\n");
  EXPECT_EQ(ExportXMLString(d, true),
            kDeclaration + kPlistDoctype + "<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n");
}

TEST(XMLDictionaryWriteTest, NestedArrayDataAndRepeatedContainers) {
  auto d = std::make_shared<Dictionary>();
  auto inner = std::make_shared<Dictionary>();
  auto list = std::make_shared<Collection>();
  list->Add(int32_t{1});
  list->Add("two");
  inner->SetValue("list", list);
  inner->SetValue("bytes", std::make_shared<MemoryBlock>("Hello"));
  inner->SetValue("empty", std::make_shared<MemoryBlock>());
  d->SetValue("inner", inner);
  // d holds itself, and it holds inner twice. The expected text writes inner in full once, and
  // writes both the self-reference and the second inner as empty <dict> elements. A container is
  // written in full only the first time it is met.
  d->SetValue("self", d);
  d->SetValue("again", inner);
  // Base64 in <data> goes on its own line at the element's indent. "Hello" encodes to SGVsbG8=,
  // and an empty block gives an element with no text line.
  EXPECT_EQ(ExportXMLString(d, false),
            kDeclaration + kOwnDoctype +
                "<xmldict version=\"1.1\">\n"
                "\t<key>inner</key>\n\t<dict>\n"
                "\t\t<key>list</key>\n\t\t<array>\n"
                "\t\t\t<integer>1</integer>\n\t\t\t<string>two</string>\n"
                "\t\t</array>\n"
                "\t\t<key>bytes</key>\n\t\t<data>\n\t\tSGVsbG8=\n\t\t</data>\n"
                "\t\t<key>empty</key>\n\t\t<data>\n\t\t</data>\n"
                "\t</dict>\n"
                "\t<key>self</key>\n\t<dict>\n\t</dict>\n"
                "\t<key>again</key>\n\t<dict>\n\t</dict>\n"
                "</xmldict>\n");
  // d holds itself through a shared_ptr; removing the key lets it be freed when the test ends.
  d->Remove("self");  // break the cycle

  // Reading it back gives full and empty dictionaries, distinct objects.
  auto back = std::make_shared<Dictionary>();
  ASSERT_TRUE(LoadXML(back, ExportXMLString(d, false)));
  auto first = back->Value("inner").DictionaryValue();
  auto second = back->Value("again").DictionaryValue();
  ASSERT_TRUE(first && second);
  // The read-back dictionaries are separate objects, even though both were written from the same
  // one.
  EXPECT_NE(first, second);
  EXPECT_EQ(second->Count(), 0);
  EXPECT_EQ(first->Value("bytes").MemoryBlockValue()->bytes, "Hello");
  EXPECT_EQ(first->Value("empty").MemoryBlockValue()->bytes, "");
  auto items = first->Value("list").CollectionValue();
  ASSERT_EQ(items->Count(), 2);
  // Collection items are counted from 1.
  EXPECT_EQ(items->Item(1).IntegerValue(), 1);
  EXPECT_EQ(items->Item(2).StringValue(), "two");
}

TEST(XMLDictionaryWriteTest, DataLinesWrapAtFortyFiveCharacters) {
  const std::string bytes(100, 'x');
  // With a width, EncodeBase64 inserts \r\n after that many characters, and DecodeBase64 still
  // returns the bytes.
  EXPECT_EQ(EncodeBase64(bytes, 45).find("\r\n"), 45u);
  EXPECT_EQ(DecodeBase64(EncodeBase64(bytes, 45)), bytes);
  auto d = std::make_shared<Dictionary>();
  d->SetValue("b", std::make_shared<MemoryBlock>(bytes));
  const std::string text = ExportXMLString(d, true);
  const std::string encoded = EncodeBase64(bytes);
  std::string expected = "<data>";
  // 100 bytes give 136 Base64 characters (34 groups of 4). The expected lines therefore hold 45,
  // 45, 45 and 1 characters, each after a newline and one tab for the depth inside the plist
  // <dict>.
  for (size_t at = 0; at < encoded.size(); at += 45) expected += "\n\t" + encoded.substr(at, 45);
  expected += "\n\t</data>";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  auto back = std::make_shared<Dictionary>();
  ASSERT_TRUE(LoadXML(back, text));
  EXPECT_EQ(back->Value("b").MemoryBlockValue()->bytes, bytes);
}

TEST(XMLDictionaryRoundTripTest, ValuesComeBackExactly) {
  // Reals that are hard to keep exactly: values with no short decimal form, the smallest
  // subnormal, the largest finite value and infinity. -0.0 is among them and is checked by sign
  // bit, because -0.0 == 0.0.
  const double reals[] = {0.1,
                          1.0 / 3,
                          2,
                          -0.0,
                          1e300,
                          5e-324,
                          -123456789012345678.0,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::infinity()};
  const std::string strings[] = {"   ",
                                 "\t\n",
                                 "line\r\nnext\rlast",
                                 "a & b < c > d \"e\" 'f'",
                                 "",
                                 "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                                 "]]>"};
  auto d = std::make_shared<Dictionary>();
  for (size_t i = 0; i < std::size(reals); ++i) d->SetValue("r" + std::to_string(i), reals[i]);
  for (size_t i = 0; i < std::size(strings); ++i) d->SetValue("s" + std::to_string(i), strings[i]);
  d->SetValue("nan", std::nan(""));
  d->SetValue("date", Date{1700000000});
  d->SetValue("int", int32_t{-2147483647 - 1});
  d->SetValue("file", std::make_shared<FolderItem>("/tmp/some file.txt"));
  d->SetValue(int32_t{7}, "integer key");

  auto back = std::make_shared<Dictionary>();
  const std::string text = ExportXMLString(d, false);
  // Whole reals are written with .0, and large ones in exponent form.
  EXPECT_NE(text.find("<real>2.0</real>"), std::string::npos);
  EXPECT_NE(text.find("<real>1.0e+300</real>"), std::string::npos);
  ASSERT_TRUE(LoadXML(back, text));
  for (size_t i = 0; i < std::size(reals); ++i) {
    const Variant v = back->Value("r" + std::to_string(i));
    EXPECT_EQ(v.kind(), Variant::Kind::Double);
    EXPECT_EQ(v.DoubleValue(), reals[i]) << i;
    EXPECT_EQ(std::signbit(v.DoubleValue()), std::signbit(reals[i])) << i;
  }
  for (size_t i = 0; i < std::size(strings); ++i) {
    EXPECT_EQ(back->Value("s" + std::to_string(i)).StringValue(), strings[i]) << i;
  }
  EXPECT_TRUE(std::isnan(back->Value("nan").DoubleValue()));
  EXPECT_EQ(back->Value("date").DateValue(), Date{1700000000});
  EXPECT_EQ(back->Value("int").IntegerValue(), -2147483647 - 1);
  EXPECT_EQ(back->Value("file").FolderItemValue()->AbsolutePath(), "/tmp/some file.txt");
  // The integer key 7 is written as its text, so it reads back under "7".
  EXPECT_EQ(back->Value("7").StringValue(), "integer key");  // keys come back as text
}

TEST(XMLDictionaryWriteTest, TextXmlCannotCarryIsRefused) {
  // Each sequence here is one that XML text cannot carry. It is tried as a value in the own
  // dialect and, with \x01 added, as a key in the plist dialect, and both must throw XmlException.
  for (const char* bad : {"bell\x07", "nul", "\xFF\xFE", "\xC3", "\xED\xA0\x80"}) {
    auto d = std::make_shared<Dictionary>();
    // A C string ends at its NUL, so for "nul" the zero byte is appended as a separate string.
    d->SetValue("k", std::string(bad) + (std::string(bad) == "nul" ? std::string(1, '\0') : ""));
    EXPECT_THROW(ExportXMLString(d, false), XmlException) << bad;
    auto keyed = std::make_shared<Dictionary>();
    keyed->SetValue(std::string("key") + bad + "\x01", 1);
    EXPECT_THROW(ExportXMLString(keyed, true), XmlException) << bad;
  }
}

// Prepended to each reading case, so the reader sees a declaration but no DOCTYPE.
const std::string kOwnHead = "<?xml version=\"1.0\"?>";

// Each case gives the text, whether LoadXML accepts it, and the keys stored, in order, with one
// letter for the kind read. A plist root is accepted only without a version or at 1.0, and its
// first element must be a <dict>. The own dialect refuses 1.2, and any other root is read as the
// own dialect. A key waits through comments and blanks for its value, and a value with no key is
// dropped. An unknown element or a second key means nothing is stored for the waiting key.
TEST(XMLDictionaryReadTest, ReadingTable) {
  struct Case {
    const char* what;
    std::string text;
    bool accepted;
    std::string keys;  // "key=kind" in order, kinds: i r s b n d a c
  } cases[] = {
      {"plist 1.0", "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>",
       true, "a=i"},
      {"plist without version", "<plist><dict><key>a</key><true/></dict></plist>", true, "a=b"},
      {"plist 1.1 refused", "<plist version=\"1.1\"><dict/></plist>", false, ""},
      {"plist with array first", "<plist><array/><dict/></plist>", false, ""},
      {"plist without elements", "<plist> <!-- none --> </plist>", false, ""},
      {"plist after comment", "<plist><!-- c --> <dict><key>x</key><real>2</real></dict></plist>",
       true, "x=r"},
      {"xmldict 1.1", "<xmldict version=\"1.1\"><key>a</key><null/></xmldict>", true, "a=n"},
      {"xmldict 1.2 refused", "<xmldict version=\"1.2\"><key>a</key><null/></xmldict>", false, ""},
      {"other root as own dialect",
       "<stuff version=\"0.5\"><key>c</key><color>#00ff00</color></stuff>", true, "c=c"},
      {"value without key dropped",
       "<xmldict><string>lost</string><key>k</key><string>v</string></xmldict>", true, "k=s"},
      {"two keys in a row", "<xmldict><key>a</key><key>b</key><string>v</string></xmldict>", true,
       ""},
      {"comment and blanks keep the key",
       "<xmldict><key>a</key>\n <!-- note --> \n<integer>5</integer></xmldict>", true, "a=i"},
      {"unknown element clears the key",
       "<xmldict><key>a</key><mystery/><integer>5</integer></xmldict>", true, ""},
      {"malformed", "<xmldict><key>a</key>", false, ""},
      {"not xml", "hello", false, ""},
      {"every kind",
       "<xmldict><key>i</key><integer>99999999999</integer><key>r</key><real>1.5</real>"
       "<key>s</key><string/><key>b</key><false/><key>d</key><dict/><key>a</key><array/>"
       "<key>t</key><date>2020-01-02T03:04:05Z</date></xmldict>",
       true, "i=i r=r s=s b=b d=d a=a t=t"},
  };
  for (const auto& c : cases) {
    auto d = std::make_shared<Dictionary>();
    EXPECT_EQ(LoadXML(d, kOwnHead + c.text), c.accepted) << c.what;
    std::string keys;
    for (int32_t i = 0; i < d->Count(); ++i) {
      const Variant v = d->ValueAt(i);
      // The letters follow the order of Variant::Kind's values, since the kind's number is the
      // index; the string must change whenever that enum does.
      const char* kinds = "nbirsctdaMFO";
      if (!keys.empty()) keys += " ";
      keys += d->Key(i).StringValue() + "=" + kinds[static_cast<int>(v.kind())];
    }
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

TEST(XMLDictionaryReadTest, ValuesReadSaturateAndColoursKeepTwentyFourBits) {
  auto d = std::make_shared<Dictionary>();
  // 99999999999 is above the int32_t range and -1e20 below it, and both are clamped to its limits.
  // #12345678 keeps its low 24 bits, 0x345678. Markup and a CDATA section inside <string> are kept
  // as text, and a date that cannot be read stores nil.
  ASSERT_TRUE(LoadXML(d,
                      "<xmldict><key>big</key><integer>99999999999</integer>"
                      "<key>small</key><integer>-1e20</integer>"
                      "<key>c</key><color>#12345678</color>"
                      "<key>s</key><string>a<b>x</b><![CDATA[<y>]]></string>"
                      "<key>bad date</key><date>soon</date></xmldict>"));
  EXPECT_EQ(d->Value("big").IntegerValue(), 2147483647);
  EXPECT_EQ(d->Value("small").IntegerValue(), -2147483647 - 1);
  EXPECT_EQ(d->Value("c").ColorValue(), Color(0x345678));
  EXPECT_EQ(d->Value("s").StringValue(), "a<b>x</b><![CDATA[<y>]]>");
  EXPECT_TRUE(d->Value("bad date").IsNil());
}

TEST(XMLDictionaryReadTest, ReadingMergesIntoWhatTheDictionaryHolds) {
  auto d = std::make_shared<Dictionary>();
  auto inner = std::make_shared<Dictionary>();
  inner->SetValue("old", 1);
  d->SetValue("k", inner);
  d->SetValue("n", 5);
  d->SetValue("stays", "here");
  // The dict under k merges into the existing inner, which stays the same object. n, a number, is
  // replaced by a new dictionary, and keys the document does not name stay.
  ASSERT_TRUE(LoadXML(d,
                      "<xmldict><key>k</key><dict><key>new</key><integer>2</integer></dict>"
                      "<key>n</key><dict><key>x</key><true/></dict></xmldict>"));
  EXPECT_EQ(d->Value("k").DictionaryValue(), inner);
  EXPECT_TRUE(inner->HasKey("old"));
  EXPECT_TRUE(inner->HasKey("new"));
  EXPECT_TRUE(d->Value("n").DictionaryValue());
  EXPECT_EQ(d->Value("stays").StringValue(), "here");

  // A refused document leaves the dictionary untouched.
  EXPECT_FALSE(
      LoadXML(d, "<plist version=\"2\"><dict><key>stays</key><string>no</string></dict></plist>"));
  EXPECT_EQ(d->Value("stays").StringValue(), "here");
}

TEST(XMLDictionaryReadTest, HostileInputIsRefusedWithoutHarm) {
  // Nine entity levels, each naming the level below ten times, would expand to 10^9 copies of the
  // base text. The reader must refuse the document.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j)
      bomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    bomb += "\">";
  }
  bomb += "]><xmldict><key>a</key><string>&lol9;</string></xmldict>";

  // An entity that names a file outside the document; the document must be refused.
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
      "<xmldict><key>a</key><string>&ext;</string></xmldict>";
  const std::string undefined = "<xmldict><key>a</key><string>&nowhere;</string></xmldict>";
  const std::string externalDtd =
      "<?xml version=\"1.0\"?><!DOCTYPE xmldict SYSTEM \"http://127.0.0.1:9/x.dtd\">"
      "<xmldict><key>a</key><string>ok</string></xmldict>";

  // nested(n) gives a root holding n-1 dictionaries, each inside the last, so elements reach n
  // levels; nested(256) is the deepest the parser accepts.
  const auto nested = [](int depth) {
    std::string text = "<xmldict>";
    for (int i = 1; i < depth; ++i) text += "<key>k</key><dict>";
    for (int i = 1; i < depth; ++i) text += "</dict>";
    return text + "</xmldict>";
  };

  // Elements nest at most XmlDocument::kMaxDepth deep, dictionaries at most
  // kMaxNesting deep inside the root.
  for (const std::string& text :
       {bomb, external, undefined, nested(kMaxNesting + 2), nested(257), nested(100000)}) {
    auto d = std::make_shared<Dictionary>();
    // Each refusal also leaves d empty, so nothing read before the refusal is kept.
    EXPECT_FALSE(LoadXML(d, text)) << text.substr(0, 80);
    EXPECT_EQ(d->Count(), 0);
  }
  EXPECT_NO_THROW(XmlDocument::Parse(nested(256)));
  EXPECT_THROW(XmlDocument::Parse(nested(257)), XmlException);
  auto d = std::make_shared<Dictionary>();
  // kMaxNesting dictionaries inside the root still load; one more, as in nested(kMaxNesting + 2),
  // is refused.
  EXPECT_TRUE(LoadXML(d, nested(kMaxNesting + 1)));
  // A DOCTYPE that only names an external DTD does not stop the document from being read.
  EXPECT_TRUE(LoadXML(d, externalDtd));
  EXPECT_EQ(d->Value("a").StringValue(), "ok");
}

TEST(XMLDictionaryReadTest, DamagedDocumentsNeverFail) {
  // Every single-byte change, cut and splice of a saved canvas-like document
  // either loads or is refused; none may crash or throw.
  auto d = Small();
  auto inner = std::make_shared<Dictionary>();
  inner->SetValue("bytes", std::make_shared<MemoryBlock>("some bytes"));
  auto list = std::make_shared<Collection>();
  list->Add(2.5);
  inner->SetValue("list", list);
  d->SetValue("inner", inner);
  const std::string good = ExportXMLString(d, false);
  testing::Damage damage(12345);
  for (int round = 0; round < 3000; ++round) {
    // kind takes the round number, so the three kinds of damage take turns. Each round damages the
    // good text once, and the fixed seed gives the same texts on every run.
    const std::string text = damage(good, good, round);
    auto target = std::make_shared<Dictionary>();
    EXPECT_NO_THROW(LoadXML(target, text)) << round;
  }
}

TEST(XMLDictionaryFileTest, SaveReplacesAtomicallyAndLoadReadsBack) {
  ScratchFolder dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.path() + "/graph.xml";
  auto file = std::make_shared<FolderItem>(path);
  {
    // A file already at the path shows that the save replaces it.
    std::ofstream old(path);
    old << "old contents";
  }
  ASSERT_TRUE(SaveXML(Small(), file, false));
  auto back = std::make_shared<Dictionary>();
  ASSERT_TRUE(LoadXML(back, file));
  EXPECT_EQ(back->Value("name").StringValue(), "Tamrix");
  EXPECT_EQ(back->Value("colour").ColorValue(), Color(0xFF8000));

  // A failed save leaves the file as it was and no temporary file beside it.
  auto bad = std::make_shared<Dictionary>();
  bad->SetValue("k", std::string("\x01"));
  // \x01 cannot be written as XML, so the save fails. The file keeps the text of the first save
  // and is still the folder's only entry.
  EXPECT_FALSE(SaveXML(bad, file, false));
  std::stringstream contents;
  contents << std::ifstream(path).rdbuf();
  EXPECT_EQ(contents.str(), ExportXMLString(Small(), false));
  EXPECT_EQ(dir.count(), 1u);

  // A path under a folder that does not exist, a null item, a missing file, a folder and a null
  // item for loading all give false.
  EXPECT_FALSE(SaveXML(Small(), std::make_shared<FolderItem>(path + ".missing/x.xml"), false));
  EXPECT_FALSE(SaveXML(Small(), nullptr, false));
  EXPECT_FALSE(LoadXML(back, std::make_shared<FolderItem>(path + ".none")));
  EXPECT_FALSE(LoadXML(back, std::make_shared<FolderItem>(dir.path())));
  EXPECT_FALSE(LoadXML(back, std::shared_ptr<FolderItem>()));
}

}  // namespace
}  // namespace tamrix

/*
 * Checks that a GraphCanvas written with save() comes back unchanged through load(), including
 * awkward text and extreme doubles. It also checks that load() accepts a hand-written property
 * list with the same keys. The fixture gives each test a fresh temporary folder: File() names a
 * path inside it, and Write() also puts text there. Fill() and ExpectUnchanged() work as a pair: a
 * canvas gets known state before a load that should be refused, then is checked to show the
 * refusal left every field and its one set in place. The key list from dictValue() is pinned, and
 * a table of damaged copies of a saved file shows that each kind of damage makes load() return
 * false.
 */
#include <gmock/gmock.h>

#include <QTemporaryDir>
#include <fstream>

#include "formats/DataSet.h"
#include "formats/XMLDictionary.h"
#include "graphing/GraphCanvas.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FolderItem.h"

namespace tamrix {
namespace {

class CanvasStorageTest : public ::testing::Test {
 protected:
  // Only builds the item and creates no file, so a name that is never written stands for a missing
  // file.
  std::shared_ptr<FolderItem> File(const std::string& name) {
    return std::make_shared<FolderItem>(dir.path().toStdString() + "/" + name);
  }
  std::shared_ptr<FolderItem> Write(const std::string& name, const std::string& text) {
    auto file = File(name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the item is returned and loaded.
    std::ofstream(file->AbsolutePath()) << text;
    return file;
  }

  // A canvas showing one set, to see that a refused load changes nothing.
  static void Fill(GraphCanvas& canvas) {
    canvas.graphName("kept");
    canvas.axisColor(Color(0x010203));
    canvas.tickMarks = 3;
    auto set = std::make_shared<DataSet>("old", Color(0xABCDEF));
    set->addValue(1, 2);
    canvas.addSet(set);
  }
  // The expected values must match exactly what Fill() sets.
  static void ExpectUnchanged(GraphCanvas& canvas) {
    EXPECT_EQ(canvas.graphName(), "kept");
    EXPECT_EQ(canvas.axisColor(), Color(0x010203));
    EXPECT_EQ(canvas.tickMarks, 3);
    // ASSERT rather than EXPECT, so that indexing the first set below never reads past an empty
    // list.
    ASSERT_EQ(canvas.getSets().size(), 1u);
    EXPECT_EQ(canvas.getSets()[0]->name(), "old");
  }

  // Owned by the fixture; QTemporaryDir removes the folder and its contents when the fixture is
  // destroyed after each test.
  QTemporaryDir dir;
};

TEST_F(CanvasStorageTest, SavedCanvasLoadsIntoAnother) {
  GraphCanvas source;
  source.axisColor(Color(0x112233));
  source.labelColor(Color(0x445566));
  // The ampersand and angle brackets, the padded x label and the CR LF ending of the y label check
  // that text survives escaping and whitespace handling in the file.
  source.graphName("Title & <more>");
  source.xLabel(" x ");
  source.yLabel("y\r\n");
  source.tickMarks = 7;
  auto a = std::make_shared<DataSet>("a", Color(0xFF0000));
  a->addValue(0.1, 1.0 / 3);
  // Values near the ends of the double range, and fractions such as 1/3, only compare equal below
  // if the file keeps every bit.
  a->addValue(-2e-300, 5e300);
  // A set with no points must still come back as a set.
  auto empty = std::make_shared<DataSet>("empty", Color(0x00FF00));
  source.addSet(a);
  source.addSet(empty);
  auto file = File("graph.xml");
  source.save(file);

  GraphCanvas target;
  // Prefilling the target shows that the load replaces what it held instead of merging with it:
  // the old set must be gone, leaving exactly two.
  Fill(target);
  ASSERT_TRUE(target.load(file));
  EXPECT_EQ(target.axisColor(), Color(0x112233));
  EXPECT_EQ(target.labelColor(), Color(0x445566));
  EXPECT_EQ(target.graphName(), "Title & <more>");
  EXPECT_EQ(target.xLabel(), " x ");
  EXPECT_EQ(target.yLabel(), "y\r\n");
  EXPECT_EQ(target.tickMarks, 7);
  ASSERT_EQ(target.getSets().size(), 2u);
  const auto& loaded = target.getSets()[0];
  EXPECT_EQ(loaded->name(), "a");
  EXPECT_EQ(loaded->getColor(), Color(0xFF0000));
  ASSERT_EQ(loaded->count(), 2);
  EXPECT_EQ(loaded->xvalue(0), 0.1);
  EXPECT_EQ(loaded->yvalue(0), 1.0 / 3);
  EXPECT_EQ(loaded->xvalue(1), -2e-300);
  EXPECT_EQ(loaded->yvalue(1), 5e300);
  EXPECT_EQ(target.getSets()[1]->count(), 0);
  // A successful load is expected to mark the canvas for repainting.
  EXPECT_TRUE(target.needsRepaint());

  // Loading twice gives the same canvas.
  ASSERT_TRUE(target.load(file));
  // The sets are replaced again, not appended, so there are still two.
  EXPECT_EQ(target.getSets().size(), 2u);

  // A canvas without sets empties the one that loads it.
  GraphCanvas bare;
  auto bareFile = File("bare.xml");
  bare.save(bareFile);
  ASSERT_TRUE(target.load(bareFile));
  EXPECT_TRUE(target.getSets().empty());
}

TEST_F(CanvasStorageTest, DictionaryKeysAreThoseOfTheFile) {
  GraphCanvas canvas;
  canvas.addSet(std::make_shared<DataSet>("s", Color(0x000080)));
  auto d = canvas.dictValue();
  std::vector<std::string> keys;
  // Key(i) walks the dictionary in stored order, so the ElementsAre check below pins both the key
  // names and their order.
  for (int32_t i = 0; i < d->Count(); ++i) keys.push_back(d->Key(i).StringValue());
  EXPECT_THAT(keys, ::testing::ElementsAre("objType", "axesColor", "labelColor", "graphName",
                                           "xlabel", "ylabel", "tickMarks", "sets"));
  EXPECT_EQ(d->Value("objType").StringValue(), "graphCanvas");
  // Tick marks must be stored as an integer variant, not as a real or as text.
  EXPECT_EQ(d->Value("tickMarks").kind(), Variant::Kind::Integer);
  // Sets sit in a nested dictionary keyed by each set's index as text, starting at "0".
  auto set = d->Value("sets").DictionaryValue()->Value("0").DictionaryValue();
  ASSERT_TRUE(set);
  for (const char* key : {"lineCol", "name", "xvalues", "yvalues"})
    EXPECT_TRUE(set->HasKey(key)) << key;
}

TEST_F(CanvasStorageTest, PropertyListWithTheSameKeysLoads) {
  // Hand-written file with colours as plain integers, empty strings in both the self-closing and
  // the open/close form, one x value given as an integer, and the x points listed out of key
  // order.
  auto file = Write(
      "graph.plist",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
      "<key>objType</key><string>graphCanvas</string>"
      "<key>axesColor</key><integer>255</integer>"
      "<key>labelColor</key><integer>-1</integer>"
      "<key>graphName</key><string>P</string>"
      "<key>xlabel</key><string/><key>ylabel</key><string></string>"
      "<key>tickMarks</key><integer>2</integer>"
      "<key>sets</key><dict><key>0</key><dict>"
      "<key>lineCol</key><integer>65280</integer><key>name</key><string>n</string>"
      "<key>xvalues</key><dict><key>1</key><real>2</real><key>0</key><integer>1</integer></dict>"
      "<key>yvalues</key><dict><key>0</key><real>3.5</real><key>1</key><real>4</real></dict>"
      "</dict></dict></dict></plist>");
  GraphCanvas canvas;
  ASSERT_TRUE(canvas.load(file));
  // Integer colours map straight to 0xRRGGBB: 255 gives 0x0000FF, and the set's 65280 gives
  // 0x00FF00; -1 has every bit set.
  EXPECT_EQ(canvas.axisColor(), Color(0x0000FF));
  EXPECT_EQ(canvas.labelColor(), Color(0xFFFFFF));  // 24 bits kept
  ASSERT_EQ(canvas.getSets().size(), 1u);
  const auto& set = canvas.getSets()[0];
  EXPECT_EQ(set->getColor(), Color(0x00FF00));
  ASSERT_EQ(set->count(), 2);
  EXPECT_EQ(set->xvalue(0), 1);  // points in index order, not file order
  EXPECT_EQ(set->xvalue(1), 2);
  EXPECT_EQ(set->yvalue(0), 3.5);
}

TEST_F(CanvasStorageTest, IncompleteOrForeignFilesChangeNothing) {
  GraphCanvas good;
  auto set = std::make_shared<DataSet>("s", Color());
  set->addValue(1, 1);
  good.addSet(set);
  // Every case below starts from this exported text, so each one differs from a valid file by a
  // single edit.
  const std::string text = XMLDictionary::ExportXMLString(good.dictValue(), false);
  // Replaces only the first match. The EXPECT_NE flags a pattern that no longer occurs in the
  // export; without it, that case would quietly load the unchanged valid file.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  // The search strings depend on the export containing these exact forms, such as the tab
  // indentation before nested entries, the <color> element and the version attribute.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"other object type", replaced("graphCanvas", "graphcanvas")},
      {"no object type", replaced("<key>objType</key>", "<key>kind</key>")},
      {"missing colour", replaced("<key>axesColor</key>", "<key>axisColor</key>")},
      {"colour as text", replaced("<color>#0</color>", "<string>red</string>")},
      {"tick marks as text", replaced("<integer>0</integer>", "<string>3</string>")},
      {"sets not a dictionary",
       replaced("<key>sets</key>", "<key>sets</key><string/><key>x</key>")},
      {"gap in the sets", replaced("<key>0</key>\n\t\t<dict>", "<key>1</key>\n\t\t<dict>")},
      {"gap in the points",
       replaced("<key>0</key>\n\t\t\t\t<real>", "<key>5</key>\n\t\t\t\t<real>")},
      {"point as text", replaced("<real>1.0</real>", "<string>1</string>")},
      {"not xml", "garbage"},
      {"newer version", replaced("version=\"1.1\"", "version=\"1.2\"")},
  };
  // Each case gets a freshly filled canvas, so a partial change left by one case cannot be missed
  // in another.
  for (const auto& c : cases) {
    GraphCanvas canvas;
    Fill(canvas);
    EXPECT_FALSE(canvas.load(Write("bad.xml", c.text))) << c.what;
    ExpectUnchanged(canvas);
  }
  GraphCanvas canvas;
  Fill(canvas);
  // A null item, a file that does not exist, and a device path that is not a regular file must all
  // be refused without touching the canvas.
  EXPECT_FALSE(canvas.load(nullptr));
  EXPECT_FALSE(canvas.load(File("missing.xml")));
  EXPECT_FALSE(canvas.load(std::make_shared<FolderItem>("/dev/zero")));
  ExpectUnchanged(canvas);
  // save() with a null item or a folder that does not exist only has to return; nothing is checked
  // afterwards.
  canvas.save(nullptr);
  canvas.save(File("no/such/folder.xml"));
}

}  // namespace
}  // namespace tamrix

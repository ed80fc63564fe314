// The document file format, read and written without any window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DocumentFixtures.h"
#include "model/Document.h"
#include "model/DocumentFile.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;
using namespace bytes;

DocumentContents Read(const std::string& bytes) {
  auto buffer = std::make_shared<std::stringstream>(bytes);
  BinaryStream stream(buffer);
  return ReadDocument(stream);
}

// A document with two equations, an input, a comment, display preferences
// and graph settings.
Document Filled() {
  Document document;
  for (const char* line : {"y = 2*x", "z = y + 1"}) {
    document.equationRows.emplace_back()[kColEquation] = line;
  }
  document.ParseEquations();
  for (VariableRow& row : document.variableRows) {
    if (row[kColName] == "x") row[kColInput] = "3";
    if (row[kColName] == "z") row[kColComment] = "last";
  }
  document.DoSolution();
  DisplayPreferences& prefs = *document.dispPrefs;
  prefs.font = "Courier";
  prefs.textSize = 13;
  prefs.winTop = 40;
  prefs.winLeft = 50;
  prefs.winWidth = 720;
  prefs.winHeight = 429;
  prefs.eqColWidths = "10%,90%";
  prefs.vbColWidths = "5%,20%,15%,20%,40%";
  document.graph.xVbl = "x";
  document.graph.xFinish = "10";
  document.graph.rows[0].expression = "y";
  document.graph.rows[2].constraintVbl = "b";
  document.graph.rows[2].constraintExpr = "3";
  document.graph.rows[1].color = "16,32,48";
  return document;
}

TEST(DocumentFormat, WritesTheVersion8LayoutByteForByte) {
  const std::string source = "y = 2*x\rz = y + 1\r";
  std::string expected = Int32(8) + Int16(static_cast<int>(source.size())) + source + Int16(50) +
                         Double(1e-4) + Double(1e-4) + Double(1e-6) + Int16(3) + Int16(24);
  // The rows in the order the set names them; no entry row, as the last
  // row (z) has no Input.
  const char* rows[][5] = {
      {"", "", "y", "6", ""}, {"", "3", "x", "", ""}, {"", "", "z", "7", "last"}};
  expected += Int16(3);
  for (auto& row : rows) {
    for (const char* cell : row) expected += PString(cell);
  }
  expected += PString("Courier") + Single(13) + Int32(40) + Int32(50) + Int32(720) + Int32(429) +
              PString("10%,90%") + PString("5%,20%,15%,20%,40%");
  expected += PString("x") + PString("") + PString("10") + PString("") + Int16(3);
  expected += PString("y") + PString("") + PString("") + PString("0,0,0");
  expected += PString("") + PString("") + PString("") + PString("16,32,48");
  expected += PString("") + PString("b") + PString("3") + PString("0,255,0");
  expected += PString("") + PString("") + PString("") + PString("0,0,255");
  EXPECT_EQ(DocumentBytes(Filled().Contents()), expected);
}

TEST(DocumentFormat, WhatIsWrittenReadsBackIntoTheSameDocument) {
  const Document original = Filled();
  Document loaded;
  loaded.Apply(Read(DocumentBytes(original.Contents())));
  EXPECT_EQ(loaded.equations->source(), original.equations->source());
  ASSERT_EQ(loaded.variableRows.size(), original.variableRows.size());
  for (size_t r = 0; r < loaded.variableRows.size(); ++r) {
    for (int c : {kColInput, kColName, kColComment}) {
      EXPECT_EQ(loaded.variableRows[r][c], original.variableRows[r][c]) << r << "," << c;
    }
  }
  // Loaded, not solved: the computed rows wait for a solve.
  EXPECT_EQ(loaded.variableRows[0][kColStatus], kUndetermined);
  EXPECT_EQ(loaded.dispPrefs->font, "Courier");
  EXPECT_EQ(loaded.graph.rows[1].color, "16,32,48");
  EXPECT_EQ(loaded.graph.rows[2].constraintExpr, "3");
  // One equation row per line, then the entry row.
  ASSERT_EQ(loaded.equationRows.size(), 3u);
  EXPECT_EQ(loaded.equationRows[1][kColEquation], "z = y + 1");
  EXPECT_TRUE(loaded.equationRows[2].entry);
}

TEST(DocumentFormat, ReadsOlderVersions) {
  for (const auto& v : kOlderDocuments) {
    const DocumentContents contents = Read(FileBytes(fs::path(TAMRIX_TEST_DATA) / v.file));
    EXPECT_EQ(contents.equations->source(), "y = 2*x\rz = y + 1\r\r") << v.file;
    EXPECT_EQ(contents.equations->nequations(), 3) << v.file;
    EXPECT_EQ(contents.equations->settings().maxIterations, v.maxIterations) << v.file;
    EXPECT_EQ(contents.equations->settings().maxToRemove, v.maxToRemove) << v.file;
    EXPECT_EQ(contents.equations->settings().integrationSteps, v.integrationSteps) << v.file;
    ASSERT_EQ(contents.variableRows.size(), 4u) << v.file;
    EXPECT_EQ(contents.variableRows[1][kColInput], "3") << v.file;
    EXPECT_EQ(contents.variableRows[2][kColComment], "a comment") << v.file;
    EXPECT_EQ(contents.hasDisplayPreferences, v.displayPreferences) << v.file;
    if (v.displayPreferences) {
      EXPECT_EQ(contents.dispPrefs.eqColWidths, "20%,80%") << v.file;
    }
    EXPECT_FALSE(contents.hasGraphSettings) << v.file;
  }
}

TEST(DocumentFormat, RefusesEveryDamagedFile) {
  const std::string good = DocumentBytes(Filled().Contents());
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t length = 0; length < good.size(); ++length) {
    cases.emplace_back("cut at " + std::to_string(length), good.substr(0, length));
  }
  cases.emplace_back("version 0", Int32(0) + good.substr(4));
  cases.emplace_back("version 9", Int32(9) + good.substr(4));
  cases.emplace_back("negative row count",
                     good.substr(0, 4 + 2 + 18 + 2 + 3 * 8 + 2 + 2) + Int16(-1));
  cases.emplace_back("not a document", "hello, world\n");
  for (const auto& [what, bytes] : cases) {
    EXPECT_THROW(Read(bytes), InvalidDocument) << what;
  }
  EXPECT_NO_THROW(Read(good));
}

struct TooLargeCase {
  const char* what;
  std::function<void(DocumentContents&)> change;
  const char* message;  // empty when the document still fits
};

TEST(DocumentFormat, SaysWhatIsTooLongForTheFormat) {
  const TooLargeCase cases[] = {
      {"as it is", [](DocumentContents&) {}, ""},
      {"a 255-byte cell",
       [](DocumentContents& c) { c.variableRows[0][kColComment] = std::string(255, 'c'); }, ""},
      {"a 256-byte cell",
       [](DocumentContents& c) { c.variableRows[2][kColComment] = std::string(256, 'c'); },
       "The Comment cell of variable row 3 is too long to save (more than 255 bytes)"},
      {"too many rows", [](DocumentContents& c) { c.variableRows.resize(32768); },
       "The variables table has too many rows to save (more than 32767)"},
      {"a long font name", [](DocumentContents& c) { c.dispPrefs.font = std::string(300, 'f'); },
       "The list font name is too long to save (more than 255 bytes)"},
      {"a long X step", [](DocumentContents& c) { c.graph.xStep = std::string(256, '1'); },
       "The X step is too long to save (more than 255 bytes)"},
      {"a long extra equation",
       [](DocumentContents& c) { c.graph.rows[3].constraintExpr = std::string(256, 'e'); },
       "The extra equation of Y row 4 is too long to save (more than 255 bytes)"},
  };
  const Document document = Filled();
  for (const auto& c : cases) {
    DocumentContents contents = document.Contents();
    c.change(contents);
    EXPECT_EQ(DocumentTooLarge(contents), c.message) << c.what;
  }
}

TEST(DocumentFormat, EmptyRowsAtTheEndAreNeitherCountedNorStored) {
  // A document at the row limit whose last row has an Input: loading adds
  // an entry row after it, which saving leaves out again.
  std::string bytes = Int32(8) + Int16(0) + Int16(50) + Double(1e-4) + Double(1e-4) + Double(1e-6) +
                      Int16(3) + Int16(24) + Int16(32767);
  for (int r = 0; r < 32767; ++r) {
    bytes += PString("") + PString(r == 32766 ? "1" : "") + PString("v" + std::to_string(r)) +
             PString("") + PString("");
  }
  bytes += PString("") + Single(12) + Int32(40) + Int32(50) + Int32(720) + Int32(429) +
           PString("10%,90%") + PString("5%,20%,15%,20%,40%");
  bytes += PString("") + PString("") + PString("") + PString("") + Int16(3);
  for (int i = 0; i < 4; ++i) bytes += PString("") + PString("") + PString("") + PString("0,0,0");

  Document document;
  document.Apply(Read(bytes));
  ASSERT_EQ(document.variableRows.size(), 32768u);
  EXPECT_TRUE(document.variableRows.back().entry);
  const DocumentContents contents = document.Contents();
  EXPECT_EQ(contents.variableRows.size(), 32767u);
  EXPECT_EQ(DocumentTooLarge(contents), "");
  // Saved and loaded again, it is the same size.
  Document again;
  again.Apply(Read(DocumentBytes(contents)));
  EXPECT_EQ(again.Contents().variableRows.size(), 32767u);

  // Several empty rows at the end, as older versions stored them.
  Document older;
  older.variableRows.resize(3);
  older.variableRows[0][kColName] = "a";
  EXPECT_EQ(older.Contents().variableRows.size(), 1u);
}

TEST(DocumentFormat, SavingWritesTheFileWholeOrNotAtAll) {
  const fs::path dir = fs::temp_directory_path() / ("tamrix_model_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const DocumentContents contents = Filled().Contents();
  const FolderItem target((dir / "doc.eqns").string());
  { std::ofstream(dir / "doc.eqns") << "old"; }

  EXPECT_FALSE(SaveDocumentFile(FolderItem((dir / "absent" / "doc.eqns").string()), contents));
  // A text too long for the format fails part way: the old file stays.
  DocumentContents tooLong = contents;
  tooLong.graph.xVbl = std::string(300, 'x');
  EXPECT_FALSE(SaveDocumentFile(target, tooLong));
  EXPECT_EQ(FileBytes(dir / "doc.eqns"), "old");

  EXPECT_TRUE(SaveDocumentFile(target, contents));
  EXPECT_EQ(FileBytes(dir / "doc.eqns"), DocumentBytes(contents));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// Everything a read gave, as one text: the flags, the equation set's parse,
// and the document written back (every text, count and setting, the
// numbers bit for bit).
std::string Everything(const DocumentContents& contents) {
  std::string text = std::to_string(contents.version) + " " +
                     std::to_string(contents.hasDisplayPreferences) + " " +
                     std::to_string(contents.hasGraphSettings) + " " +
                     std::to_string(contents.graphRowsRead) + " " +
                     std::to_string(contents.equations->nequations()) + "\n";
  for (const std::string& error : contents.equations->eqerrors()) text += error + "\n";
  return text + DocumentBytes(contents);
}

// What reading `path` gives, as Everything or as the failure's kind.
template <typename ReadIt>
std::string Outcome(ReadIt read) {
  try {
    return Everything(read());
  } catch (const InvalidDocument&) {
    return "invalid";
  } catch (const StreamError&) {
    return "unreadable";
  }
}

class DocumentFileRead : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tamrix_model_read_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

// The file read whole into memory gives exactly what a read straight from
// the file stream gives, piece by piece: for the stored fixtures, a
// document of thousands of rows, every cut of a document and every byte of
// it changed.
TEST_F(DocumentFileRead, ReadingFromMemoryGivesWhatTheFileStreamGives) {
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& v : kOlderDocuments) {
    cases.emplace_back(v.file, FileBytes(fs::path(TAMRIX_TEST_DATA) / v.file));
  }
  const std::string good = DocumentBytes(Filled().Contents());
  cases.emplace_back("filled", good);
  for (size_t length = 0; length < good.size(); ++length) {
    cases.emplace_back("cut at " + std::to_string(length), good.substr(0, length));
  }
  for (size_t at = 0; at < good.size(); ++at) {
    std::string changed = good;
    changed[at] = static_cast<char>(changed[at] ^ 0x5a);
    cases.emplace_back("byte " + std::to_string(at) + " changed", changed);
  }
  DocumentContents large = Filled().Contents();
  large.variableRows.resize(3000);
  for (size_t r = 0; r < large.variableRows.size(); ++r) {
    large.variableRows[r][kColName] = "v" + std::to_string(r);
    large.variableRows[r][kColComment] = std::string(r % 256, 'c');
  }
  cases.emplace_back("3000 rows", DocumentBytes(large));

  int read = 0;
  for (const auto& [what, bytes] : cases) {
    const std::string path = Put("doc.eqns", bytes);
    const std::string fromStream = Outcome([&] {
      BinaryStream stream(std::make_shared<std::fstream>(path, std::ios::in | std::ios::binary));
      return ReadDocument(stream);
    });
    const std::string fromMemory = Outcome([&] { return ReadDocumentFile(FolderItem(path)); });
    EXPECT_EQ(fromMemory, fromStream) << what;
    read += fromStream != "invalid";
  }
  // Not every case is refused: the comparison covers whole documents too.
  EXPECT_GT(read, 5);
}

// A pipe without a writer would block an open() for reading until one
// came; a device would never end. Each is refused at once, in a child that
// an alarm ends should the read block.
TEST_F(DocumentFileRead, RefusesWhatIsNotARegularFileWithoutBlocking) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0666), 0);
  const struct Case {
    std::string path;
    int refused;  // 1: cannot be read, 2: not a document
  } cases[] = {
      {(dir_ / "pipe").string(), 1},
      {"/dev/zero", 1},
      {"/dev/null", 1},
      {dir_.string(), 1},
      {(dir_ / "missing").string(), 1},
      {Put("garbage", "hello, world\n"), 2},
  };
  for (const auto& c : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      try {
        ReadDocumentFile(FolderItem(c.path));
        _exit(0);
      } catch (const InvalidDocument&) {
        _exit(2);
      } catch (const StreamError&) {
        _exit(1);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.path << " blocked or crashed";
    EXPECT_EQ(WEXITSTATUS(status), c.refused) << c.path;
  }
}

TEST_F(DocumentFileRead, AFileLargerThanAnyDocumentIsNotADocument) {
  // The largest document: every text 255 bytes, every count at its limit.
  DocumentContents largest = Filled().Contents();
  std::string source;
  while (source.size() + 8 <= 32767) source += "a = b+1\r";
  source.resize(32767, ' ');
  largest.equations->Parse(source);
  ASSERT_EQ(largest.equations->StoredSource().size(), 32767u);
  largest.variableRows.assign(32767, VariableRow{});
  for (VariableRow& row : largest.variableRows) {
    for (std::string& cell : row.cells) cell.assign(255, 'v');
  }
  for (std::string* text :
       {&largest.dispPrefs.font, &largest.dispPrefs.eqColWidths, &largest.dispPrefs.vbColWidths,
        &largest.graph.xVbl, &largest.graph.xStart, &largest.graph.xFinish, &largest.graph.xStep}) {
    text->assign(255, 't');
  }
  for (GraphRow& row : largest.graph.rows) {
    for (std::string* text :
         {&row.expression, &row.constraintVbl, &row.constraintExpr, &row.color}) {
      text->assign(255, 'g');
    }
  }
  ASSERT_EQ(DocumentTooLarge(largest), "");
  // Saved as the program saves, straight to the file.
  const fs::path path = dir_ / "largest.eqns";
  ASSERT_TRUE(SaveDocumentFile(FolderItem(path.string()), largest));
  EXPECT_EQ(fs::file_size(path), kMaxDocumentBytes);
  EXPECT_NO_THROW(ReadDocumentFile(FolderItem(path.string())));

  // One byte more is refused before it is read (the file is sparse).
  const std::string over = Put("over.eqns", "");
  fs::resize_file(over, kMaxDocumentBytes + 1);
  EXPECT_THROW(ReadDocumentFile(FolderItem(over)), InvalidDocument);
}

}  // namespace
}  // namespace tamrix

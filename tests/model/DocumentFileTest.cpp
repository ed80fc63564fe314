// The document file format, read and written without any window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentFixtures.h"
#include "model/Document.h"
#include "model/DocumentFile.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;
using namespace bytes;

std::string Write(const DocumentContents& contents) {
  auto buffer = std::make_shared<std::stringstream>();
  BinaryStream stream(buffer);
  WriteDocument(stream, contents);
  return buffer->str();
}

DocumentContents Read(const std::string& bytes) {
  auto buffer = std::make_shared<std::stringstream>(bytes);
  BinaryStream stream(buffer);
  return ReadDocument(stream);
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
  EXPECT_EQ(Write(Filled().Contents()), expected);
}

TEST(DocumentFormat, WhatIsWrittenReadsBackIntoTheSameDocument) {
  const Document original = Filled();
  Document loaded;
  loaded.Apply(Read(Write(original.Contents())));
  EXPECT_EQ(loaded.equations->source, original.equations->source);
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
    const DocumentContents contents = Read(FileText(fs::path(TAMRIX_TEST_DATA) / v.file));
    EXPECT_EQ(contents.equations->source, "y = 2*x\rz = y + 1\r\r") << v.file;
    EXPECT_EQ(contents.equations->nequations, 3) << v.file;
    EXPECT_EQ(contents.equations->maxIterations, v.maxIterations) << v.file;
    EXPECT_EQ(contents.equations->maxToRemove, v.maxToRemove) << v.file;
    EXPECT_EQ(contents.equations->integrationSteps, v.integrationSteps) << v.file;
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
  const std::string good = Write(Filled().Contents());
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
  again.Apply(Read(Write(contents)));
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
  EXPECT_EQ(FileText(dir / "doc.eqns"), "old");

  EXPECT_TRUE(SaveDocumentFile(target, contents));
  EXPECT_EQ(FileText(dir / "doc.eqns"), Write(contents));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tamrix

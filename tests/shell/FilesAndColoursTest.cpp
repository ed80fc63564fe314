/*
 * Tests file-type registration, the desktop MIME files shipped with the app, Useful's conversions
 * between colours and text, and DisplayPreferences' binary record. The preferences tests write
 * through BinaryStream into an in-memory stringstream. They then read the buffer back, truncate it
 * or overflow it to check the byte layout, that the version number has no effect, and that bad
 * input raises StreamError.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "model/DisplayPreferences.h"
#include "platform/core/BinaryStream.h"
#include "shell/FileTypes.h"
#include "shell/Useful.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

TEST(FileTypesTest, TheTwoTypes) {
  // Initialize and Release bracket the use of the two types. Tamrix() returns the same object on
  // every call.
  FileTypes::Initialize();
  EXPECT_EQ(FileTypes::Text().name, "text");
  EXPECT_EQ(FileTypes::Text().macType, "TEXT");
  EXPECT_EQ(FileTypes::Text().extensions, "");
  EXPECT_EQ(FileTypes::Tamrix().name, "tamrix");
  EXPECT_EQ(FileTypes::Tamrix().extensions, ".eqns");
  EXPECT_EQ(FileTypes::Tamrix().ToString(), "tamrix (*.eqns)");
  EXPECT_EQ(&FileTypes::Tamrix(), &FileTypes::Tamrix());
  FileTypes::Release();
}

TEST(FileTypesTest, TheDesktopKnowsBothDocumentExtensions) {
  auto text = [](const char* name) {
    // The app folder is found two levels above the test data folder.
    std::ifstream in(fs::path(TAMRIX_TEST_DATA) / ".." / ".." / "app" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string mime = text("tamrix-mime.xml");
  EXPECT_THAT(mime, ::testing::HasSubstr("<mime-type type=\"application/x-tamrix\">"));
  EXPECT_THAT(mime, ::testing::HasSubstr("<glob pattern=\"*.eqns\"/>"));
  EXPECT_THAT(mime, ::testing::HasSubstr("<glob pattern=\"*.tamrix\"/>"));
  EXPECT_THAT(text("tamrix.desktop"), ::testing::HasSubstr("MimeType=application/x-tamrix;"));
}

TEST(UsefulTest, ColourTextBothWays) {
  struct Case {
    std::string text;
    int red, green, blue;
  } cases[] = {
      {"0,0,0", 0, 0, 0},
      {"255,255,255", 255, 255, 255},
      {"255,0,0", 255, 0, 0},
      {"12,34", 12, 34, 0},
      {"", 0, 0, 0},
      {"1,2,3,4", 1, 2, 3},
      {"300,0,0", 255, 0, 0},  // no spill into another component
      {"0,256,0", 0, 255, 0},
      {"-1,5,-300", 0, 5, 0},
      {"1e30,2,3", 255, 2, 3},  // saturates, never wraps
      {"nan,inf,x", 0, 0, 0},
      {" 7 , 8 , 9 ", 7, 8, 9},
      {"1.6,2.5,0.4", 2, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Color color = Useful::StringToColor(c.text);
    EXPECT_EQ(color.Red(), c.red);
    EXPECT_EQ(color.Green(), c.green);
    EXPECT_EQ(color.Blue(), c.blue);
  }
  EXPECT_EQ(Useful::ColorToString(Color(0x000000)), "0,0,0");
  EXPECT_EQ(Useful::ColorToString(Color(0xFFFFFF)), "255,255,255");
  // Packing and unpacking a colour must preserve each of these 24-bit values exactly.
  for (uint32_t rgb : {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x123456u, 0xFEDCBAu}) {
    EXPECT_EQ(Useful::StringToColor(Useful::ColorToString(Color(rgb))).rgb, rgb);
  }
}

// A binary read-write buffer seeded with the given bytes, used as both source and sink.
std::shared_ptr<std::stringstream> Memory(const std::string& bytes = "") {
  return std::make_shared<std::stringstream>(bytes,
                                             std::ios::in | std::ios::out | std::ios::binary);
}

DisplayPreferences Sample() {
  DisplayPreferences prefs;
  prefs.font = "Helvetica";
  prefs.textSize = 12.5f;
  prefs.eqColWidths = "10%,90%";
  prefs.vbColWidths = "5%,20%,15%,20%,40%";
  prefs.winLeft = 100;
  prefs.winTop = -20;
  prefs.winWidth = 720;
  prefs.winHeight = 429;
  return prefs;
}

std::string Bytes(const DisplayPreferences& prefs, int32_t version) {
  auto memory = Memory();
  BinaryStream stream(memory);
  prefs.writeTo(stream, version);
  return memory->str();
}

void ExpectSame(const DisplayPreferences& a, const DisplayPreferences& b) {
  EXPECT_EQ(a.font, b.font);
  EXPECT_EQ(a.textSize, b.textSize);
  EXPECT_EQ(a.eqColWidths, b.eqColWidths);
  EXPECT_EQ(a.vbColWidths, b.vbColWidths);
  EXPECT_EQ(a.winLeft, b.winLeft);
  EXPECT_EQ(a.winTop, b.winTop);
  EXPECT_EQ(a.winWidth, b.winWidth);
  EXPECT_EQ(a.winHeight, b.winHeight);
}

TEST(DisplayPreferencesTest, RoundTripInStreamOrderWhateverTheVersion) {
  const std::string bytes = Bytes(Sample(), 8);
  EXPECT_EQ(bytes, Bytes(Sample(), 1));
  // 57 bytes: a one-byte length plus 9 for "Helvetica", a 4-byte field, 16 for four 32-bit window
  // fields, then 1+7 for "10%,90%" and 1+18 for "5%,20%,15%,20%,40%".
  EXPECT_EQ(bytes.size(), 1 + 9 + 4 + 16 + 1 + 7 + 1 + 18);
  // Top is stored before left.
  EXPECT_EQ(bytes.substr(14, 8), std::string("\xFF\xFF\xFF\xEC\x00\x00\x00\x64", 8));
  // Versions 5, 8 and 99 all read the same layout.
  for (int32_t version : {5, 8, 99}) {
    DisplayPreferences read;
    auto memory = Memory(bytes);
    BinaryStream stream(memory);
    read.readFrom(stream, version);
    ExpectSame(read, Sample());
  }
  DisplayPreferences fresh;
  EXPECT_EQ(fresh.font, "");
  EXPECT_EQ(fresh.textSize, 0.0f);
  EXPECT_EQ(fresh.winHeight, 0);
}

TEST(DisplayPreferencesTest, TruncatedStreamLeavesTheRecordUnchangedAndThrows) {
  const std::string bytes = Bytes(Sample(), 8);
  // Every cut from 0 to 56 bytes must throw. The record keeps its preset font and width and its
  // default fields, so nothing is assigned until the whole record has been read.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    DisplayPreferences prefs;
    prefs.font = "Courier";
    prefs.winWidth = 5;
    auto memory = Memory(bytes.substr(0, length));
    BinaryStream stream(memory);
    EXPECT_THROW(prefs.readFrom(stream, 8), StreamError);
    EXPECT_EQ(prefs.font, "Courier");
    EXPECT_EQ(prefs.winWidth, 5);
    EXPECT_EQ(prefs.eqColWidths, "");
    EXPECT_EQ(prefs.textSize, 0.0f);
  }
}

TEST(DisplayPreferencesTest, TooLongATextIsRefusedNotCutShort) {
  DisplayPreferences prefs = Sample();
  // 300 characters is more than a one-byte length can count, so writing throws instead of storing
  // a shortened text.
  prefs.vbColWidths = std::string(300, '1');
  auto memory = Memory();
  BinaryStream stream(memory);
  EXPECT_THROW(prefs.writeTo(stream, 8), StreamError);
}

}  // namespace
}  // namespace tamrix

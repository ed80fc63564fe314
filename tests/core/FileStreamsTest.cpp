/*
 * Checks file writing and reading against a per-process temporary directory. The tests show that
 * an AtomicFile's writes leave the target untouched until Commit. They also show that dropping the
 * file or a failed commit leaves no extra file, and that AtomicWrite replaces the target only when
 * its callback finishes. ReadFileText is checked to read regular files within a byte limit and to
 * refuse others with a StreamError whose text names the file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileStreams.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

class FileStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the directory name keeps concurrently running test processes apart.
    // TearDown removes the directory and everything in it.
    dir_ = fs::temp_directory_path() / ("tamrix_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  FolderItem Item(const std::string& name) { return FolderItem((dir_ / name).string()); }
  std::string Contents(const std::string& name) {
    // Reading in binary mode returns the bytes unchanged. A missing file yields an empty string.
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every entry in the directory is counted, so a temporary file left beside the target shows as a
  // count of 2.
  size_t FileCount() {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

TEST_F(FileStreamsTest, AtomicFileReplacesOnlyOnCommit) {
  { std::ofstream(dir_ / "doc") << "old"; }
  {
    AtomicFile file(Item("doc"));
    ASSERT_TRUE(file.IsOpen());
    file.Text().Write("new contents");
    // While the file is open, the written text is not yet in the target.
    EXPECT_EQ(Contents("doc"), "old");
    // Dropped without Commit: the old file stays and no temporary is left.
  }
  EXPECT_EQ(Contents("doc"), "old");
  EXPECT_EQ(FileCount(), 1u);

  AtomicFile file(Item("doc"));
  // The expected bytes 0 then 1 show the 16-bit value written with its high byte first.
  file.Binary().WriteInt16(1);
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Contents("doc"), std::string("\0\1", 2));
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(FileStreamsTest, AtomicFileFailsCleanlyWhereItCannotWrite) {
  AtomicFile inMissingFolder(Item("absent/doc"));
  EXPECT_FALSE(inMissingFolder.IsOpen());
  // A file that never opened cannot commit, and asking it for a stream throws StreamError.
  EXPECT_FALSE(inMissingFolder.Commit());
  EXPECT_THROW(inMissingFolder.Binary(), StreamError);

  // The test directory itself is the target, and it cannot be opened as a file.
  AtomicFile onDirectory(FolderItem(dir_.string()));
  EXPECT_FALSE(onDirectory.IsOpen());

  // The target is a directory by the time of the rename: the rename fails,
  // nothing is replaced and the temporary file is gone.
  AtomicFile raced(Item("later"));
  ASSERT_TRUE(raced.IsOpen());
  raced.Text().Write("x");
  // A non-empty directory now sits at the target path, so the rename cannot replace it.
  fs::create_directories(dir_ / "later" / "inside");
  EXPECT_FALSE(raced.Commit());
  EXPECT_TRUE(fs::is_directory(dir_ / "later"));
  // The single entry is the "later" directory, so the temporary file has been removed.
  EXPECT_EQ(FileCount(), 1u);
}

// The StreamError thrown by the callback does not escape AtomicWrite, which instead returns false.
TEST_F(FileStreamsTest, AtomicWriteReplacesOnlyAWholeWrite) {
  { std::ofstream(dir_ / "doc") << "old"; }
  // A write that fails part way leaves the old file and no temporary file.
  EXPECT_FALSE(AtomicWrite(Item("doc"), [](AtomicFile& file) {
    file.Text().Write("half");
    throw StreamError("disk full");
  }));
  EXPECT_EQ(Contents("doc"), "old");
  EXPECT_EQ(FileCount(), 1u);

  // When the file cannot be opened, the callback is never invoked, so its FAIL never runs.
  EXPECT_FALSE(AtomicWrite(Item("absent/doc"), [](AtomicFile&) { FAIL() << "never opened"; }));

  EXPECT_TRUE(AtomicWrite(Item("doc"), [](AtomicFile& file) { file.Text().Write("new"); }));
  EXPECT_EQ(Contents("doc"), "new");
  EXPECT_EQ(FileCount(), 1u);
}

// Each refusal has to happen before any read. Opening the FIFO for reading would block, and
// /dev/zero never ends.
TEST_F(FileStreamsTest, ReadFileTextRefusesWhatItShouldNotReadBeforeReading) {
  { std::ofstream(dir_ / "small") << "contents"; }
  { std::ofstream(dir_ / "ten") << "0123456789"; }
  // This sets the size to exactly 10 bytes, so a limit of 10 passes and a limit of 9 is refused.
  fs::resize_file(dir_ / "ten", 10);
  ::mkfifo((dir_ / "pipe").c_str(), 0666);  // would block a reader that opened it plainly
  { std::ofstream(dir_ / "huge"); }
  // A limit of 64 << 20 is reported as "64 MB", while a limit of 9 is reported in bytes.
  fs::resize_file(dir_ / "huge", (uint64_t{64} << 20) + 1);  // sparse: nothing to read
  struct Case {
    std::string path;
    uint64_t limit;
    std::string result;  // the contents, or the start of the error
  } cases[] = {
      {(dir_ / "small").string(), 100, "contents"},
      {(dir_ / "ten").string(), 10, "0123456789"},
      {(dir_ / "ten").string(), 9,
       "The file " + (dir_ / "ten").string() + " is larger than 9 bytes"},
      {(dir_ / "huge").string(), uint64_t{64} << 20,
       "The file " + (dir_ / "huge").string() + " is larger than 64 MB"},
      {(dir_ / "pipe").string(), 100,
       "The file " + (dir_ / "pipe").string() + " is not a regular file"},
      {"/dev/zero", 100, "The file /dev/zero is not a regular file"},
      {dir_.string(), 100, "The file " + dir_.string() + " is not a regular file"},
      {(dir_ / "missing").string(), 100,
       "Unable to read from the file " + (dir_ / "missing").string()},
  };
  // Whatever comes back, contents or error text, must equal the expected string in full.
  for (const auto& c : cases) {
    std::string result;
    try {
      result = ReadFileText(FolderItem(c.path), c.limit);
    } catch (const StreamError& e) {
      result = e.what();
    }
    EXPECT_EQ(result, c.result) << c.path;
  }
}

}  // namespace
}  // namespace tamrix

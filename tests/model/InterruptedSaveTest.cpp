// Saves of a document killed at random instants: whatever instant the kill
// lands on, the program's own reader gives the old document or the new one,
// a document with a second name keeps it, and the next save that runs to
// its end leaves nothing beside the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DocumentFixtures.h"
#include "model/DocumentFile.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/SystemCalls.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A document of `rows` variable rows of about 450 bytes each whose texts
// carry `mark`, so that two documents differ all through.
DocumentContents Large(int rows, char mark) {
  DocumentContents contents;
  contents.equations = std::make_shared<EquationSet>();
  contents.equations->SetDefaults();
  contents.equations->Parse(std::string("y = 2*x\rz = y + ") + mark + "\r\r");
  contents.variableRows.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    VariableRow& row = contents.variableRows[static_cast<size_t>(r)];
    row[kColName] = "v" + std::to_string(r);
    row[kColInput] = std::to_string(r * 3 + 1);
    row[kColOutput] = std::string(200, mark);
    row[kColComment] = std::string(static_cast<size_t>(60 + r % 190), mark);
  }
  contents.hasDisplayPreferences = true;
  contents.hasGraphSettings = true;
  contents.graphRowsRead = kGraphRows;
  return contents;
}

// What the program's reader gives for `path`: the document written back as
// bytes, or "" when it refuses the file.
std::string ReadBack(const fs::path& path) {
  try {
    return DocumentBytes(ReadDocumentFile(FolderItem(path.string())));
  } catch (const std::exception&) {
    return "";
  }
}

// A child that saves `contents` to `target`. It writes one byte to `signal`
// as the save begins and another once it has ended. Its pid, or -1 when
// none could be started.
pid_t StartSave(const fs::path& target, const DocumentContents& contents, int signal[2]) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(signal[0]);
    const char mark = 1;
    if (::write(signal[1], &mark, 1) != 1) _exit(3);
    const bool saved = SaveDocumentFile(FolderItem(target.string()), contents);
    if (::write(signal[1], &mark, 1) != 1) _exit(3);
    _exit(saved ? 0 : 1);
  }
  ::close(signal[1]);
  return child;
}

// Waits for the child's next byte; false when the child ended first.
bool NextMark(int signal[2]) {
  char mark = 0;
  return ::read(signal[0], &mark, 1) == 1;
}

struct Outcome {
  int runs = 0;
  int finished = 0;    // saves that ended before the kill came
  int torn = 0;        // read back as neither the old nor the new document
  int tornOnDisk = 0;  // the document file itself was neither
  int linksLost = 0;
  size_t leftBehind = 0;     // files beside the document after the last kill
  size_t leftAfterSave = 0;  // ... and after the next save that ran to its end
};

// The rows of the larger of the two documents saved in turn: about 260 KB,
// or about 75 KB under the address sanitizer, whose forks and reads take
// several times as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRows = 200;
#else
constexpr int kRows = 700;
#endif

class InterruptedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // In memory where the system offers it: a kill needs no flush to the
    // disk to show what it left, and the saves then take their time in the
    // writing that a kill may interrupt rather than in waiting for the disk.
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    const fs::path base = fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
                              ? memory
                              : fs::temp_directory_path();
    dir_ = base / ("tamrix_killed_save_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Files in the folder other than the document's own names.
  size_t Beside() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name != "doc.eqns" && name != "other.eqns") ++count;
    }
    return count;
  }

  // How long a save that is not interrupted takes, from the moment it
  // begins until it has ended.
  Clock::duration SaveTime(const fs::path& target, const DocumentContents& contents) {
    std::vector<Clock::duration> times;
    for (int i = 0; i < 5; ++i) {
      int signal[2];
      EXPECT_EQ(::pipe(signal), 0);
      const pid_t child = StartSave(target, contents, signal);
      if (child <= 0) {
        ADD_FAILURE() << "fork failed";
        ::close(signal[0]);
        break;
      }
      EXPECT_TRUE(NextMark(signal));
      const auto start = Clock::now();
      EXPECT_TRUE(NextMark(signal));
      times.push_back(Clock::now() - start);
      ::close(signal[0]);
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    if (times.empty()) return std::chrono::milliseconds(1);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  Outcome KillSaves(bool linked, int runs) {
    const fs::path target = dir_ / "doc.eqns";
    const DocumentContents versions[] = {Large(kRows, 'a'), Large(kRows * 3 / 4, 'b')};
    const std::string bytes[] = {DocumentBytes(versions[0]), DocumentBytes(versions[1])};
    EXPECT_TRUE(SaveDocumentFile(FolderItem(target.string()), versions[0]));
    if (linked) fs::create_hard_link(target, dir_ / "other.eqns");

    // Kills land anywhere from the save's first instant to a little past
    // its end. How long a save takes varies with the machine's load: the
    // span grows while kills keep landing inside saves and shrinks when
    // they land after, so that about a quarter land after.
    double span = static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(SaveTime(target, versions[0]))
            .count());
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> instant(0.0, 1.0);

    Outcome outcome;
    std::string old = ReadBack(target);
    for (int run = 0; run < runs; ++run) {
      const int next = run % 2 == 0 ? 1 : 0;
      int signal[2];
      EXPECT_EQ(::pipe(signal), 0);
      const pid_t child = StartSave(target, versions[next], signal);
      if (child <= 0) {
        // No child to stop: kill() must never be given anything else.
        ADD_FAILURE() << "fork failed";
        ::close(signal[0]);
        break;
      }
      EXPECT_TRUE(NextMark(signal));
      std::this_thread::sleep_for(
          std::chrono::microseconds(static_cast<int64_t>(instant(random) * span)));
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      const bool finished = NextMark(signal);
      outcome.finished += finished;
      span *= finished ? 0.97 : 1.01;
      ::close(signal[0]);
      ++outcome.runs;

      const std::string onDisk = FileBytes(target);
      if (onDisk != old && onDisk != bytes[next]) ++outcome.tornOnDisk;
      const std::string now = ReadBack(target);
      if (now.empty() || (now != old && now != bytes[next])) ++outcome.torn;
      if (linked &&
          (!fs::equivalent(target, dir_ / "other.eqns") || fs::hard_link_count(target) != 2)) {
        ++outcome.linksLost;
      }
      if (now.empty()) {
        // A torn document: the next run starts from a whole one again.
        EXPECT_TRUE(SaveDocumentFile(FolderItem(target.string()), versions[next]));
        old = bytes[next];
      } else {
        old = now;
      }
    }
    outcome.leftBehind = Beside();
    EXPECT_TRUE(SaveDocumentFile(FolderItem(target.string()), versions[0]));
    EXPECT_EQ(ReadBack(target), bytes[0]);
    outcome.leftAfterSave = Beside();
    std::cout << (linked ? "linked" : "plain") << " target (seed " << seed << "): " << outcome.torn
              << " torn of " << outcome.runs << " (the file itself " << outcome.tornOnDisk << "; "
              << outcome.finished << " ended before the kill), " << outcome.linksLost
              << " with a name lost; " << outcome.leftBehind << " files beside the document, "
              << outcome.leftAfterSave << " after the next save\n";
    return outcome;
  }

  fs::path dir_;
};

constexpr int kRuns = 100;  // for each kind of target

TEST_F(InterruptedSave, AKilledSaveLeavesTheOldOrTheNewDocumentAndTheNextSaveLeavesNothing) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "plain");
    TearDown();
    SetUp();
    const Outcome outcome = KillSaves(linked, kRuns);
    EXPECT_EQ(outcome.torn, 0);
    EXPECT_EQ(outcome.linksLost, 0);
    EXPECT_EQ(outcome.leftAfterSave, 0u);
    EXPECT_EQ(outcome.runs, kRuns);
    // Kills did land inside saves.
    EXPECT_LT(outcome.finished, outcome.runs);
  }
}

// A document that does not read is read from the recovery copy an
// interrupted save left beside it, and the reader says so; a copy that is
// not the user's, not a regular file or not a document is not taken.
TEST_F(InterruptedSave, ADocumentThatDoesNotReadIsReadFromItsRecoveryCopy) {
  const std::string a = DocumentBytes(Large(20, 'a'));
  const std::string b = DocumentBytes(Large(30, 'b'));
  std::string zeroed = b;
  std::fill_n(zeroed.begin(), std::min<size_t>(zeroed.size(), 4096), '\0');
  const std::string path = (dir_ / "doc.eqns").string();
  const std::string recovery = AtomicFile::RecoveryPath(path);
  auto put = [](const std::string& where, const std::string& bytes) {
    std::ofstream(where, std::ios::binary) << bytes;
  };
  const std::string recovered = "; " + std::string(kRecoveredDocument);
  struct Case {
    const char* what;
    std::string document;  // "" for none
    std::function<void()> arrange;
    std::string gives;  // the document read, or "invalid" or "unreadable"
    std::string message;
  };
  std::vector<Case> cases = {
      {"emptied and written up to its first bytes", zeroed, [&] { put(recovery, a); }, a,
       "Invalid tamrix file " + path + ": Unsupported document version 0" + recovered},
      {"cut short", b.substr(0, b.size() - 7), [&] { put(recovery, a); }, a,
       "Invalid tamrix file " + path + ": Read past the end of the stream" + recovered},
      {"whole, the copy left over", b, [&] { put(recovery, a); }, b, ""},
      {"no copy", zeroed, [] {}, "invalid", ""},
      {"a copy that is no document either", zeroed, [&] { put(recovery, zeroed); }, "invalid", ""},
      {"a copy that is a link", zeroed,
       [&] {
         put((dir_ / "elsewhere").string(), a);
         fs::create_symlink(dir_ / "elsewhere", recovery);
       },
       "invalid", ""},
      {"missing", "", [&] { put(recovery, a); }, "unreadable", ""},
  };
  if (::geteuid() == 0) {
    cases.push_back({"a copy of another user's", zeroed,
                     [&] {
                       put(recovery, a);
                       ASSERT_EQ(::chown(recovery.c_str(), 65534, 65534), 0);
                     },
                     "invalid", ""});
  }
  for (const bool throughLink : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (throughLink ? ", through a link" : ""));
      TearDown();
      SetUp();
      if (!c.document.empty()) put(path, c.document);
      c.arrange();
      const std::string opened = throughLink ? (dir_ / "link.eqns").string() : path;
      if (throughLink) fs::create_symlink("doc.eqns", opened);
      std::string message = "not set";
      std::string gives;
      try {
        gives = DocumentBytes(ReadDocumentFile(FolderItem(opened), &message));
      } catch (const InvalidDocument&) {
        gives = "invalid";
      } catch (const StreamError&) {
        gives = "unreadable";
      }
      EXPECT_EQ(gives, c.gives);
      std::string expected = c.message;
      if (throughLink && !expected.empty()) {
        expected.replace(expected.find(path), path.size(), opened);
      }
      EXPECT_EQ(message, expected);
    }
  }
}

// A save in place over a document that does not read keeps the recovery
// copy that an interrupted save left, the last whole version, rather than
// copying what does not read over it: should this save fail too, that
// version is still what the reader gives. A save that then ends removes it.
TEST_F(InterruptedSave, ASaveOverADocumentThatDoesNotReadKeepsItsRecoveryCopy) {
  const DocumentContents a = Large(20, 'a');
  const DocumentContents b = Large(30, 'b');
  const fs::path path = dir_ / "doc.eqns";
  ASSERT_TRUE(SaveDocumentFile(FolderItem(path.string()), a));
  fs::create_hard_link(path, dir_ / "other.eqns");
  const std::string recovery = AtomicFile::RecoveryPath(path.string());
  fs::copy_file(path, recovery);
  {
    std::ofstream torn(path, std::ios::binary | std::ios::in | std::ios::out);
    torn.write("\0\0\0\0", 4);
  }
  struct stat document {};
  ASSERT_EQ(::stat(path.c_str(), &document), 0);
  {
    // Nothing can be written to the document: neither the new contents nor
    // the old ones go in.
    SystemCalls calls = SystemCalls::System();
    const auto write = calls.write;
    calls.write = [&](int fd, const void* bytes, size_t size) -> ssize_t {
      struct stat info {};
      if (::fstat(fd, &info) == 0 && info.st_ino == document.st_ino) {
        errno = ENOSPC;
        return -1;
      }
      return write(fd, bytes, size);
    };
    ScopedSystemCalls failing(calls);
    EXPECT_FALSE(SaveDocumentFile(FolderItem(path.string()), b));
  }
  std::string message;
  EXPECT_EQ(DocumentBytes(ReadDocumentFile(FolderItem(path.string()), &message)), DocumentBytes(a));
  EXPECT_NE(message, "");
  EXPECT_TRUE(fs::exists(recovery));

  EXPECT_TRUE(SaveDocumentFile(FolderItem(path.string()), b));
  EXPECT_EQ(DocumentBytes(ReadDocumentFile(FolderItem((dir_ / "other.eqns").string()), &message)),
            DocumentBytes(b));
  EXPECT_EQ(message, "");
  EXPECT_EQ(Beside(), 0u);
}

}  // namespace
}  // namespace tamrix

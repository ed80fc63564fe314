// Saves of a document killed part way: at each of the save's system calls
// in turn, and (the soak test) at random instants. Wherever the kill lands,
// the program's own reader gives the old document or the new one through
// every name the document has, a document with a second name keeps it, and
// the next save that runs to its end, through any of its names, leaves
// nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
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
#include "tests/support/ScopedSystemCalls.h"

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

// The system's calls, each preceded by `before` with the call's name and
// its descriptor (-1 for a call on a path).
SystemCalls Watched(std::function<void(const char* call, int fd)> before) {
  SystemCalls calls = SystemCalls::System();
  const SystemCalls real = calls;
  calls.open = [=](const char* path, int flags, mode_t mode) {
    before("open", -1);
    return real.open(path, flags, mode);
  };
  calls.pread = [=](int fd, void* into, size_t size, off_t at) {
    before("pread", fd);
    return real.pread(fd, into, size, at);
  };
  calls.write = [=](int fd, const void* bytes, size_t size) {
    before("write", fd);
    return real.write(fd, bytes, size);
  };
  calls.ftruncate = [=](int fd, off_t length) {
    before("ftruncate", fd);
    return real.ftruncate(fd, length);
  };
  calls.fsync = [=](int fd) {
    before("fsync", fd);
    return real.fsync(fd);
  };
  calls.fchown = [=](int fd, uid_t owner, gid_t group) {
    before("fchown", fd);
    return real.fchown(fd, owner, group);
  };
  calls.fchmod = [=](int fd, mode_t mode) {
    before("fchmod", fd);
    return real.fchmod(fd, mode);
  };
  calls.close = [=](int fd) {
    before("close", fd);
    return real.close(fd);
  };
  calls.rename = [=](const char* from, const char* to) {
    before("rename", -1);
    return real.rename(from, to);
  };
  calls.unlink = [=](const char* path) {
    before("unlink", -1);
    return real.unlink(path);
  };
  calls.lstat = [=](const char* path, struct stat* info) {
    before("lstat", -1);
    return real.lstat(path, info);
  };
  return calls;
}

// Saves `contents` to `target` in a child process that `kill` ends (with
// SIGKILL, so that nothing of the program runs after it) just before the
// first system call for which it answers true. True when the child was
// killed, false when its save ran to its end.
bool SaveKilled(const fs::path& target, const DocumentContents& contents,
                const std::function<bool(const char* call, int fd)>& kill) {
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (child == 0) {
    ScopedSystemCalls calls(Watched([&](const char* call, int fd) {
      if (kill(call, fd)) ::kill(::getpid(), SIGKILL);
    }));
    _exit(SaveDocumentFile(FolderItem(target.string()), contents) ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) ADD_FAILURE() << "waitpid failed";
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save failed";
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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

// The document's names: "doc.eqns" and, for a document with one name, a
// symbolic link to it beside it; for a document with two names, its second
// name in a folder of its own.
const fs::path kDocument = "doc.eqns";
const fs::path kAlias = "alias.eqns";
const fs::path kSecondName = "sub/link.eqns";

// In memory where the system offers it: a kill needs no flush to the disk
// to show what it left, and the saves then take their time in the writing
// that a kill may interrupt rather than in waiting for the disk.
fs::path ScratchBase() {
  std::error_code ec;
  const fs::path memory = "/dev/shm";
  return fs::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
             ? memory
             : fs::temp_directory_path();
}

class InterruptedSave : public ::testing::Test {
 protected:
  // The documents lie in dir_ (and its folder "sub"); the program keeps
  // what it keeps for the user in the state folder state_, named to it as
  // the user's XDG_STATE_HOME.
  void SetUp() override {
    root_ = ScratchBase() / ("tamrix_killed_save_" + std::to_string(::getpid()));
    dir_ = root_ / "docs";
    state_ = root_ / "state";
    fs::remove_all(root_);
    fs::create_directories(dir_ / "sub");
    fs::create_directories(state_);
    const char* old = std::getenv("XDG_STATE_HOME");
    oldState_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(root_);
    if (oldState_) {
      ::setenv("XDG_STATE_HOME", oldState_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }

  // Files other than the document's own names: beside them, and in the
  // user's state folder.
  std::vector<std::string> Left() const {
    std::vector<std::string> left;
    for (const fs::path& folder : {dir_, state_}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path name = entry.path().lexically_relative(dir_);
        if (entry.is_directory() || name == kDocument || name == kAlias || name == kSecondName) {
          continue;
        }
        left.push_back(entry.path().string());
      }
    }
    return left;
  }

  // A whole document holding `contents` under the names of its kind (see
  // kDocument): its names, the one saved through first.
  std::vector<fs::path> Arrange(bool linked, const DocumentContents& contents) {
    fs::remove_all(root_);
    fs::create_directories(dir_ / "sub");
    fs::create_directories(state_);
    EXPECT_TRUE(SaveDocumentFile(FolderItem((dir_ / kDocument).string()), contents));
    if (linked) {
      fs::create_hard_link(dir_ / kDocument, dir_ / kSecondName);
      return {dir_ / kDocument, dir_ / kSecondName};
    }
    fs::create_symlink(kDocument, dir_ / kAlias);
    return {dir_ / kDocument, dir_ / kAlias};
  }

  fs::path root_;
  fs::path dir_;
  fs::path state_;
  std::optional<std::string> oldState_;
};

// The rows of the three documents saved in turn: about 130 KB, 100 KB and
// 65 KB, each written in several pieces.
constexpr int kKillRows = 300;

// A save killed just before each of its system calls in turn (every one it
// makes through the system-call layer, from the first to the last), of a
// document with one name and of one with two, through each name (tests
// for each of the four, the odd and the even kill points apart): every name
// then reads as the old document or the new one, the same through both,
// the names stay one file, and the next save, through the other name,
// leaves nothing behind.
struct KillPointsCase {
  bool linked;     // two names of one file, else a name and a link to it
  size_t through;  // the name saved through: 0 the first, 1 the second
  int parity;      // the kill points k with k % 2 == parity
};

class InterruptedSaveAtEachCall : public InterruptedSave,
                                  public ::testing::WithParamInterface<KillPointsCase> {};

TEST_P(InterruptedSaveAtEachCall,
       AKillAtAnyOfTheSavesSystemCallsLeavesAWholeDocumentUnderEveryName) {
  const DocumentContents versions[] = {Large(kKillRows, 'a'), Large(kKillRows * 3 / 4, 'b'),
                                       Large(kKillRows / 2, 'c')};
  const std::string bytes[] = {DocumentBytes(versions[0]), DocumentBytes(versions[1]),
                               DocumentBytes(versions[2])};
  const bool linked = GetParam().linked;
  const size_t through = GetParam().through;
  const int parity = GetParam().parity;
  std::vector<fs::path> names = Arrange(linked, versions[0]);
  const std::string what = std::string(linked ? "two names" : "one name and a link") +
                           ", saved through " + names[through].lexically_relative(dir_).string();
  SCOPED_TRACE(what);
  // How many calls a whole save makes.
  int calls = 0;
  {
    ScopedSystemCalls counting(Watched([&](const char*, int) { ++calls; }));
    ASSERT_TRUE(SaveDocumentFile(FolderItem(names[through].string()), versions[1]));
  }
  int points = 0;
  int killed = 0;
  int torn[2] = {0, 0};
  int disagree = 0;
  int linksLost = 0;
  size_t left = 0;
  std::string where;  // the kill points at which anything went wrong
  for (int k = 1; k <= calls; ++k) {
    if (k % 2 != parity) continue;
    ++points;
    names = Arrange(linked, versions[0]);
    int made = 0;
    killed +=
        SaveKilled(names[through], versions[1], [&](const char*, int) { return ++made == k; });
    const std::string read[] = {ReadBack(names[0]), ReadBack(names[1])};
    bool wrong = false;
    for (int i = 0; i < 2; ++i) {
      if (read[i] != bytes[0] && read[i] != bytes[1]) {
        ++torn[i];
        wrong = true;
      }
    }
    if (read[0] != read[1]) {
      ++disagree;
      wrong = true;
    }
    if (linked && (!fs::equivalent(names[0], names[1]) || fs::hard_link_count(names[0]) != 2)) {
      ++linksLost;
      wrong = true;
    }
    // The next save, through the other name.
    EXPECT_TRUE(SaveDocumentFile(FolderItem(names[1 - through].string()), versions[2]));
    for (const fs::path& name : names) EXPECT_EQ(ReadBack(name), bytes[2]) << name << " " << k;
    const std::vector<std::string> after = Left();
    left += after.size();
    if (!after.empty()) wrong = true;
    if (wrong) where += " " + std::to_string(k);
  }
  std::cout << what << ": " << points << " of " << calls << " kill points (" << killed
            << " killed), torn through " << names[0].lexically_relative(dir_).string() << " "
            << torn[0] << ", through " << names[1].lexically_relative(dir_).string() << " "
            << torn[1] << "; names disagreeing " << disagree << "; links lost " << linksLost << "; "
            << left << " files left after the next save"
            << (where.empty() ? "" : "; wrong at" + where) << "\n";
  EXPECT_EQ(killed, points);
  EXPECT_EQ(torn[0] + torn[1] + disagree + linksLost, 0);
  EXPECT_EQ(left, 0u);
}

// Every kind of document and name saved through, each with the odd kill
// points and with the even ones.
std::vector<KillPointsCase> KillPointsCases() {
  std::vector<KillPointsCase> cases;
  for (const bool linked : {false, true}) {
    for (const size_t through : {0u, 1u}) {
      for (const int parity : {1, 0}) cases.push_back({linked, through, parity});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Names, InterruptedSaveAtEachCall, ::testing::ValuesIn(KillPointsCases()),
                         [](const ::testing::TestParamInfo<KillPointsCase>& point) {
                           return std::string(point.param.linked ? "TwoNames" : "NameAndLink") +
                                  "_ThroughThe" + (point.param.through == 0 ? "First" : "Second") +
                                  (point.param.parity == 1 ? "_OddCalls" : "_EvenCalls");
                         });

// A recovery copy that a save completed since has made stale is never taken
// for the document: version 2 saved through the second name is killed once
// the document is emptied, version 3 saved through the first name ends,
// version 4 saved through the first name is killed in the same way. Both
// names read version 3, and the next save leaves nothing behind.
TEST_F(InterruptedSave, ACopyOlderThanTheLastCompletedSaveIsNeverTaken) {
  const DocumentContents versions[] = {Large(40, '1'), Large(50, '2'), Large(60, '3'),
                                       Large(70, '4')};
  // Which of the versions the reader gives through `name`, and whether it
  // says that it recovered it: "3", "3 recovered"; "none" when it refuses
  // the file.
  auto version = [&](const fs::path& name) -> std::string {
    std::string message;
    std::string bytes;
    try {
      bytes = DocumentBytes(ReadDocumentFile(FolderItem(name.string()), &message));
    } catch (const std::exception&) {
      return "none";
    }
    for (int v = 0; v < 4; ++v) {
      if (bytes == DocumentBytes(versions[v])) {
        return std::to_string(v + 1) + (message.empty() ? "" : " recovered");
      }
    }
    return "another";
  };
  const std::vector<fs::path> names = Arrange(true, versions[0]);
  struct stat document {};
  ASSERT_EQ(::stat(names[0].c_str(), &document), 0);
  // Killed at its first write into the document.
  auto intoTheDocument = [&](const char* call, int fd) {
    struct stat info {};
    return std::string(call) == "write" && ::fstat(fd, &info) == 0 &&
           info.st_ino == document.st_ino && info.st_dev == document.st_dev;
  };
  EXPECT_TRUE(SaveKilled(names[1], versions[1], intoTheDocument));
  EXPECT_EQ(version(names[0]), "1 recovered");
  EXPECT_TRUE(SaveDocumentFile(FolderItem(names[0].string()), versions[2]));
  EXPECT_TRUE(SaveKilled(names[0], versions[3], intoTheDocument));
  EXPECT_EQ(version(names[0]), "3 recovered");
  EXPECT_EQ(version(names[1]), "3 recovered");
  EXPECT_TRUE(SaveDocumentFile(FolderItem(names[1].string()), versions[3]));
  EXPECT_EQ(version(names[0]), "4");
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

// A document that does not read is read from the recovery copy that an
// interrupted save of an earlier version of the program left beside it,
// and the reader says so; a copy that is not the user's, not a regular file
// or not a document is not taken.
TEST_F(InterruptedSave, ADocumentThatDoesNotReadIsReadFromItsRecoveryCopy) {
  const std::string a = DocumentBytes(Large(20, 'a'));
  const std::string b = DocumentBytes(Large(30, 'b'));
  std::string zeroed = b;
  std::fill_n(zeroed.begin(), std::min<size_t>(zeroed.size(), 4096), '\0');
  const std::string path = (dir_ / "doc.eqns").string();
  const std::string recovery = AtomicFile::EarlierRecoveryPath(path);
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
// copy that an interrupted save (of an earlier version of the program) left,
// the last whole version, rather than copying what does not read over it:
// should this save fail too, that version is still what the reader gives.
// A save that then ends removes it.
TEST_F(InterruptedSave, ASaveOverADocumentThatDoesNotReadKeepsItsRecoveryCopy) {
  const DocumentContents a = Large(20, 'a');
  const DocumentContents b = Large(30, 'b');
  const fs::path path = dir_ / "doc.eqns";
  ASSERT_TRUE(SaveDocumentFile(FolderItem(path.string()), a));
  fs::create_hard_link(path, dir_ / kSecondName);
  const std::string recovery = AtomicFile::EarlierRecoveryPath(path.string());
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
  EXPECT_EQ(DocumentBytes(ReadDocumentFile(FolderItem((dir_ / kSecondName).string()), &message)),
            DocumentBytes(b));
  EXPECT_EQ(message, "");
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

// The rows of the larger of the two documents saved in turn: about 260 KB,
// or about 75 KB under the address sanitizer, whose forks and reads take
// several times as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRows = 200;
#else
constexpr int kRows = 700;
#endif
constexpr int kRuns = 100;  // for each kind of document

// Saves killed at random instants, a few hundred of them: the soak test
// (ctest label "soak"). Its seed is printed; TAMRIX_SEED gives one.
class InterruptedSaveSoak : public InterruptedSave {
 protected:
  struct Outcome {
    int runs = 0;
    int finished = 0;    // saves that ended before the kill came
    int torn = 0;        // read back through some name as neither the old nor the new document
    int tornOnDisk = 0;  // the document file itself was neither
    int linksLost = 0;
    size_t leftBehind = 0;     // files left after the last kill
    size_t leftAfterSave = 0;  // ... and after the next save that ran to its end
  };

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

  // Saves killed at random instants, through the document's first and
  // second name in turn.
  Outcome KillSaves(bool linked, int runs, unsigned seed) {
    const DocumentContents versions[] = {Large(kRows, 'a'), Large(kRows * 3 / 4, 'b')};
    const std::string bytes[] = {DocumentBytes(versions[0]), DocumentBytes(versions[1])};
    const std::vector<fs::path> names = Arrange(linked, versions[0]);
    const fs::path& target = names[0];

    // Kills land anywhere from the save's first instant to a little past
    // its end. How long a save takes varies with the machine's load: the
    // span grows while kills keep landing inside saves and shrinks when
    // they land after, so that about a quarter land after.
    double span = static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(SaveTime(target, versions[0]))
            .count());
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> instant(0.0, 1.0);

    Outcome outcome;
    std::string old = ReadBack(target);
    for (int run = 0; run < runs; ++run) {
      const int next = run % 2 == 0 ? 1 : 0;
      int signal[2];
      EXPECT_EQ(::pipe(signal), 0);
      const pid_t child =
          StartSave(names[static_cast<size_t>(run / 2 % 2)], versions[next], signal);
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
      std::string now = ReadBack(names[0]);
      if (ReadBack(names[1]) != now) now.clear();
      if (now.empty() || (now != old && now != bytes[next])) ++outcome.torn;
      if (linked && (!fs::equivalent(names[0], names[1]) || fs::hard_link_count(target) != 2)) {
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
    outcome.leftBehind = Left().size();
    EXPECT_TRUE(SaveDocumentFile(FolderItem(names[1].string()), versions[0]));
    EXPECT_EQ(ReadBack(target), bytes[0]);
    outcome.leftAfterSave = Left().size();
    std::cout << (linked ? "two names" : "one name and a link") << " (seed " << seed
              << "): " << outcome.torn << " torn of " << outcome.runs << " (the file itself "
              << outcome.tornOnDisk << "; " << outcome.finished << " ended before the kill), "
              << outcome.linksLost << " with a name lost; " << outcome.leftBehind << " files left, "
              << outcome.leftAfterSave << " after the next save\n";
    return outcome;
  }
};

TEST_F(InterruptedSaveSoak, SavesKilledAtRandomInstantsLeaveAWholeDocumentAndTheNextSaveNothing) {
  const char* given = std::getenv("TAMRIX_SEED");
  const unsigned seed =
      given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device()();
  std::cout << "seed " << seed << " (TAMRIX_SEED=" << seed << " repeats this run)" << std::endl;
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(std::string(linked ? "two names" : "one name") + ", seed " + std::to_string(seed));
    const Outcome outcome = KillSaves(linked, kRuns, seed);
    EXPECT_EQ(outcome.torn, 0);
    EXPECT_EQ(outcome.linksLost, 0);
    EXPECT_EQ(outcome.leftAfterSave, 0u);
    EXPECT_EQ(outcome.runs, kRuns);
    // Kills did land inside saves.
    EXPECT_LT(outcome.finished, outcome.runs);
  }
}

}  // namespace
}  // namespace tamrix

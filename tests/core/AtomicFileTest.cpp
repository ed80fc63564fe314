#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/SystemCalls.h"
#include "tests/support/ScopedSystemCalls.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

// A file holding "old" with the given permission bits.
void Old(const fs::path& dir, const std::string& name, int mode) {
  std::ofstream(dir / name) << "old";
  fs::permissions(dir / name, fs::perms(mode));
}

void Link(const fs::path& dir, const std::string& name, const std::string& to) {
  fs::create_symlink(to, dir / name);
}

// The start of the names of the recovery copies of the file at `path` in
// the state folder: its device and inode in hexadecimal.
std::string CopyStart(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  std::ostringstream start;
  start << std::hex << info.st_dev << "-" << info.st_ino << "-";
  return start.str();
}

class AtomicFileTest : public ::testing::Test {
 protected:
  // The files saved lie in dir_; the state folder given to the program as
  // the user's XDG_STATE_HOME lies beside it, and the program keeps what it
  // keeps for the user in its folder "tamrix" (state()).
  void SetUp() override {
    oldMask_ = ::umask(022);
    dir_ = fs::temp_directory_path() / ("tamrix_atomic_" + std::to_string(::getpid()));
    stateHome_ = dir_.string() + "_state";
    fs::remove_all(dir_);
    fs::remove_all(stateHome_);
    fs::create_directories(dir_ / "sub");
    fs::permissions(dir_, fs::perms(0755));
    fs::create_directories(stateHome_);
    const char* old = std::getenv("XDG_STATE_HOME");
    oldStateHome_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
      if (!entry.is_symlink())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
    fs::remove_all(stateHome_, ec);
    if (oldStateHome_) {
      ::setenv("XDG_STATE_HOME", oldStateHome_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    ::umask(oldMask_);
  }

  fs::path State() const { return stateHome_ / "tamrix"; }
  // A state folder for the user `uid`, which a child that becomes that user
  // names as its XDG_STATE_HOME (the test's own is not that user's).
  std::string StateHomeFor(uid_t uid) {
    const fs::path home = stateHome_ / ("user-" + std::to_string(uid));
    fs::create_directories(home);
    EXPECT_EQ(::chown(home.c_str(), uid, uid), 0);
    fs::permissions(home, fs::perms(0700));
    return home.string();
  }
  // The files in the state folder, each with what it holds.
  std::map<std::string, std::string> StateFiles() {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(State(), ec)) {
      files[entry.path().filename().string()] = Contents(entry.path());
    }
    return files;
  }
  // What the recovery copies in the state folder hold, in the order of
  // their names.
  std::vector<std::string> Copies() {
    std::vector<std::string> copies;
    for (const auto& [name, contents] : StateFiles()) {
      if (fs::path(name).extension() == ".recovery") copies.push_back(contents);
    }
    return copies;
  }

  std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int Mode(const std::string& name) {
    return static_cast<int>(fs::status(dir_ / name).permissions() & fs::perms::mask);
  }
  // Writes "new" through an AtomicFile on `name`; true when it was committed.
  bool Save(const std::string& name) {
    AtomicFile file(FolderItem((dir_ / name).string()));
    if (!file.IsOpen()) return false;
    file.Text().Write("new");
    return file.Commit();
  }

  fs::path dir_;
  fs::path stateHome_;
  std::optional<std::string> oldStateHome_;
  mode_t oldMask_ = 0;
};

struct SaveCase {
  const char* what;
  void (*arrange)(const fs::path& dir);
  std::string target;              // the name saved to
  std::string lands;               // the file that then holds "new"; "" when refused
  int mode;                        // its permission bits afterwards
  std::vector<std::string> links;  // names that are still symbolic links afterwards
};

const std::string kLongName(250, 'n');
const std::string kLongestName(255, 'm');

TEST_F(AtomicFileTest, SavesWhatItMayAndChangesNothingElse) {
  const SaveCase cases[] = {
      {"a new file", [](const fs::path&) {}, "doc", "doc", 0644, {}},
      {"a file keeps its bits",
       [](const fs::path& dir) { Old(dir, "doc", 0640); },
       "doc",
       "doc",
       0640,
       {}},
      {"an executable keeps its bits",
       [](const fs::path& dir) { Old(dir, "doc", 0751); },
       "doc",
       "doc",
       0751,
       {}},
      {"a read-only file", [](const fs::path& dir) { Old(dir, "doc", 0444); }, "doc", "", 0, {}},
      {"a file without permissions",
       [](const fs::path& dir) { Old(dir, "doc", 0); },
       "doc",
       "",
       0,
       {}},
      {"a link",
       [](const fs::path& dir) {
         Old(dir, "real", 0640);
         Link(dir, "doc", "real");
       },
       "doc",
       "real",
       0640,
       {"doc"}},
      {"a chain of links into a folder",
       [](const fs::path& dir) {
         Old(dir, "sub/real", 0600);
         Link(dir, "mid", (dir / "sub/real").string());
         Link(dir, "doc", "mid");
       },
       "doc",
       "sub/real",
       0600,
       {"doc", "mid"}},
      {"a relative link out of a folder",
       [](const fs::path& dir) {
         Old(dir, "real", 0644);
         Link(dir, "sub/doc", "../real");
       },
       "sub/doc",
       "real",
       0644,
       {"sub/doc"}},
      {"a dangling link",
       [](const fs::path& dir) { Link(dir, "doc", "sub/new"); },
       "doc",
       "sub/new",
       0644,
       {"doc"}},
      {"a link to a read-only file",
       [](const fs::path& dir) {
         Old(dir, "real", 0444);
         Link(dir, "doc", "real");
       },
       "doc",
       "",
       0,
       {"doc"}},
      {"a loop of links",
       [](const fs::path& dir) {
         Link(dir, "a", "b");
         Link(dir, "b", "a");
       },
       "a",
       "",
       0,
       {"a", "b"}},
      {"a folder", [](const fs::path&) {}, "sub", "", 0, {}},
      {"a pipe",
       [](const fs::path& dir) { ::mkfifo((dir / "pipe").c_str(), 0666); },
       "pipe",
       "",
       0,
       {}},
      {"a missing folder", [](const fs::path&) {}, "absent/doc", "", 0, {}},
      {"a long new name", [](const fs::path&) {}, kLongName, kLongName, 0644, {}},
      {"the longest name over a file",
       [](const fs::path& dir) { Old(dir, kLongestName, 0604); },
       kLongestName,
       kLongestName,
       0604,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.arrange(dir_);
    EXPECT_EQ(Save(c.target), !c.lands.empty());
    if (!c.lands.empty()) {
      EXPECT_EQ(Contents(dir_ / c.lands), "new");
      EXPECT_EQ(Mode(c.lands), c.mode);
    }
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
    // Every other file holds what it held, and no temporary file is left.
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename().string().rfind(".tamrix-", 0), std::string::npos)
          << entry.path();
      if (!entry.is_symlink() && entry.is_regular_file() && entry.path() != dir_ / c.lands) {
        EXPECT_EQ(Contents(entry.path()), "old") << entry.path();
      }
    }
    EXPECT_EQ(StateFiles(), (std::map<std::string, std::string>{}));
  }
}

TEST_F(AtomicFileTest, CommitRefusesATargetThatChangedMeanwhile) {
  Old(dir_, "doc", 0644);
  AtomicFile file(FolderItem((dir_ / "doc").string()));
  ASSERT_TRUE(file.IsOpen());
  file.Text().Write("new");
  fs::permissions(dir_ / "doc", fs::perms(0444));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(Contents(dir_ / "doc"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // doc, sub
}

// Root may write anything access() is asked about; an ordinary user may not.
// The saves run in a child that has dropped to the user and group "nobody".
TEST_F(AtomicFileTest, AnUnprivilegedUserIsRefusedWhatItMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to switch to another user";
  fs::create_directories(dir_ / "open");
  fs::permissions(dir_ / "open", fs::perms(0777));
  Old(dir_, "open/theirs", 0644);  // someone else's file in a folder all may write
  Old(dir_, "open/shared", 0666);  // a file all may write
  Old(dir_, "sub/shared", 0666);   // the same, in a folder only its owner may write
  const std::vector<std::string> targets = {"open/theirs", "open/shared", "sub/shared", "open/new",
                                            "sub/new"};
  const std::string stateHome = StateHomeFor(65534);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(255);
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    int saved = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
      if (Save(targets[i])) saved |= 1 << i;
    }
    _exit(saved);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0b01010);  // open/shared and open/new only
  EXPECT_EQ(Contents(dir_ / "open/theirs"), "old");
  EXPECT_EQ(Contents(dir_ / "open/shared"), "new");
  EXPECT_EQ(Mode("open/shared"), 0666);
  EXPECT_EQ(Contents(dir_ / "sub/shared"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "sub/new"));
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".tamrix-", 0), std::string::npos);
  }
}

// In a sticky folder that anyone may write to (as /tmp), a symbolic link is
// followed only when it is the saving user's or the folder owner's, as the
// system's rule for protected links has it (for the superuser too): a link
// that someone else put there is refused, with the reason, and nothing is
// touched, neither the file it names nor a file it would create. Anywhere
// else a link is followed whoever made it.
struct LinkCase {
  const char* what;
  int folderMode;  // of the folder "shared" that holds the link
  uid_t folderOwner;
  uid_t linkOwner;  // of "shared/doc"
  bool dangling;    // the link names a file that is not there yet
  bool followed;
};

const LinkCase kLinkCases[] = {
    {"another user's link in a sticky shared folder", 01777, 0, 65534, false, false},
    {"another user's dangling link there", 01777, 0, 65534, true, false},
    {"the user's own link there", 01777, 0, 0, false, true},
    {"the folder owner's link there", 01777, 65534, 65534, false, true},
    {"the folder owner's dangling link there", 01777, 65534, 65534, true, true},
    {"another user's link in a shared folder that is not sticky", 0777, 0, 65534, false, true},
    {"another user's link in a sticky folder only its group may write", 01775, 0, 65534, false,
     true},
};

// Arranges `c` in `dir`: the file the link names lies in the private folder
// "mine" (it holds "old" unless the link dangles).
void ArrangeLink(const fs::path& dir, const LinkCase& c) {
  fs::create_directories(dir / "mine");
  fs::permissions(dir / "mine", fs::perms(0700));
  if (!c.dangling) Old(dir, "mine/thesis.txt", 0644);
  fs::create_directories(dir / "shared");
  ASSERT_EQ(::chown((dir / "shared").c_str(), c.folderOwner, c.folderOwner), 0);
  fs::permissions(dir / "shared", fs::perms(c.folderMode));
  Link(dir, "shared/doc", (dir / "mine/thesis.txt").string());
  ASSERT_EQ(::lchown((dir / "shared/doc").c_str(), c.linkOwner, c.linkOwner), 0);
}

// What a save through "shared/doc" did: "saved" ("mine/thesis.txt" holds
// "new"), or "refused: " and the reason, the files as they were.
std::string SaveThroughLink(const fs::path& dir) {
  AtomicFile file(FolderItem((dir / "shared/doc").string()));
  if (!file.IsOpen()) return "refused: " + file.Refusal();
  file.Text().Write("new");
  return file.Commit() ? "saved" : "failed";
}

TEST_F(AtomicFileTest, ALinkAnotherUserPutInASharedFolderIsFollowedOnlyByTheSystemsRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of other users";
  const std::string refused = std::string("refused: ") + kForeignLink;
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ArrangeLink(dir_, c);
    EXPECT_EQ(SaveThroughLink(dir_), c.followed ? "saved" : refused);
    EXPECT_TRUE(fs::is_symlink(dir_ / "shared/doc"));
    if (c.followed) {
      EXPECT_EQ(Contents(dir_ / "mine/thesis.txt"), "new");
    } else if (c.dangling) {
      EXPECT_FALSE(fs::exists(dir_ / "mine/thesis.txt"));
    } else {
      EXPECT_EQ(Contents(dir_ / "mine/thesis.txt"), "old");
    }
    // Nothing else was made, there or beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "shared"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "mine"), fs::directory_iterator()),
              c.followed || !c.dangling ? 1 : 0);
  }

  // A chain of links is judged link by link: the user's own link to a link
  // that another user put in the shared folder goes no further.
  TearDown();
  SetUp();
  ArrangeLink(dir_, kLinkCases[0]);
  Link(dir_, "mine/shortcut", (dir_ / "shared/doc").string());
  AtomicFile chained(FolderItem((dir_ / "mine/shortcut").string()));
  EXPECT_FALSE(chained.IsOpen());
  EXPECT_EQ(chained.Refusal(), kForeignLink);
  EXPECT_EQ(Contents(dir_ / "mine/thesis.txt"), "old");
}

// The same rule for a user who is not the superuser, with real users: the
// saves run in a child that is user 65533; the shared folder is the
// superuser's.
TEST_F(AtomicFileTest, AnUnprivilegedUserFollowsOnlyItsOwnAndTheFolderOwnersLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to switch to another user";
  const struct {
    uid_t linkOwner;
    bool followed;
  } cases[] = {{65534, false}, {65533, true}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linkOwner);
    TearDown();
    SetUp();
    fs::permissions(dir_, fs::perms(0755));
    ArrangeLink(dir_, {"", 01777, 0, c.linkOwner, false, true});
    ASSERT_EQ(::chown((dir_ / "mine").c_str(), 65533, 65533), 0);
    ASSERT_EQ(::chown((dir_ / "mine/thesis.txt").c_str(), 65533, 65533), 0);
    const std::string stateHome = StateHomeFor(65533);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(65533) != 0 || ::setuid(65533) != 0) _exit(2);
      ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
      const std::string outcome = SaveThroughLink(dir_);
      _exit(outcome == "saved" ? 0 : outcome == std::string("refused: ") + kForeignLink ? 1 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1);
    EXPECT_EQ(Contents(dir_ / "mine/thesis.txt"), c.followed ? "new" : "old");
  }
}

// Where the test cannot make files of other users, the link's owner is
// made to look like another user's through the system-call layer.
TEST_F(AtomicFileTest, ALinkWhoseOwnerIsAnotherUserIsRefusedInASharedFolder) {
  const uid_t me = ::geteuid();
  const uid_t other = me + 1;
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "sticky" : "not sticky");
    TearDown();
    SetUp();
    fs::create_directories(dir_ / "mine");
    Old(dir_, "mine/thesis.txt", 0644);
    fs::create_directories(dir_ / "shared");
    fs::permissions(dir_ / "shared", fs::perms(sticky ? 01777 : 0777));
    Link(dir_, "shared/doc", (dir_ / "mine/thesis.txt").string());
    SystemCalls calls = SystemCalls::System();
    const auto lstat = calls.lstat;
    calls.lstat = [&](const char* path, struct stat* info) {
      const int result = lstat(path, info);
      if (result == 0 && fs::path(path) == dir_ / "shared/doc") info->st_uid = other;
      return result;
    };
    ScopedSystemCalls faked(calls);
    EXPECT_EQ(SaveThroughLink(dir_), sticky ? std::string("refused: ") + kForeignLink : "saved");
    EXPECT_EQ(Contents(dir_ / "mine/thesis.txt"), sticky ? "old" : "new");
  }
}

// The system's calls, each written down as it is made ("fsync temp1"):
// files by their name in the test's folder, temporary files as temp1,
// temp2 in the order they were made, the folder itself as "folder"; in the
// state folder `state`, the save's record as "record", a recovery copy
// being written as "part", one complete as "copy", the folder itself as
// "state". Calls that only look (lstat) are not written down. An open that
// creates a new file without
// following a link is "open temp1 new 0600", with the permission bits it
// asks for. The call named by `failing` fails with `error` instead, the
// first `times` times it is made. `before`, when set, sees each call
// before it is made.
class Recorder {
 public:
  Recorder(const fs::path& dir, const fs::path& state)
      : dir_(dir), state_(state), real_(SystemCalls::System()) {}

  std::vector<std::string> trace;
  std::string failing;
  int error = EIO;
  int times = 1;
  std::function<void(const std::string& call)> before;
  // Each write: the file, where in it, and the file's permission bits then.
  struct Write {
    std::string file;
    off_t at;
    int mode;
  };
  std::vector<Write> writes;

  SystemCalls Calls() {
    SystemCalls calls;
    calls.open = [this](const char* path, int flags, mode_t mode) {
      const std::string name = PathName(path);
      const bool created =
          (flags & (O_CREAT | O_EXCL | O_NOFOLLOW)) == (O_CREAT | O_EXCL | O_NOFOLLOW);
      char bits[8];
      std::snprintf(bits, sizeof bits, " %04o", static_cast<unsigned>(mode));
      if (Fails("open " + name + (created ? std::string(" new") + bits : ""))) return -1;
      const int fd = real_.open(path, flags, mode);
      if (fd >= 0) files_[fd] = name;
      return fd;
    };
    calls.pread = [this](int fd, void* into, size_t size, off_t at) -> ssize_t {
      return Fails("pread " + files_[fd]) ? -1 : real_.pread(fd, into, size, at);
    };
    calls.write = [this](int fd, const void* bytes, size_t size) -> ssize_t {
      struct stat info {};
      ::fstat(fd, &info);
      writes.push_back(
          {files_[fd], ::lseek(fd, 0, SEEK_CUR), static_cast<int>(info.st_mode & 07777)});
      return Fails("write " + files_[fd]) ? -1 : real_.write(fd, bytes, size);
    };
    calls.ftruncate = [this](int fd, off_t length) {
      return Fails("ftruncate " + files_[fd]) ? -1 : real_.ftruncate(fd, length);
    };
    calls.fsync = [this](int fd) { return Fails("fsync " + files_[fd]) ? -1 : real_.fsync(fd); };
    calls.fchown = [this](int fd, uid_t owner, gid_t group) {
      return Fails("fchown " + files_[fd]) ? -1 : real_.fchown(fd, owner, group);
    };
    calls.fchmod = [this](int fd, mode_t mode) {
      return Fails("fchmod " + files_[fd]) ? -1 : real_.fchmod(fd, mode);
    };
    calls.close = [this](int fd) {
      const bool fails = Fails("close " + files_[fd]);
      real_.close(fd);  // a failing close still releases the descriptor
      return fails ? -1 : 0;
    };
    calls.rename = [this](const char* from, const char* to) {
      return Fails("rename " + PathName(from) + " " + PathName(to)) ? -1 : real_.rename(from, to);
    };
    calls.unlink = [this](const char* path) {
      return Fails("unlink " + PathName(path)) ? -1 : real_.unlink(path);
    };
    calls.lstat = real_.lstat;
    return calls;
  }

  // Where `call` stands in the trace; the trace's length when it is not
  // there.
  size_t First(const std::string& call) const {
    return static_cast<size_t>(std::find(trace.begin(), trace.end(), call) - trace.begin());
  }
  size_t Last(const std::string& call) const {
    const auto at = std::find(trace.rbegin(), trace.rend(), call);
    return at == trace.rend() ? trace.size() : static_cast<size_t>(trace.rend() - at - 1);
  }

 private:
  bool Fails(const std::string& call) {
    if (before) before(call);
    trace.push_back(call);
    if (call != failing || times == 0) return false;
    --times;
    errno = error;
    return true;
  }
  std::string PathName(const std::string& path) {
    if (fs::path(path) == dir_) return "folder";
    if (fs::path(path) == state_) return "state";
    const std::string extension = fs::path(path).extension().string();
    if (fs::path(path).parent_path() == state_) {
      return extension == ".save" ? "record" : extension == ".part" ? "part" : "copy";
    }
    const std::string name = fs::path(path).lexically_relative(dir_).string();
    if (fs::path(path).filename().string().rfind(".tamrix-", 0) != 0) return name;
    auto [at, added] = temporaries_.emplace(path, "");
    if (added) at->second = "temp" + std::to_string(temporaries_.size());
    return at->second;
  }

  fs::path dir_;
  fs::path state_;
  SystemCalls real_;
  std::map<int, std::string> files_;
  std::map<std::string, std::string> temporaries_;
};

// The temporary file is made with no more permission than the target has,
// at most 0600 (a new file: the umask's), before anything is written to
// it; the target's bits come back only at the end. Its name is written into
// the save's record before it is made, and the record goes once the save
// has ended.
TEST_F(AtomicFileTest, TheTemporaryFileIsWrittenThroughTheDescriptorThatMadeItAndFlushedFirst) {
  const std::vector<std::string> flushedThenRenamed = {"fsync temp1",      "close temp1",
                                                       "rename temp1 doc", "open folder",
                                                       "fsync folder",     "close folder"};
  struct Case {
    const char* what;
    int mode;  // of the file there before, 0 for none
    int whileWritten;
    std::vector<std::string> trace;
  } cases[] = {
      {"a new file", 0, 0644, {"open temp1 new 0666", "write temp1"}},
      // Owner and group, then the permission bits, before the flush.
      {"a private file",
       0600,
       0600,
       {"open temp1 new 0600", "write temp1", "fchown temp1", "fchmod temp1"}},
      {"a file its group may read",
       0640,
       0600,
       {"open temp1 new 0600", "write temp1", "fchown temp1", "fchmod temp1"}},
      {"a file only its owner may write",
       0200,
       0200,
       {"open temp1 new 0200", "write temp1", "fchown temp1", "fchmod temp1"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.mode != 0) Old(dir_, "doc", c.mode);
    Recorder recorder(dir_, State());
    {
      ScopedSystemCalls calls(recorder.Calls());
      ASSERT_TRUE(Save("doc"));
    }
    c.trace.insert(c.trace.begin(), {"open record new 0600", "write record"});
    c.trace.insert(c.trace.end(), flushedThenRenamed.begin(), flushedThenRenamed.end());
    c.trace.insert(c.trace.end(), {"unlink record", "close record"});
    EXPECT_EQ(recorder.trace, c.trace);
    const auto first = std::find_if(recorder.writes.begin(), recorder.writes.end(),
                                    [](const Recorder::Write& w) { return w.file == "temp1"; });
    ASSERT_NE(first, recorder.writes.end());
    EXPECT_EQ(first->mode, c.whileWritten);
    EXPECT_EQ(Contents(dir_ / "doc"), "new");
    EXPECT_EQ(Mode("doc"), c.mode != 0 ? c.mode : 0644);
  }
}

// A call that fails on the way leaves the old file as it was and no
// temporary file; those whose failure changes nothing written are no
// failure of the save.
TEST_F(AtomicFileTest, ACallThatFailsLeavesTheOldFile) {
  struct Case {
    std::string failing;
    int error;
    bool saved;
  } cases[] = {
      {"open temp1 new 0600", EACCES, false},
      {"write temp1", ENOSPC, false},
      {"fchmod temp1", EIO, false},
      {"fsync temp1", EIO, false},
      {"close temp1", EIO, false},
      {"rename temp1 doc", EXDEV, false},
      {"fchown temp1", EPERM, true},  // the owner cannot be kept: the file is the user's
      {"fsync folder", EIO, true},    // the file is whole in its place already
      // Without a record the save runs all the same.
      {"open record new 0600", EACCES, true},
      {"write record", ENOSPC, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    TearDown();
    SetUp();
    Old(dir_, "doc", 0640);
    Recorder recorder(dir_, State());
    recorder.failing = c.failing;
    recorder.error = c.error;
    {
      ScopedSystemCalls calls(recorder.Calls());
      EXPECT_EQ(Save("doc"), c.saved);
    }
    EXPECT_NE(recorder.First(c.failing), recorder.trace.size());
    EXPECT_EQ(Contents(dir_ / "doc"), c.saved ? "new" : "old");
    EXPECT_EQ(Mode("doc"), 0640);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
              2);  // doc, sub
    EXPECT_EQ(StateFiles(), (std::map<std::string, std::string>{}));
  }
}

struct Owner {
  uid_t uid;
  gid_t gid;
  friend bool operator==(const Owner&, const Owner&) = default;
};

Owner OwnerOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {info.st_uid, info.st_gid};
}

// The superuser gives the file back to its owner and group; a user who may
// not give it away keeps its group when the user belongs to it. The second
// save runs in a child that is user and group 65534 and a member of group
// 4321.
TEST_F(AtomicFileTest, TheOwnerAndGroupStayWhereTheSystemAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to give files away";
  fs::permissions(dir_, fs::perms(0777));
  Old(dir_, "theirs", 0640);
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), 65534, 65534), 0);
  ASSERT_TRUE(Save("theirs"));
  EXPECT_EQ(Contents(dir_ / "theirs"), "new");
  EXPECT_EQ(OwnerOf(dir_ / "theirs"), (Owner{65534, 65534}));
  EXPECT_EQ(Mode("theirs"), 0640);

  // Set-group-id survives the change of owner.
  Old(dir_, "shared", 0664);
  ASSERT_EQ(::chown((dir_ / "shared").c_str(), 0, 4321), 0);
  fs::permissions(dir_ / "shared", fs::perms(02664));
  const std::string stateHome = StateHomeFor(65534);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {4321};
    if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    _exit(Save("shared") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(dir_ / "shared"), "new");
  EXPECT_EQ(OwnerOf(dir_ / "shared"), (Owner{65534, 4321}));
  EXPECT_EQ(Mode("shared"), 02664);
}

// Every name of a file with several shows the new contents: the file is
// written in place. Its old contents are first copied to its recovery copy
// in the state folder, which is complete and on the disk, its name too,
// before the file is touched. The file is then emptied, written with its
// first bytes last and flushed before the copy goes.
TEST_F(AtomicFileTest, EveryNameOfAFileShowsWhatWasSaved) {
  const std::string text(10000, 'n');
  const struct Case {
    const char* what;
    std::string target;
  } cases[] = {{"by one of its names", "doc"}, {"through a symbolic link", "link"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Old(dir_, "doc", 0604);
    fs::create_hard_link(dir_ / "doc", dir_ / "other");
    fs::create_hard_link(dir_ / "doc", dir_ / "sub/third");
    Link(dir_, "link", "doc");
    const auto inode = fs::status(dir_ / "doc");
    Recorder recorder(dir_, State());
    // What the recovery copies held when the file was first changed.
    std::optional<std::vector<std::string>> copied;
    recorder.before = [&](const std::string& call) {
      if (!copied && call.find(" doc") != std::string::npos &&
          (call.rfind("ftruncate", 0) == 0 || call.rfind("write", 0) == 0)) {
        copied = Copies();
      }
    };
    {
      ScopedSystemCalls calls(recorder.Calls());
      AtomicFile file(FolderItem((dir_ / c.target).string()));
      ASSERT_TRUE(file.IsOpen());
      file.Text().Write(text);
      ASSERT_TRUE(file.Commit());
    }
    for (const char* name : {"doc", "other", "sub/third"}) {
      EXPECT_EQ(Contents(dir_ / name), text) << name;
      EXPECT_TRUE(fs::equivalent(dir_ / name, dir_ / "doc")) << name;
    }
    EXPECT_EQ(fs::hard_link_count(dir_ / "doc"), 3u);
    EXPECT_EQ(Mode("doc"), 0604);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(inode.permissions(), fs::status(dir_ / "doc").permissions());
    EXPECT_EQ(copied, std::vector<std::string>{"old"});
    // The copy was made private, flushed, named, and its name flushed, all
    // before the file was first changed.
    const auto& trace = recorder.trace;
    EXPECT_NE(recorder.First("open part new 0600"), trace.size());
    const size_t named = recorder.First("rename part copy");
    EXPECT_LT(recorder.Last("fsync part"), named);
    const size_t folderFlushed = static_cast<size_t>(
        std::find(trace.begin() + static_cast<long>(std::min(named, trace.size())), trace.end(),
                  "fsync state") -
        trace.begin());
    EXPECT_LT(named, folderFlushed);
    EXPECT_LT(folderFlushed, recorder.First("ftruncate doc"));
    // The rest, a flush, then the first bytes, a flush; then the copy goes.
    std::vector<off_t> at;
    for (const auto& write : recorder.writes) {
      if (write.file == "doc") at.push_back(write.at);
    }
    ASSERT_GE(at.size(), 2u);
    EXPECT_EQ(at.back(), 0);
    for (size_t i = 0; i + 1 < at.size(); ++i) EXPECT_GE(at[i], 4096) << i;
    EXPECT_LT(recorder.First("fsync doc"), recorder.Last("write doc"));
    EXPECT_LT(recorder.Last("write doc"), recorder.Last("fsync doc"));
    EXPECT_LT(recorder.Last("fsync doc"), recorder.First("unlink copy"));
    EXPECT_EQ(recorder.First("rename temp1 doc"), trace.size());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
              4);  // doc, other, link, sub
    EXPECT_EQ(StateFiles(), (std::map<std::string, std::string>{}));
  }
}

TEST_F(AtomicFileTest, AFileWithSeveralNamesThatCannotBeWrittenInPlaceKeepsItsContents) {
  const struct Case {
    std::string failing;
    int error;
    int times;
    bool copyKept;  // the old contents could not go back: their recovery copy stays
  } cases[] = {
      {"open doc", EACCES, 1, false},            // the file itself cannot be opened
      {"open part new 0600", EDQUOT, 1, false},  // nor its copy made
      {"fsync part", EIO, 1, false},             // the copy is not on the disk
      {"rename part copy", EIO, 1, false},       // the copy cannot be named
      {"fsync state", EIO, 1, false},            // its name is not on the disk
      {"ftruncate doc", EIO, 1, false},          // the file cannot be emptied
      {"write doc", ENOSPC, 1, false},           // the new contents do not fit: the old go back
      {"fsync doc", EIO, 1, false},
      {"write doc", ENOSPC, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing + " " + std::to_string(c.times));
    TearDown();
    SetUp();
    Old(dir_, "doc", 0644);
    fs::create_hard_link(dir_ / "doc", dir_ / "other");
    Recorder recorder(dir_, State());
    recorder.failing = c.failing;
    recorder.error = c.error;
    recorder.times = c.times;
    {
      ScopedSystemCalls calls(recorder.Calls());
      EXPECT_FALSE(Save("doc"));
    }
    EXPECT_NE(recorder.First(c.failing), recorder.trace.size());
    EXPECT_EQ(fs::hard_link_count(dir_ / "doc"), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
              3);  // doc, other, sub
    if (c.copyKept) {
      // The file is not whole; a reader finds the old contents in the
      // recovery copy, through either name.
      EXPECT_NE(Contents(dir_ / "doc"), "old");
      EXPECT_EQ(Copies(), std::vector<std::string>{"old"});
      EXPECT_EQ(StateFiles().size(), 1u);
      for (const char* name : {"doc", "other"}) {
        const std::vector<std::string> copies = AtomicFile::RecoveryCopies((dir_ / name).string());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(Contents(copies[0]), "old");
      }
    } else {
      EXPECT_EQ(Contents(dir_ / "doc"), "old");
      EXPECT_EQ(Contents(dir_ / "other"), "old");
      EXPECT_EQ(StateFiles(), (std::map<std::string, std::string>{}));
    }
  }
}

// A recovery copy that an interrupted save left stays while the file is not
// whole (it is then the last whole version) and is joined by a copy of the
// file when the file is whole again; either way the copies go once the save
// has ended. The copy left here is that of a save whose writes in place
// failed, and whose old contents could not go back either.
TEST_F(AtomicFileTest, ARecoveryCopyLeftBehindIsKeptOnlyWhileTheFileIsNotWhole) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "not whole");
    TearDown();
    SetUp();
    Old(dir_, "doc", 0644);
    fs::create_hard_link(dir_ / "doc", dir_ / "other");
    {
      Recorder failing(dir_, State());
      failing.failing = "write doc";
      failing.times = 2;
      ScopedSystemCalls calls(failing.Calls());
      ASSERT_FALSE(Save("doc"));
    }
    ASSERT_EQ(Copies(), std::vector<std::string>{"old"});
    if (whole) {
      std::fstream(dir_ / "doc", std::ios::in | std::ios::out | std::ios::trunc) << "whole";
    }
    Recorder recorder(dir_, State());
    std::optional<std::vector<std::string>> copied;
    recorder.before = [&](const std::string& call) {
      if (!copied && call == "ftruncate doc") copied = Copies();
    };
    std::vector<std::string> judged;
    {
      ScopedSystemCalls calls(recorder.Calls());
      AtomicFile file(FolderItem((dir_ / "doc").string()));
      file.SetWholeTest([&](const std::string& path) {
        judged.push_back(path);
        return whole;
      });
      file.Text().Write("new");
      ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(judged, std::vector<std::string>{(dir_ / "doc").string()});
    ASSERT_TRUE(copied);
    std::sort(copied->begin(), copied->end());
    const std::vector<std::string> expected =
        whole ? std::vector<std::string>{"old", "whole"} : std::vector<std::string>{"old"};
    EXPECT_EQ(*copied, expected);
    EXPECT_EQ(Contents(dir_ / "other"), "new");
    EXPECT_EQ(StateFiles(), (std::map<std::string, std::string>{}));
  }
}

// A save that runs to its end removes what saves that ended without
// finishing left, by their records, and every recovery copy of the file it
// saved (those of the user's, and the one an earlier version of the program
// left beside the file), and nothing else: not the temporary file of a
// save still running (whose record it holds), not what a record names that
// is no regular file of the user's or no temporary file, not another
// file's recovery copies, not names that no record gives (none are looked
// for).
TEST_F(AtomicFileTest, ASaveRemovesWhatSavesThatDidNotFinishLeftAndTheFilesCopies) {
  struct Leftover {
    std::string name;  // in dir_, or in the state folder when it starts "state/"
    const char* kind;  // "file", "link" or "folder"
    bool removed;
  };
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "written in place" : "replaced");
    TearDown();
    SetUp();
    Old(dir_, "doc", 0644);
    Old(dir_, "another", 0644);
    if (linked) fs::create_hard_link(dir_ / "doc", dir_ / "sub/other");
    ASSERT_TRUE(Save("another"));  // makes the state folder
    const std::string copy = "state/" + CopyStart(dir_ / "doc");
    const std::string anothersCopy = "state/" + CopyStart(dir_ / "another");
    const std::string earlier = AtomicFile::EarlierPrefix("doc");
    const std::vector<Leftover> leftovers = {
        {".tamrix-deadsave1", "file", true},  // named by dead records below
        {".tamrix-deadsave2", "file", true},
        {"sub/.tamrix-deadsave3", "file", true},
        {".tamrix-deadlink", "link", false},
        {".tamrix-deadfolder", "folder", false},
        {".tamrix-running", "file", false},  // named by the record of a save still running
        {"doc.bak", "file", false},          // named by a record, but no temporary file
        {"state/dead1.part", "file", true},
        {"state/running.part", "file", false},
        {copy + "x1.recovery", "file", true},
        {copy + "x2.recovery", "file", true},
        {anothersCopy + "x1.recovery", "file", false},
        {earlier + ".recovery", "file", true},
        {AtomicFile::EarlierPrefix("another") + ".recovery", "file", false},
        {earlier + "-a1b2c3d4", "file", false},  // an earlier version's temporary file
        {".tamrix-nobodysnamed", "file", false},
    };
    for (const auto& l : leftovers) {
      const fs::path path =
          l.name.rfind("state/", 0) == 0 ? State() / l.name.substr(6) : dir_ / l.name;
      if (std::string(l.kind) == "link") {
        fs::create_symlink("doc", path);
      } else if (std::string(l.kind) == "folder") {
        fs::create_directory(path);
      } else {
        std::ofstream(path) << "left";
      }
    }
    auto record = [&](const std::string& name, const std::vector<std::string>& names) {
      std::ofstream out(State() / name, std::ios::binary);
      for (const std::string& n : names) out << (dir_ / n).string() << '\0';
    };
    record("dead1.save", {".tamrix-deadsave1", ".tamrix-deadsave2", ".tamrix-gone"});
    record("dead2.save",
           {"sub/.tamrix-deadsave3", ".tamrix-deadlink", ".tamrix-deadfolder", "doc.bak"});
    record("running.save", {".tamrix-running"});
    const int running = ::open((State() / "running.save").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    ASSERT_TRUE(Save("doc"));
    ::close(running);
    EXPECT_EQ(Contents(dir_ / "doc"), "new");
    for (const auto& l : leftovers) {
      const fs::path path =
          l.name.rfind("state/", 0) == 0 ? State() / l.name.substr(6) : dir_ / l.name;
      EXPECT_EQ(fs::exists(fs::symlink_status(path)), !l.removed) << l.name;
    }
    EXPECT_FALSE(fs::exists(State() / "dead1.save"));
    EXPECT_FALSE(fs::exists(State() / "dead2.save"));
    EXPECT_TRUE(fs::exists(State() / "running.save"));
  }
}

// What interrupted saves left and that belongs to someone else stays: an
// earlier version's recovery copy of another user's (but the file owner's
// is taken and removed), a temporary file a dead record names.
TEST_F(AtomicFileTest, ASaveRemovesOnlyTheUsersOwnLeftovers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of another user";
  Old(dir_, "doc", 0644);
  Old(dir_, "theirs", 0644);
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), 65533, 65533), 0);
  ASSERT_TRUE(Save("another"));  // makes the state folder
  const std::vector<std::string> left = {AtomicFile::EarlierPrefix("doc") + ".recovery",
                                         ".tamrix-deadsave1"};
  for (const std::string& name : left) {
    std::ofstream(dir_ / name) << "someone's";
    ASSERT_EQ(::chown((dir_ / name).c_str(), 65534, 65534), 0);
  }
  const std::string ownersCopy = AtomicFile::EarlierPrefix("theirs") + ".recovery";
  std::ofstream(dir_ / ownersCopy) << "the owner's";
  ASSERT_EQ(::chown((dir_ / ownersCopy).c_str(), 65533, 65533), 0);
  std::ofstream(State() / "dead.save", std::ios::binary) << (dir_ / left[1]).string() << '\0';
  ASSERT_TRUE(Save("doc"));
  ASSERT_TRUE(Save("theirs"));
  for (const std::string& name : left) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_FALSE(fs::exists(dir_ / ownersCopy));
}

// The recovery copy of another user's file with two names is the saving
// user's; the save that made it removes it all the same.
TEST_F(AtomicFileTest, ASaveOfAnotherUsersLinkedFileLeavesNoRecoveryCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to save another user's file";
  Old(dir_, "theirs", 0644);
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), 65534, 65534), 0);
  fs::create_hard_link(dir_ / "theirs", dir_ / "second");
  ASSERT_TRUE(Save("theirs"));
  EXPECT_EQ(Contents(dir_ / "second"), "new");
  EXPECT_EQ(OwnerOf(dir_ / "theirs"), (Owner{65534, 65534}));
  EXPECT_EQ(StateFiles(), (std::map<std::string, std::string>{}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
            3);  // theirs, second, sub
}

// Nobody can make a save fail by putting something under a name it uses. In
// a shared sticky folder another user puts a link, a pipe, a file and a
// folder under each name an earlier version of the program would have given
// the recovery copy, and a thousand names of the kind a temporary file now
// gets: saves of a file with one name and of one with two run as if they
// were not there, and leave them as they were.
TEST_F(AtomicFileTest, NamesAnotherUserTookBlockNoSave) {
  fs::create_directories(dir_ / "shared");
  fs::permissions(dir_ / "shared", fs::perms(01777));
  Old(dir_, "shared/plain", 0644);
  Old(dir_, "shared/linked", 0644);
  fs::create_hard_link(dir_ / "shared/linked", dir_ / "shared/second");
  const char* kinds[] = {"link", "pipe", "file", "folder"};
  // Each earlier name, taken by each kind in turn.
  std::vector<fs::path> taken;
  for (const std::string& name : {std::string("plain"), std::string("linked")}) {
    const fs::path path = dir_ / "shared" / (AtomicFile::EarlierPrefix(name) + ".recovery");
    taken.push_back(path);
  }
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(kinds[round]);
    for (const fs::path& path : taken) {
      fs::remove_all(path);
      switch (round) {
        case 0: fs::create_symlink(dir_ / "shared/plain", path); break;
        case 1: ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); break;
        case 2: std::ofstream(path) << "theirs"; break;
        default: fs::create_directory(path); break;
      }
      if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
      }
    }
    if (round == 0) {
      for (int i = 0; i < 1000; ++i) {
        const fs::path path =
            dir_ / "shared" / (".tamrix-" + std::to_string(10000000 + i) + "abcdefghijkl");
        std::ofstream(path) << "theirs";
        if (::geteuid() == 0) {
          ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
      }
    }
    const size_t before = static_cast<size_t>(
        std::distance(fs::directory_iterator(dir_ / "shared"), fs::directory_iterator()));
    EXPECT_TRUE(Save("shared/plain"));
    EXPECT_TRUE(Save("shared/linked"));
    EXPECT_EQ(Contents(dir_ / "shared/plain"), "new");
    EXPECT_EQ(Contents(dir_ / "shared/second"), "new");
    EXPECT_EQ(static_cast<size_t>(
                  std::distance(fs::directory_iterator(dir_ / "shared"), fs::directory_iterator())),
              before);
    for (const fs::path& path : taken) EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
    Old(dir_, "shared/plain", 0644);
    std::ofstream(dir_ / "shared/linked") << "old";
  }
}

// A temporary file's name is ".tamrix-" and 20 letters and digits that
// nobody can foresee: never the same twice.
TEST_F(AtomicFileTest, TemporaryNamesCannotBeForeseen) {
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    AtomicFile file(FolderItem((dir_ / "doc").string()));
    ASSERT_TRUE(file.IsOpen());
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".tamrix-", 0) == 0) names.push_back(name);
    }
    file.Discard();
  }
  ASSERT_EQ(names.size(), 50u);
  for (const std::string& name : names) {
    EXPECT_EQ(name.size(), 8u + 20u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", 8), std::string::npos)
        << name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Earlier versions of the program named the files they made beside a file
// by its name, so that their recovery copies are found there still: the
// digits are the 64-bit FNV-1a hash of the name's bytes (the published test
// values of that hash).
TEST_F(AtomicFileTest, RecoveryCopiesThatEarlierVersionsLeftAreFoundByTheFilesName) {
  EXPECT_EQ(AtomicFile::EarlierPrefix(""), ".tamrix-cbf29ce484222325");
  EXPECT_EQ(AtomicFile::EarlierPrefix("a"), ".tamrix-af63dc4c8601ec8c");
  EXPECT_EQ(AtomicFile::EarlierPrefix("foobar"), ".tamrix-85944171f73967e8");
  EXPECT_EQ(AtomicFile::EarlierRecoveryPath("/some/folder/foobar"),
            "/some/folder/.tamrix-85944171f73967e8.recovery");
  Link(dir_, "a", "sub/foobar");
  EXPECT_EQ(AtomicFile::EarlierRecoveryPath((dir_ / "a").string()),
            (dir_ / "sub/.tamrix-85944171f73967e8.recovery").string());
  Link(dir_, "loop", "loop");
  EXPECT_EQ(AtomicFile::EarlierRecoveryPath((dir_ / "loop").string()), "");
}

// The recovery copies of a file, newest first, found through any of its
// names: the user's copies of that file, and an earlier version's copy
// beside it; not another file's, not a link, and not one made before the
// file came to be (where the system keeps that time), which was a copy of
// an earlier file that had the same inode.
TEST_F(AtomicFileTest, TheRecoveryCopiesOfAFileAreFoundThroughAnyOfItsNames) {
  Old(dir_, "doc", 0644);
  fs::create_hard_link(dir_ / "doc", dir_ / "sub/other");
  Link(dir_, "link", "sub/other");
  Old(dir_, "another", 0644);
  ASSERT_TRUE(Save("another"));  // makes the state folder
  const auto now = fs::file_time_type::clock::now();
  const struct {
    fs::path path;
    int age;  // seconds from now, later ones negative
  } copies[] = {
      {State() / (CopyStart(dir_ / "doc") + "older.recovery"), -10},
      {State() / (CopyStart(dir_ / "doc") + "newer.recovery"), -30},
      {dir_ / (AtomicFile::EarlierPrefix("doc") + ".recovery"), -20},
      {State() / (CopyStart(dir_ / "doc") + "beforethefile.recovery"), 3600},
  };
  for (const auto& c : copies) {
    std::ofstream(c.path) << "copy";
    fs::last_write_time(c.path, now - std::chrono::seconds(c.age));
  }
  std::ofstream(State() / (CopyStart(dir_ / "another") + "x.recovery")) << "another's";
  fs::create_symlink(dir_ / "doc", State() / (CopyStart(dir_ / "doc") + "link.recovery"));
  struct statx birth {};
  const bool born = ::statx(AT_FDCWD, (dir_ / "doc").c_str(), 0, STATX_BTIME, &birth) == 0 &&
                    (birth.stx_mask & STATX_BTIME) != 0;
  std::vector<std::string> expected = {copies[1].path.string(), copies[2].path.string(),
                                       copies[0].path.string()};
  std::vector<std::string> mine = {copies[1].path.string(), copies[0].path.string()};
  if (!born) {
    expected.push_back(copies[3].path.string());
    mine.push_back(copies[3].path.string());
  }
  EXPECT_EQ(AtomicFile::RecoveryCopies((dir_ / "doc").string()), expected);
  // Through the other names the earlier version's copy, found by the name,
  // is not there.
  EXPECT_EQ(AtomicFile::RecoveryCopies((dir_ / "sub/other").string()), mine);
  EXPECT_EQ(AtomicFile::RecoveryCopies((dir_ / "link").string()), mine);
  EXPECT_EQ(AtomicFile::RecoveryCopies((dir_ / "absent").string()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tamrix

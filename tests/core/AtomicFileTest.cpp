#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/SystemCalls.h"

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

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldMask_ = ::umask(022);
    dir_ = fs::temp_directory_path() / ("tamrix_atomic_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sub");
    fs::permissions(dir_, fs::perms(0755));
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
      if (!entry.is_symlink())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
    ::umask(oldMask_);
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
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(255);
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

// The system's calls, each written down as it is made ("fsync temp1"):
// files by their name in the test's folder, temporary files as temp1,
// temp2 in the order they were made, a recovery copy as "recovery", the
// folder itself as "folder". An open that creates a new file without
// following a link is "open temp1 new 0600", with the permission bits it
// asks for. The call named by `failing` fails with `error` instead, the
// first `times` times it is made. `before`, when set, sees each call
// before it is made.
class Recorder {
 public:
  explicit Recorder(const fs::path& dir) : dir_(dir), real_(SystemCalls::System()) {}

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
    const std::string name = fs::path(path).lexically_relative(dir_).string();
    if (fs::path(path).filename().string().rfind(".tamrix-", 0) != 0) return name;
    if (fs::path(path).extension() == ".recovery") return "recovery";
    auto [at, added] = temporaries_.emplace(path, "");
    if (added) at->second = "temp" + std::to_string(temporaries_.size());
    return at->second;
  }

  fs::path dir_;
  SystemCalls real_;
  std::map<int, std::string> files_;
  std::map<std::string, std::string> temporaries_;
};

// The temporary file is made with no more permission than the target has,
// at most 0600 (a new file: the umask's), before anything is written to
// it; the target's bits come back only at the end.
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
    Recorder recorder(dir_);
    {
      ScopedSystemCalls calls(recorder.Calls());
      ASSERT_TRUE(Save("doc"));
    }
    c.trace.insert(c.trace.end(), flushedThenRenamed.begin(), flushedThenRenamed.end());
    EXPECT_EQ(recorder.trace, c.trace);
    ASSERT_FALSE(recorder.writes.empty());
    EXPECT_EQ(recorder.writes.front().mode, c.whileWritten);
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    TearDown();
    SetUp();
    Old(dir_, "doc", 0640);
    Recorder recorder(dir_);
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
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const gid_t groups[] = {4321};
    if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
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
// written in place. Its old contents are first copied to its recovery copy,
// which is complete and on the disk, its name too, before the file is
// touched. The file is then emptied, written with its first bytes last and
// flushed before the copy goes.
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
    const std::string recovery = AtomicFile::RecoveryPath((dir_ / c.target).string());
    EXPECT_EQ(fs::path(recovery).parent_path(), dir_);
    EXPECT_EQ(recovery, AtomicFile::RecoveryPath((dir_ / "doc").string()));
    Recorder recorder(dir_);
    std::string copied;  // what the recovery copy held when the file was first changed
    recorder.before = [&](const std::string& call) {
      if (copied.empty() && call.find(" doc") != std::string::npos &&
          (call.rfind("ftruncate", 0) == 0 || call.rfind("write", 0) == 0)) {
        copied = Contents(recovery) + (fs::exists(recovery) ? "" : "(none)");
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
    EXPECT_EQ(copied, "old");
    // The copy was made private, flushed, named, and its name flushed, all
    // before the file was first changed.
    const auto& trace = recorder.trace;
    EXPECT_NE(recorder.First("open temp2 new 0600"), trace.size());
    const size_t named = recorder.First("rename temp2 recovery");
    EXPECT_LT(recorder.Last("fsync temp2"), named);
    const size_t folderFlushed = static_cast<size_t>(
        std::find(trace.begin() + static_cast<long>(std::min(named, trace.size())), trace.end(),
                  "fsync folder") -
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
    EXPECT_LT(recorder.Last("fsync doc"), recorder.First("unlink recovery"));
    EXPECT_EQ(recorder.First("rename temp1 doc"), trace.size());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()),
              4);  // doc, other, link, sub
  }
}

TEST_F(AtomicFileTest, AFileWithSeveralNamesThatCannotBeWrittenInPlaceKeepsItsContents) {
  const struct Case {
    std::string failing;
    int error;
    int times;
    bool copyKept;  // the old contents could not go back: their recovery copy stays
  } cases[] = {
      {"open doc", EACCES, 1, false},             // the file itself cannot be opened
      {"open temp2 new 0600", EDQUOT, 1, false},  // nor its copy made
      {"fsync temp2", EIO, 1, false},             // the copy is not on the disk
      {"rename temp2 recovery", EIO, 1, false},   // the copy cannot be named
      {"fsync folder", EIO, 1, false},            // its name is not on the disk
      {"ftruncate doc", EIO, 1, false},           // the file cannot be emptied
      {"write doc", ENOSPC, 1, false},            // the new contents do not fit: the old go back
      {"fsync doc", EIO, 1, false},
      {"write doc", ENOSPC, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing + " " + std::to_string(c.times));
    TearDown();
    SetUp();
    Old(dir_, "doc", 0644);
    fs::create_hard_link(dir_ / "doc", dir_ / "other");
    Recorder recorder(dir_);
    recorder.failing = c.failing;
    recorder.error = c.error;
    recorder.times = c.times;
    {
      ScopedSystemCalls calls(recorder.Calls());
      EXPECT_FALSE(Save("doc"));
    }
    EXPECT_NE(recorder.First(c.failing), recorder.trace.size());
    EXPECT_EQ(fs::hard_link_count(dir_ / "doc"), 2u);
    std::map<std::string, std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string().rfind(".tamrix-", 0) == 0) {
        left[entry.path().string()] = Contents(entry.path());
      }
    }
    if (c.copyKept) {
      // The file is not whole; a reader finds the old contents beside it.
      EXPECT_NE(Contents(dir_ / "doc"), "old");
      EXPECT_EQ(left, (std::map<std::string, std::string>{
                          {AtomicFile::RecoveryPath((dir_ / "doc").string()), "old"}}));
    } else {
      EXPECT_EQ(Contents(dir_ / "doc"), "old");
      EXPECT_EQ(Contents(dir_ / "other"), "old");
      EXPECT_TRUE(left.empty());
    }
  }
}

// A recovery copy that an interrupted save left stays while the file is not
// whole (it is then the last whole version) and is replaced by a copy of
// the file when the file is whole again; either way it goes once the save
// has ended.
TEST_F(AtomicFileTest, ARecoveryCopyLeftBehindIsKeptOnlyWhileTheFileIsNotWhole) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole" : "not whole");
    TearDown();
    SetUp();
    Old(dir_, "doc", 0644);
    fs::create_hard_link(dir_ / "doc", dir_ / "other");
    const std::string recovery = AtomicFile::RecoveryPath((dir_ / "doc").string());
    std::ofstream(recovery) << "older";
    Recorder recorder(dir_);
    std::string copied;
    recorder.before = [&](const std::string& call) {
      if (copied.empty() && call == "ftruncate doc") copied = Contents(recovery);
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
    EXPECT_EQ(copied, whole ? "old" : "older");
    EXPECT_EQ(Contents(dir_ / "other"), "new");
    EXPECT_FALSE(fs::exists(recovery));
  }
}

// A save that runs to its end removes what interrupted saves of the same
// file left beside it, and nothing else.
TEST_F(AtomicFileTest, ASaveRemovesWhatInterruptedSavesOfTheSameFileLeft) {
  const std::string prefix = AtomicFile::FilePrefix("doc");
  const std::string otherPrefix = AtomicFile::FilePrefix("other.eqns");
  struct Leftover {
    std::string name;
    const char* kind;  // "file", "link" or "folder"
    bool earlier;      // last changed before the save began
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {prefix + "-a1b2c3d4", "file", true, true},
      {prefix + "-zzzzzzzz", "file", true, true},
      {prefix + ".recovery", "file", false, true},   // needed no more once the file is whole
      {prefix + "-a1b2c3d5", "file", false, false},  // a save running at the same time
      {prefix + "-a1b2c3d6", "link", true, false},
      {prefix + "-a1b2c3d7", "folder", true, false},
      {prefix + "-A1B2C3D4", "file", true, false},  // not a name of ours
      {prefix + "-a1b2c3d", "file", true, false},
      {prefix + "-a1b2c3d4e", "file", true, false},
      {otherPrefix + "-a1b2c3d4", "file", true, false},  // another file's
      {otherPrefix + ".recovery", "file", true, false},
      {".tamrix-a1b2c3d4", "file", true, false},
      {"doc.bak", "file", true, false},
  };
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "written in place" : "replaced");
    TearDown();
    SetUp();
    Old(dir_, "doc", 0644);
    if (linked) fs::create_hard_link(dir_ / "doc", dir_ / "sub/other");
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const auto future = fs::file_time_type::clock::now() + std::chrono::hours(1);
    for (const auto& l : leftovers) {
      const fs::path path = dir_ / l.name;
      if (std::string(l.kind) == "link") {
        fs::create_symlink("doc", path);
        continue;
      }
      if (std::string(l.kind) == "folder") {
        fs::create_directory(path);
      } else {
        std::ofstream(path) << "left";
      }
      fs::last_write_time(path, l.earlier ? past : future);
    }
    ASSERT_TRUE(Save("doc"));
    EXPECT_EQ(Contents(dir_ / "doc"), "new");
    for (const auto& l : leftovers) {
      EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / l.name)), !l.removed) << l.name;
    }
  }
}

// Files that interrupted saves left and that belong to someone else stay.
TEST_F(AtomicFileTest, ASaveRemovesOnlyTheUsersOwnLeftovers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of another user";
  Old(dir_, "doc", 0644);
  const std::string prefix = AtomicFile::FilePrefix("doc");
  for (const std::string& name : {prefix + "-a1b2c3d4", prefix + ".recovery"}) {
    std::ofstream(dir_ / name) << "theirs";
    ASSERT_EQ(::chown((dir_ / name).c_str(), 65534, 65534), 0);
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  ASSERT_TRUE(Save("doc"));
  EXPECT_TRUE(fs::exists(dir_ / (prefix + "-a1b2c3d4")));
  EXPECT_TRUE(fs::exists(dir_ / (prefix + ".recovery")));
}

// The recovery copy of another user's file with two names is that user's,
// as the file is; the save that made it removes it all the same.
TEST_F(AtomicFileTest, ASaveOfAnotherUsersLinkedFileLeavesNoRecoveryCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to save another user's file";
  Old(dir_, "theirs", 0644);
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), 65534, 65534), 0);
  fs::create_hard_link(dir_ / "theirs", dir_ / "second");
  ASSERT_TRUE(Save("theirs"));
  EXPECT_EQ(Contents(dir_ / "second"), "new");
  EXPECT_EQ(OwnerOf(dir_ / "theirs"), (Owner{65534, 65534}));
  EXPECT_FALSE(
      fs::exists(fs::symlink_status(AtomicFile::RecoveryPath((dir_ / "theirs").string()))));
}

// The names are short whatever the file's, and the same for the same name
// everywhere: the digits are the 64-bit FNV-1a hash of the name's bytes
// (the published test values of that hash).
TEST_F(AtomicFileTest, NamesBesideAFileDependOnlyOnItsName) {
  EXPECT_EQ(AtomicFile::FilePrefix(""), ".tamrix-cbf29ce484222325");
  EXPECT_EQ(AtomicFile::FilePrefix("a"), ".tamrix-af63dc4c8601ec8c");
  EXPECT_EQ(AtomicFile::FilePrefix("foobar"), ".tamrix-85944171f73967e8");
  EXPECT_EQ(AtomicFile::RecoveryPath("/some/folder/foobar"),
            "/some/folder/.tamrix-85944171f73967e8.recovery");
  Link(dir_, "a", "sub/foobar");
  EXPECT_EQ(AtomicFile::RecoveryPath((dir_ / "a").string()),
            (dir_ / "sub/.tamrix-85944171f73967e8.recovery").string());
  Link(dir_, "loop", "loop");
  EXPECT_EQ(AtomicFile::RecoveryPath((dir_ / "loop").string()), "");
}

}  // namespace
}  // namespace tamrix

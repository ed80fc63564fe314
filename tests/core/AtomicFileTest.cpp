#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/AtomicFile.h"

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

}  // namespace
}  // namespace tamrix

#include <gmock/gmock.h>

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ShellFixture.h"
#include "platform/ui/BusyScope.h"
#include "shell/InstanceChannel.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Paths = std::vector<std::string>;

// A channel name of this test program's own.
std::string TestName() {
  return QDir::tempPath().toStdString() + "/tamrix-test-" + std::to_string(::getpid()) + ".socket";
}

// Runs the event loop until `done` holds, or for a few seconds at most.
template <typename Done>
void WaitFor(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver = std::make_unique<InstanceChannel>(TestName());
    ASSERT_TRUE(
        receiver->Listen([this](const DocumentRequest& request) { received.push_back(request); }));
  }
  // Sends raw bytes, as any program of the user could, a piece at a time
  // while the receiver (in this same program) reads them.
  void SendRaw(const std::string& bytes) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(TestName()));
    ASSERT_TRUE(socket.waitForConnected(1000));
    constexpr size_t kPiece = 1 << 16;
    for (size_t at = 0; at < bytes.size() && socket.state() == QLocalSocket::ConnectedState;
         at += kPiece) {
      const std::string piece = bytes.substr(at, kPiece);
      socket.write(piece.data(), static_cast<qint64>(piece.size()));
      WaitFor([&] {
        return socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState;
      });
    }
    socket.disconnectFromServer();
    WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; });
  }

  std::unique_ptr<InstanceChannel> receiver;
  std::vector<DocumentRequest> received;
};

TEST_F(InstanceChannelTest, ALaterLaunchHandsItsRequestToTheRunningOneByteForByte) {
  // Every name the system allows arrives as it was given: spaces, a line
  // feed, bytes that are not UTF-8, a relative name with the folder to take
  // it against, an empty argument, a name of the longest length.
  const DocumentRequest documents{
      "/home/u/work",
      {"/docs/a.eqns", "/docs/with space/b.tamrix", "/docs/line\nfeed.eqns",
       "/docs/\xff\xfe latin-1 \xe9.eqns", "relative/c.eqns", "", "/" + std::string(4095, 'x')}};
  const DocumentRequest newWindow{"/home/u", {}};
  InstanceChannel sender(TestName());
  EXPECT_TRUE(sender.HandOff(documents));
  EXPECT_TRUE(sender.HandOff(newWindow));
  WaitFor([&] { return received.size() == 2; });
  EXPECT_THAT(received, ElementsAre(documents, newWindow));

  // Only one program listens.
  InstanceChannel second(TestName());
  EXPECT_FALSE(second.Listen([](const DocumentRequest&) {}));

  // Once the running program has ended, a launch finds nobody and becomes
  // the running one itself.
  receiver.reset();
  EXPECT_FALSE(sender.HandOff(documents));
  EXPECT_TRUE(second.Listen([](const DocumentRequest&) {}));
}

TEST_F(InstanceChannelTest, ASocketLeftBehindByACrashDoesNotStopTheNextLaunch) {
  receiver.reset();
  // A socket file nobody listens on, as a program that crashed leaves it.
  const std::string name = TestName();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  name.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  const DocumentRequest request{"/", {"/docs/a.eqns"}};
  InstanceChannel sender(name);
  EXPECT_FALSE(sender.HandOff(request));
  receiver = std::make_unique<InstanceChannel>(name);
  ASSERT_TRUE(receiver->Listen([this](const DocumentRequest& got) { received.push_back(got); }));
  EXPECT_TRUE(sender.HandOff(request));
  WaitFor([&] { return !received.empty(); });
  EXPECT_THAT(received, ElementsAre(request));
}

TEST_F(InstanceChannelTest, ARequestTooLargeToTakeIsNotHandedOff) {
  // The running program would drop it; the launch opens them itself.
  DocumentRequest many{"/", {}};
  const std::string path = "/" + std::string(4000, 'p');
  while (many.paths.size() * (path.size() + 1) <= InstanceChannel::kMaxRequestBytes) {
    many.paths.push_back(path);
  }
  EXPECT_FALSE(InstanceChannel(TestName()).HandOff(many));
  // One that just fits goes, sent from another thread as from another
  // launch while this one reads.
  many.paths.resize(many.paths.size() - 2);
  std::atomic<bool> handedOff = false;
  std::thread launch([&] { handedOff = InstanceChannel(TestName()).HandOff(many); });
  WaitFor([&] { return !received.empty(); });
  launch.join();
  EXPECT_TRUE(handedOff);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], many);
}

struct RequestCase {
  const char* what;
  std::string bytes;
  std::optional<DocumentRequest> taken;
};

TEST(InstanceChannelRequest, TakesOnlyWholeRequestsAndEveryPathInThem) {
  const std::string greeting = "tamrix-open 2\n";
  const std::string nul(1, '\0');
  const RequestCase cases[] = {
      {"two paths", greeting + "2\n/w" + nul + "/a" + nul + "b c" + nul,
       DocumentRequest{"/w", {"/a", "b c"}}},
      {"a new window", greeting + "0\n/w" + nul, DocumentRequest{"/w", {}}},
      {"no folder", greeting + "1\n" + nul + "/a" + nul, DocumentRequest{"", {"/a"}}},
      {"any byte but NUL", greeting + "2\n/w" + nul + "/a\nb\x01\x7f" + nul + "/\xff\xfe" + nul,
       DocumentRequest{"/w", {"/a\nb\x01\x7f", "/\xff\xfe"}}},
      {"empty paths", greeting + "2\n/w" + nul + nul + nul, DocumentRequest{"/w", {"", ""}}},
      {"no greeting", "2\n/w" + nul + "/a" + nul + "/b" + nul, std::nullopt},
      {"the earlier greeting", "tamrix-open 1\n/docs/a.eqns" + nul + nul, std::nullopt},
      {"empty", "", std::nullopt},
      {"no count", greeting + "/w" + nul, std::nullopt},
      {"count not a number", greeting + "x\n/w" + nul, std::nullopt},
      {"negative count", greeting + "-1\n/w" + nul, std::nullopt},
      {"count too long", greeting + "0000000001\n/w" + nul + "/a" + nul, std::nullopt},
      {"cut off after a path", greeting + "2\n/w" + nul + "/a" + nul, std::nullopt},
      {"cut off in a path", greeting + "2\n/w" + nul + "/a" + nul + "/b", std::nullopt},
      {"cut off after the count", greeting + "0\n", std::nullopt},
      {"cut off after the greeting", greeting, std::nullopt},
      {"bytes after the last path", greeting + "1\n/w" + nul + "/a" + nul + "/b" + nul,
       std::nullopt},
      {"a count far beyond the paths", greeting + "999999999\n/w" + nul + "/a" + nul, std::nullopt},
      {"too large",
       greeting + "1\n/w" + nul + std::string(InstanceChannel::kMaxRequestBytes, '/') + nul,
       std::nullopt},
  };
  for (const auto& c : cases) {
    DocumentRequest request{"left over", {"left over"}};
    EXPECT_EQ(InstanceChannel::ParseRequest(c.bytes, request), c.taken.has_value()) << c.what;
    if (c.taken) {
      EXPECT_EQ(request, *c.taken) << c.what;
    }
  }
}

TEST_F(InstanceChannelTest, WhatArrivesIsUntrusted) {
  const std::string nul(1, '\0');
  SendRaw("hello");
  SendRaw("tamrix-open 2\n1\n/w" + nul + "relative" + nul);
  SendRaw("tamrix-open 2\n2\n/w" + nul + "/cut off" + nul);
  // Beyond the bound: cut off while it arrives, and nothing is taken.
  SendRaw("tamrix-open 2\n1\n/w" + nul + std::string(InstanceChannel::kMaxRequestBytes + 10, '/') +
          nul);
  const DocumentRequest last{"/", {"/last"}};
  InstanceChannel sender(TestName());
  EXPECT_TRUE(sender.HandOff(last));
  WaitFor([&] { return !received.empty() && received.back() == last; });
  EXPECT_THAT(received, ElementsAre(DocumentRequest{"/w", {"relative"}}, last));
}

// ---------------------------------------------------------------------------
// Where the channel lives, and who may use it

// Sets an environment variable (or unsets it, for nullopt) until the end
// of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The user and group that stand for another user of the machine.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// A folder like /tmp for the test's own use: anyone may make files in it,
// and only their owner may remove them.
class SharedTemp {
 public:
  SharedTemp() {
    path = (fs::temp_directory_path() / ("tamrix_shared_" + std::to_string(::getpid()))).string();
    fs::remove_all(path);
    fs::create_directories(path);
    ::chmod(path.c_str(), 01777);
  }
  ~SharedTemp() { fs::remove_all(path); }
  std::string path;
};

// The folder the channel falls back to in `temp` for this user.
std::string FallbackFolder(const std::string& temp) {
  return temp + "/tamrix-" + std::to_string(::geteuid());
}

// A folder made with `mode`, then given to `owner`.
void MakeFolder(const std::string& path, mode_t mode, uid_t owner) {
  fs::create_directories(path);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  ASSERT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : kOtherGroup), 0);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A folder a case makes first: its mode and its owner.
struct Made {
  mode_t mode;
  uid_t owner;
};

// What stands where the fallback folder goes before the case runs.
enum class Fallback { Nothing, Folder, LinkToAPrivateFolder, File };

struct FolderCase {
  const char* what;
  // $XDG_RUNTIME_DIR, "<temp>" standing for the shared temporary folder;
  // nullopt: unset.
  std::optional<std::string> runtime;
  // Made first as <temp>/run.
  std::optional<Made> runtimeFolder;
  Fallback fallback;
  Made fallbackFolder;
  // The private folder expected: "runtime", "fallback" or "" for none.
  std::string expected;
};

TEST(InstanceChannelFolder, OnlyAFolderPrivateToTheUserHoldsTheChannel) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  const FolderCase cases[] = {
      {"the runtime folder", "<temp>/run/", Made{0700, 0}, Fallback::Nothing, {}, "runtime"},
      {"a runtime folder others may enter",
       "<temp>/run",
       Made{0755, 0},
       Fallback::Nothing,
       {},
       "fallback"},
      {"another user's runtime folder",
       "<temp>/run",
       Made{0700, kOtherUser},
       Fallback::Nothing,
       {},
       "fallback"},
      {"a relative runtime folder", "run", std::nullopt, Fallback::Nothing, {}, "fallback"},
      {"no runtime folder", std::nullopt, std::nullopt, Fallback::Nothing, {}, "fallback"},
      {"the user's own fallback folder", std::nullopt, std::nullopt, Fallback::Folder,
       Made{0700, 0}, "fallback"},
      {"a fallback folder another user made first", std::nullopt, std::nullopt, Fallback::Folder,
       Made{0700, kOtherUser}, ""},
      {"a fallback folder others may write to", std::nullopt, std::nullopt, Fallback::Folder,
       Made{0777, 0}, ""},
      {"a link in place of the fallback folder", std::nullopt, std::nullopt,
       Fallback::LinkToAPrivateFolder, Made{0700, 0}, ""},
      {"a file in place of the fallback folder",
       std::nullopt,
       std::nullopt,
       Fallback::File,
       {},
       ""},
  };
  for (const auto& c : cases) {
    SharedTemp temp;
    std::optional<std::string> runtime = c.runtime;
    if (runtime && runtime->starts_with("<temp>")) runtime->replace(0, 6, temp.path);
    if (c.runtimeFolder)
      MakeFolder(temp.path + "/run", c.runtimeFolder->mode, c.runtimeFolder->owner);
    const std::string fallback = FallbackFolder(temp.path);
    switch (c.fallback) {
      case Fallback::Nothing: break;
      case Fallback::Folder:
        MakeFolder(fallback, c.fallbackFolder.mode, c.fallbackFolder.owner);
        break;
      case Fallback::LinkToAPrivateFolder:
        MakeFolder(temp.path + "/mine", c.fallbackFolder.mode, c.fallbackFolder.owner);
        fs::create_directory_symlink(temp.path + "/mine", fallback);
        break;
      case Fallback::File: std::ofstream(fallback) << "x"; break;
    }
    ScopedEnv tmpdir("TMPDIR", temp.path + "/");
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime);
    const std::string folder = InstanceChannel::PrivateFolder();
    if (c.expected == "runtime") {
      EXPECT_EQ(folder, temp.path + "/run") << c.what;
    } else if (c.expected == "fallback") {
      EXPECT_EQ(folder, fallback) << c.what;
      EXPECT_EQ(ModeOf(folder), 0700u) << c.what;
    } else {
      EXPECT_EQ(folder, "") << c.what;
    }
    // The tests run on the offscreen platform.
    EXPECT_EQ(InstanceChannel::DefaultName(),
              folder.empty() ? "" : folder + "/tamrix-offscreen.socket")
        << c.what;
  }
}

struct DisplayCase {
  const char* platform;
  std::optional<std::string> display;         // $DISPLAY
  std::optional<std::string> waylandDisplay;  // $WAYLAND_DISPLAY
  const char* argument;                       // -display
  const char* name;                           // of the channel, in "/run"
};

// A launch hands its documents only to a program whose windows show where
// its own would: each display has its channel.
TEST(InstanceChannelDisplay, EachDisplayHasAChannelOfItsOwn) {
  const DisplayCase cases[] = {
      {"xcb", ":77", std::nullopt, "", "/run/tamrix-x11-:77.0.socket"},
      {"xcb", ":78", std::nullopt, "", "/run/tamrix-x11-:78.0.socket"},
      {"xcb", ":77.0", std::nullopt, "", "/run/tamrix-x11-:77.0.socket"},
      {"xcb", "unix:77", std::nullopt, "", "/run/tamrix-x11-:77.0.socket"},
      {"xcb", ":77.1", std::nullopt, "", "/run/tamrix-x11-:77.1.socket"},
      {"xcb", "localhost:10.0", std::nullopt, "", "/run/tamrix-x11-localhost:10.0.socket"},
      // Qt's -display wins over $DISPLAY.
      {"xcb", ":77", std::nullopt, ":78", "/run/tamrix-x11-:78.0.socket"},
      {"wayland", ":77", "wayland-1", "", "/run/tamrix-wayland-wayland-1.socket"},
      {"wayland", std::nullopt, std::nullopt, "", "/run/tamrix-wayland-wayland-0.socket"},
      {"wayland", std::nullopt, "/run/user/5/w 1", "",
       "/run/tamrix-wayland-%2Frun%2Fuser%2F5%2Fw%201.socket"},
      {"offscreen", ":77", std::nullopt, "", "/run/tamrix-offscreen.socket"},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.display.value_or("-") + " " +
                 c.waylandDisplay.value_or("-") + " " + c.argument);
    ScopedEnv display("DISPLAY", c.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
    EXPECT_EQ(
        InstanceChannel::NameFor("/run", InstanceChannel::DisplayName(c.platform, c.argument)),
        c.name);
  }
  // A display too long for a socket's path still has a name of its own.
  const std::string a = InstanceChannel::NameFor("/run", "wayland-/" + std::string(200, 'a'));
  const std::string b = InstanceChannel::NameFor("/run", "wayland-/" + std::string(200, 'b'));
  EXPECT_LT(a.size(), sizeof(sockaddr_un::sun_path));
  EXPECT_NE(a, b);
  EXPECT_EQ(a, InstanceChannel::NameFor("/run", "wayland-/" + std::string(200, 'a')));
}

TEST(InstanceChannelDisplay, ALaunchOnAnotherDisplayStartsItsOwnProgram) {
  const std::string folder = QDir::tempPath().toStdString();
  auto channel = [&](const char* display) {
    ScopedEnv variable("DISPLAY", std::string(display));
    return InstanceChannel::NameFor(folder + "/tamrix-test-" + std::to_string(::getpid()),
                                    InstanceChannel::DisplayName("xcb", ""));
  };
  fs::create_directories(folder + "/tamrix-test-" + std::to_string(::getpid()));
  std::vector<DocumentRequest> received;
  InstanceChannel running(channel(":77"));
  ASSERT_TRUE(running.Listen([&](const DocumentRequest& r) { received.push_back(r); }));
  const DocumentRequest request{"/", {"/docs/doc.eqns"}};
  // On :78 nobody listens: that launch opens the document itself, and then
  // listens for its display.
  InstanceChannel other(channel(":78"));
  EXPECT_FALSE(other.HandOff(request));
  EXPECT_TRUE(other.Listen([](const DocumentRequest&) {}));
  // On :77 the running program gets it.
  InstanceChannel same(channel(":77.0"));
  EXPECT_TRUE(same.HandOff(request));
  WaitFor([&] { return !received.empty(); });
  EXPECT_THAT(received, ElementsAre(request));
  fs::remove_all(folder + "/tamrix-test-" + std::to_string(::getpid()));
}

// A program of another user, forked from this test, that listens at
// `socketPath` (after making `folders`, mode 0700) and counts the bytes that
// reach it until it is stopped. The child makes system calls only.
class OtherUsersListener {
 public:
  OtherUsersListener(const std::vector<std::string>& folders, const std::string& socketPath)
      : folders_(folders) {
    address_.sun_family = AF_UNIX;
    socketPath.copy(address_.sun_path, sizeof(address_.sun_path) - 1);
    int ready[2], control[2], result[2];
    if (::pipe(ready) != 0 || ::pipe(control) != 0 || ::pipe(result) != 0) return;
    std::vector<const char*> names;
    for (const std::string& folder : folders_) names.push_back(folder.c_str());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(control[1]);
      ::close(result[0]);
      Child(names, ready[1], control[0], result[1]);
    }
    ::close(ready[1]);
    ::close(control[0]);
    ::close(result[1]);
    control_ = control[1];
    result_ = result[0];
    char byte = 0;
    ready_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~OtherUsersListener() { Stop(); }

  bool Ready() const { return ready_; }

  // Ends the child; the number of bytes that reached it.
  uint64_t Stop() {
    if (pid_ <= 0) return 0;
    ::close(control_);
    uint64_t total = 0;
    if (::read(result_, &total, sizeof(total)) != sizeof(total)) total = 0;
    ::close(result_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
    return total;
  }

 private:
  [[noreturn]] void Child(const std::vector<const char*>& folders, int ready, int control,
                          int result) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) {
      ::_exit(2);
    }
    for (const char* folder : folders) {
      if (::mkdir(folder, 0700) != 0) ::_exit(3);
    }
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (server < 0 ||
        ::bind(server, reinterpret_cast<const sockaddr*>(&address_), sizeof(address_)) != 0 ||
        ::listen(server, 8) != 0) {
      ::_exit(4);
    }
    if (::write(ready, "r", 1) != 1) ::_exit(5);
    uint64_t total = 0;
    for (;;) {
      pollfd waits[2] = {{server, POLLIN, 0}, {control, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) break;
      if (waits[1].revents != 0) break;  // stopped
      const int connection = ::accept(server, nullptr, nullptr);
      if (connection < 0) continue;
      char buffer[4096];
      for (;;) {
        pollfd wait = {connection, POLLIN, 0};
        if (::poll(&wait, 1, 5000) <= 0) break;
        const ssize_t got = ::read(connection, buffer, sizeof(buffer));
        if (got <= 0) break;
        total += static_cast<uint64_t>(got);
      }
      ::close(connection);
    }
    if (::write(result, &total, sizeof(total)) != sizeof(total)) ::_exit(6);
    ::_exit(0);
  }

  std::vector<std::string> folders_;
  sockaddr_un address_{};
  pid_t pid_ = -1;
  int control_ = -1;
  int result_ = -1;
  bool ready_ = false;
};

struct SquatCase {
  const char* what;
  // The folders the other user makes first, and where it listens, in the
  // shared temporary folder `temp`.
  std::function<std::vector<std::string>(const std::string& temp)> folders;
  std::function<std::string(const std::string& temp)> socket;
};

TEST(InstanceChannelOtherUser, ALaunchNeitherSendsToAnotherUsersListenerNorTrustsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  const passwd* me = ::getpwuid(::geteuid());
  ASSERT_NE(me, nullptr);
  const std::string user = me->pw_name;
  const SquatCase cases[] = {
      // With no runtime folder, the toolkit's own fallback folder in the
      // temporary folder made first by the other user, who listens on the
      // name the temporary folder would hold.
      {"the shared temporary folder",
       [&](const std::string& temp) { return std::vector<std::string>{temp + "/runtime-" + user}; },
       [](const std::string& temp) {
         return temp + "/tamrix-" + std::to_string(::geteuid()) + ".socket";
       }},
      // The other user made this user's fallback folder first and listens
      // in it.
      {"the user's fallback folder",
       [](const std::string& temp) { return std::vector<std::string>{FallbackFolder(temp)}; },
       [](const std::string& temp) { return FallbackFolder(temp) + "/tamrix.socket"; }},
  };
  const DocumentRequest request{"/home/u", {"/home/u/secret plans.eqns"}};
  for (const auto& c : cases) {
    SharedTemp temp;
    ScopedEnv tmpdir("TMPDIR", temp.path);
    ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
    const std::string socket = c.socket(temp.path);
    OtherUsersListener squatter(c.folders(temp.path), socket);
    ASSERT_TRUE(squatter.Ready()) << c.what;

    // The launch finds no program of its own user: it hands nothing off and
    // runs itself, listening (when it can) only where the other user cannot.
    InstanceChannel launch(InstanceChannel::DefaultName());
    EXPECT_FALSE(launch.HandOff(request)) << c.what;
    const bool listens = launch.Listen([](const DocumentRequest&) {});
    EXPECT_EQ(listens, !InstanceChannel::PrivateFolder().empty()) << c.what;
    // Even named outright, the other user's socket is sent nothing and not
    // taken over.
    InstanceChannel outright(socket);
    EXPECT_FALSE(outright.HandOff(request)) << c.what;
    EXPECT_FALSE(outright.Listen([](const DocumentRequest&) {})) << c.what;
    EXPECT_EQ(squatter.Stop(), 0u) << c.what;
  }
}

TEST(InstanceChannelOtherUser, TheRunningProgramDropsARequestFromAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  SharedTemp temp;
  const std::string name = temp.path + "/tamrix.socket";
  std::vector<DocumentRequest> received;
  InstanceChannel running(name);
  ASSERT_TRUE(running.Listen([&](const DocumentRequest& request) { received.push_back(request); }));
  // Open to everyone, so that only the check of the sender's user id stands
  // in the way.
  ASSERT_EQ(::chmod(name.c_str(), 0777), 0);

  const std::string foreign =
      InstanceChannel::EncodeRequest(DocumentRequest{"/", {"/tmp/planted.eqns"}});
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  name.copy(address.sun_path, sizeof(address.sun_path) - 1);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) {
      ::_exit(2);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      ::_exit(3);
    }
    const ssize_t sent = ::write(fd, foreign.data(), foreign.size());
    ::close(fd);
    ::_exit(sent == static_cast<ssize_t>(foreign.size()) ? 0 : 4);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's request went out";

  // A request of the user's own, sent after it, is taken; the other one is
  // not.
  const DocumentRequest own{"/", {"/home/u/a.eqns"}};
  EXPECT_TRUE(InstanceChannel(name).HandOff(own));
  WaitFor([&] { return !received.empty(); });
  QApplication::processEvents();
  EXPECT_THAT(received, ElementsAre(own));
}

// ---------------------------------------------------------------------------
// What the running program does with a request

TEST_F(ShellTest, DocumentsFromALaterLaunchOpenWhenTheProgramIsFree) {
  ReceiveDocuments({"/", {}});
  EXPECT_EQ(DocumentWindowCount(), 1);
  const std::string a = Doc("a.eqns");
  {
    // Mid-solve: the request waits.
    BusyScope busy;
    ReceiveDocuments({"/", {a}});
    EXPECT_TRUE(log.empty());
  }
  WaitFor([&] { return !log.empty(); });
  EXPECT_THAT(log, ElementsAre("new1 loads a.eqns"));
  EXPECT_EQ(static_cast<FakeDocumentWindow*>(WindowList::Front())->name, "new1");
}

TEST_F(ShellTest, EveryNameTheSystemAllowsIsHandedOverAndOpens) {
  // Such names open when the program is not running; handed over, they
  // open the same way.
  std::vector<DocumentRequest> requests;
  InstanceChannel running(TestName());
  ASSERT_TRUE(running.Listen([&](const DocumentRequest& request) { requests.push_back(request); }));
  Doc("line\nfeed.eqns");
  Doc("caf\xe9 \xff.eqns");
  fs::create_directories(folder + "/sub");
  Doc("sub/relative.eqns");
  const DocumentRequest request{
      folder, {"line\nfeed.eqns", folder + "/caf\xe9 \xff.eqns", "sub/../sub/relative.eqns"}};
  ASSERT_TRUE(InstanceChannel(TestName()).HandOff(request));
  WaitFor([&] { return !requests.empty(); });
  ASSERT_EQ(requests.size(), 1u);
  ReceiveDocuments(requests[0]);
  EXPECT_THAT(log, ElementsAre("new1 loads line\nfeed.eqns", "new2 loads caf\xe9 \xff.eqns",
                               "new3 loads relative.eqns"));
  EXPECT_THAT(messages, IsEmpty());
}

struct RefusedCase {
  const char* what;
  DocumentRequest request;
  std::vector<std::string> expectedMessages;
};

TEST_F(ShellTest, ARequestThatNamedDocumentsNeverBecomesANewWindow) {
  NewFake("held")->theFile = std::make_shared<FolderItem>(Doc("held.eqns"));
  Doc("bad.eqns", kNotADocument);
  ASSERT_EQ(::mkfifo(Doc("fifo", nullptr).c_str(), 0600), 0);
  const RefusedCase cases[] = {
      {"relative with no folder to take it against",
       {"", {"a.eqns"}},
       {"Unable to read from the file a.eqns"}},
      {"missing",
       {folder, {"missing.eqns"}},
       {"Unable to read from the file " + folder + "/missing.eqns"}},
      {"an empty name", {folder, {""}}, {"Unable to read from the file \"\": it is an empty name"}},
      {"a folder",
       {folder, {"."}},
       {"Unable to read from the file " + folder + ": it is not a regular file"}},
      // Refused without being opened: opening it would wait for a writer.
      {"a FIFO",
       {folder, {"fifo"}},
       {"Unable to read from the file " + folder + "/fifo: it is not a regular file"}},
      {"not a document", {folder, {"bad.eqns"}}, {"Invalid tamrix file " + folder + "/bad.eqns"}},
  };
  for (const auto& c : cases) {
    messages.clear();
    ReceiveDocuments(c.request);
    DeleteClosedWindows();
    EXPECT_EQ(DocumentWindowCount(), 1) << c.what;
    EXPECT_EQ(messages, c.expectedMessages) << c.what;
  }
}

TEST_F(ShellTest, DocumentsThatCannotBeOpenedAreListedInOneMessage) {
  NewFake("held")->theFile = std::make_shared<FolderItem>(Doc("held.eqns"));
  constexpr size_t kMissing = 10000;
  DocumentRequest request{folder, {}};
  for (size_t i = 0; i < kMissing; ++i) request.paths.push_back("missing" + std::to_string(i));
  ReceiveDocuments(request);
  ASSERT_EQ(messages.size(), 1u);
  std::string expected;
  for (size_t i = 0; i < 20; ++i) {
    expected += "Unable to read from the file " + folder + "/missing" + std::to_string(i) + "\n";
  }
  expected += "and 9980 more files could not be opened.";
  EXPECT_EQ(messages[0], expected);
  EXPECT_EQ(DocumentWindowCount(), 1);

  // Files that are not documents: one window is made for them in turn, and
  // closes at the end.
  constexpr size_t kNotDocuments = 1000;
  request.paths.clear();
  std::vector<std::string> expectedLog;
  for (size_t i = 0; i < kNotDocuments; ++i) {
    request.paths.push_back(Doc("bad" + std::to_string(i), kNotADocument));
    expectedLog.push_back("new1 refuses bad" + std::to_string(i));
  }
  expectedLog.push_back("new1 closes");
  messages.clear();
  ReceiveDocuments(request);
  EXPECT_EQ(log, expectedLog);
  EXPECT_EQ(created, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], ::testing::EndsWith("\nand 980 more files could not be opened."));
  EXPECT_EQ(DocumentWindowCount(), 1);

  // A request that follows is not kept waiting.
  log.clear();
  messages.clear();
  ReceiveDocuments({folder, {Doc("a.eqns"), "missing", Doc("b.eqns", kNotADocument)}});
  EXPECT_THAT(log, ElementsAre("new2 loads a.eqns", "new3 refuses b.eqns", "new3 closes"));
  EXPECT_THAT(messages, ElementsAre("Unable to read from the file " + folder + "/missing\n" +
                                    "Invalid tamrix file " + folder + "/b.eqns"));
}

}  // namespace
}  // namespace tamrix

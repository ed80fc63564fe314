#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <memory>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "platform/ui/BusyScope.h"
#include "shell/InstanceChannel.h"

namespace tamrix {
namespace {

using ::testing::ElementsAre;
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
    ASSERT_TRUE(receiver->Listen([this](const Paths& paths) { received.push_back(paths); }));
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
  std::vector<Paths> received;
};

TEST_F(InstanceChannelTest, ALaterLaunchHandsItsDocumentsToTheRunningOne) {
  InstanceChannel sender(TestName());
  EXPECT_TRUE(sender.HandOff({"/docs/a.eqns", "/docs/with space/b.tamrix"}));
  EXPECT_TRUE(sender.HandOff({}));  // no document: a new window
  WaitFor([&] { return received.size() == 2; });
  EXPECT_THAT(received, ElementsAre(Paths{"/docs/a.eqns", "/docs/with space/b.tamrix"}, Paths{}));

  // Only one program listens.
  InstanceChannel second(TestName());
  EXPECT_FALSE(second.Listen([](const Paths&) {}));

  // Once the running program has ended, a launch finds nobody and becomes
  // the running one itself.
  receiver.reset();
  EXPECT_FALSE(sender.HandOff({"/docs/a.eqns"}));
  EXPECT_TRUE(second.Listen([](const Paths&) {}));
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
  InstanceChannel sender(name);
  EXPECT_FALSE(sender.HandOff({"/docs/a.eqns"}));
  receiver = std::make_unique<InstanceChannel>(name);
  ASSERT_TRUE(receiver->Listen([this](const Paths& paths) { received.push_back(paths); }));
  EXPECT_TRUE(sender.HandOff({"/docs/a.eqns"}));
  WaitFor([&] { return !received.empty(); });
  EXPECT_THAT(received, ElementsAre(Paths{"/docs/a.eqns"}));
}

struct RequestCase {
  const char* what;
  std::string bytes;
  bool taken;
  Paths paths;
};

TEST(InstanceChannelRequest, TakesOnlyWholeAbsolutePaths) {
  const std::string greeting = "tamrix-open 1\n";
  const std::string nul(1, '\0');
  const RequestCase cases[] = {
      {"two paths", greeting + "/a" + nul + "/b c" + nul + nul, true, {"/a", "/b c"}},
      {"a new window", greeting + nul, true, {}},
      {"no greeting", "/docs/a.eqns" + nul + nul, false, {}},
      {"another greeting", "tamrix-open 2\n/docs/a.eqns" + nul + nul, false, {}},
      {"empty", "", false, {}},
      {"relative", greeting + "docs/a.eqns" + nul + "/b" + nul + nul, true, {"/b"}},
      {"control character", greeting + "/a\nb" + nul + "/c" + nul + nul, true, {"/c"}},
      {"not UTF-8", greeting + "/\xff\xfe" + nul + nul, true, {}},
      {"too long",
       greeting + "/" + std::string(InstanceChannel::kMaxPathBytes, 'a') + nul + nul,
       true,
       {}},
      {"cut off after a path", greeting + "/a" + nul + "/b" + nul, false, {}},
      {"cut off in a path", greeting + "/a" + nul + "/b", false, {}},
      {"cut off after the greeting", greeting, false, {}},
      {"too large",
       greeting + std::string(InstanceChannel::kMaxRequestBytes, '/') + nul + nul,
       false,
       {}},
  };
  for (const auto& c : cases) {
    Paths paths{"left over"};
    EXPECT_EQ(InstanceChannel::ParseRequest(c.bytes, paths), c.taken) << c.what;
    if (c.taken) {
      EXPECT_EQ(paths, c.paths) << c.what;
    }
  }
  std::string many = greeting;
  for (size_t i = 0; i < InstanceChannel::kMaxPaths + 10; ++i) many += "/d" + nul;
  many += nul;
  Paths paths;
  ASSERT_TRUE(InstanceChannel::ParseRequest(many, paths));
  EXPECT_EQ(paths.size(), InstanceChannel::kMaxPaths);
}

TEST_F(InstanceChannelTest, WhatArrivesIsUntrusted) {
  const std::string nul(1, '\0');
  SendRaw("hello");
  SendRaw("tamrix-open 1\nrelative" + nul + "/kept" + nul + nul);
  SendRaw("tamrix-open 1\n/cut off" + nul);
  // Beyond the bound: cut off while it arrives, and nothing is taken.
  SendRaw("tamrix-open 1\n" + std::string(InstanceChannel::kMaxRequestBytes + 10, '/') + nul + nul);
  InstanceChannel sender(TestName());
  EXPECT_TRUE(sender.HandOff({"/last"}));
  WaitFor([&] { return !received.empty() && received.back() == Paths{"/last"}; });
  EXPECT_THAT(received, ElementsAre(Paths{"/kept"}, Paths{"/last"}));
}

TEST_F(ShellTest, DocumentsFromALaterLaunchOpenWhenTheProgramIsFree) {
  ReceiveDocuments({});
  EXPECT_EQ(DocumentWindowCount(), 1);
  {
    // Mid-solve: the request waits.
    BusyScope busy;
    ReceiveDocuments({"/docs/a.eqns"});
    EXPECT_TRUE(log.empty());
  }
  WaitFor([&] { return !log.empty(); });
  EXPECT_THAT(log, ElementsAre("new1 loads a.eqns"));
  EXPECT_EQ(static_cast<FakeDocumentWindow*>(WindowList::Front())->name, "new1");
}

}  // namespace
}  // namespace tamrix

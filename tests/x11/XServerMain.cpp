// Main of the tests that press real keys: it starts a virtual X server
// (Xvfb) of its own, runs the program's windows on it through the platform's
// own X11 path (xcb), and stops the server at the end. Keys are sent to the
// server with xdotool, as a keyboard would send them. Where Xvfb or xdotool
// is missing, or the server does not start, the tests skip themselves.
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "XServer.h"

namespace tamrix::testing {

std::string reason = "not started";
bool running = false;

namespace {

// Whether `program` is an executable file in a folder of $PATH.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string file = folders.substr(start, end - start) + "/" + program;
    if (end > start && access(file.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Starts Xvfb on a display it picks itself (-displayfd writes the number
// once the server takes connections); its process id, or -1.
pid_t StartServer() {
  for (const char* program : {"Xvfb", "xdotool"}) {
    if (!OnPath(program)) {
      reason = std::string(program) + " is not installed";
      return -1;
    }
  }
  int ready[2];
  if (pipe(ready) != 0) {
    reason = "no pipe";
    return -1;
  }
  const pid_t server = fork();
  if (server < 0) {
    reason = "no process";
    return -1;
  }
  if (server == 0) {
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string display;
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  // A few seconds at most for the server to come up.
  while (poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') display += c;
  close(ready[0]);
  if (display.empty()) {
    reason = "Xvfb did not start";
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return -1;
  }
  setenv("DISPLAY", (":" + display).c_str(), 1);
  return server;
}

bool XServerRunning() { return running; }
std::string XServerMissing() { return reason; }

}  // namespace tamrix::testing

// Under LeakSanitizer: the D-Bus library that Qt's X11 platform loads keeps
// a buffer of its own for the life of the program; it is none of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  // Listing the tests needs no server.
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  const pid_t server = listing ? -1 : tamrix::testing::StartServer();
  tamrix::testing::running = server > 0;
  setenv("QT_QPA_PLATFORM", tamrix::testing::running ? "xcb" : "offscreen", 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  return result;
}

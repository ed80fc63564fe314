#include "shell/InstanceChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/PrivateFolder.h"

namespace tamrix {

namespace {

constexpr char kGreeting[] = "tamrix-open 2\n";
// The most digits the count of paths may have.
constexpr size_t kMaxCountDigits = 9;
// How long a sender may take to deliver its request, and to connect.
constexpr int kRequestMs = 10000;
constexpr int kConnectMs = 1000;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The program at the other end of a connected local socket runs as this
// program's user.
bool PeerIsThisUser(qintptr descriptor) {
  if (descriptor < 0) return false;
  ucred peer{};
  socklen_t size = sizeof(peer);
  return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         size == sizeof(peer) && peer.uid == ::geteuid();
}

// The display named on the command line with -display (or --display), which
// Qt takes out of the arguments it leaves the program: read from the command
// line as the program was started.
std::string DisplayArgument() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
  std::string display;
  for (size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-display" || arguments[i] == "--display") display = arguments[++i];
  }
  return display;
}

}  // namespace

InstanceChannel::InstanceChannel(std::string name) : name_(std::move(name)) {}

InstanceChannel::~InstanceChannel() {
  if (server_) server_->close();
}

std::string InstanceChannel::PrivateFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    const std::string folder = WithoutTrailingSlashes(runtime);
    if (IsPrivateFolder(folder)) return folder;
  }
  // Not the temporary folder itself, which every user shares, but a folder
  // in it that is this user's alone. One that someone else made first, or
  // that others may enter, is not taken.
  const char* temp = std::getenv("TMPDIR");
  const std::string base = WithoutTrailingSlashes(temp && temp[0] == '/' ? temp : "/tmp");
  const std::string folder =
      (base == "/" ? std::string() : base) + "/tamrix-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);  // fails when it is there already
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string InstanceChannel::DisplayName(const std::string& platform,
                                         const std::string& displayArgument) {
  if (platform == "xcb") {
    std::string display = displayArgument;
    if (display.empty()) {
      const char* variable = std::getenv("DISPLAY");
      display = variable ? variable : "";
    }
    // "host:number.screen": ":0" and ":0.0" name the same screen, and the
    // host "unix" is the local one that no host names.
    if (display.starts_with("unix:")) display.erase(0, 4);
    const size_t colon = display.rfind(':');
    if (colon != std::string::npos && display.find('.', colon) == std::string::npos) {
      display += ".0";
    }
    return "x11-" + display;
  }
  if (platform.starts_with("wayland")) {
    const char* variable = std::getenv("WAYLAND_DISPLAY");
    return "wayland-" + std::string(variable && variable[0] ? variable : "wayland-0");
  }
  return platform;
}

std::string InstanceChannel::NameFor(const std::string& folder, const std::string& display) {
  std::string escaped;
  for (const unsigned char c : display) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == ':') {
      escaped += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  std::string name = folder + "/tamrix-" + escaped + ".socket";
  if (name.size() < sizeof(sockaddr_un::sun_path)) return name;
  // FNV-1a: the same digest in every build, for every launch to agree on.
  uint64_t digest = 14695981039346656037ull;
  for (const unsigned char c : display) digest = (digest ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  return folder + "/tamrix-" + hex + ".socket";
}

std::string InstanceChannel::DefaultName() {
  const std::string folder = PrivateFolder();
  if (folder.empty()) return std::string();
  return NameFor(folder,
                 DisplayName(QGuiApplication::platformName().toStdString(), DisplayArgument()));
}

std::string InstanceChannel::EncodeRequest(const DocumentRequest& request) {
  std::string bytes = kGreeting;
  bytes += std::to_string(request.paths.size());
  bytes += '\n';
  bytes += request.folder;
  bytes += '\0';
  for (const std::string& path : request.paths) {
    bytes += path;
    bytes += '\0';
  }
  return bytes;
}

bool InstanceChannel::ParseRequest(const std::string& bytes, DocumentRequest& request) {
  request = DocumentRequest();
  const std::string greeting = kGreeting;
  if (bytes.size() > kMaxRequestBytes || bytes.compare(0, greeting.size(), greeting) != 0) {
    return false;
  }
  size_t at = greeting.size();
  const size_t countEnd = bytes.find('\n', at);
  if (countEnd == std::string::npos || countEnd == at || countEnd - at > kMaxCountDigits) {
    return false;
  }
  size_t count = 0;
  for (; at < countEnd; ++at) {
    if (bytes[at] < '0' || bytes[at] > '9') return false;
    count = count * 10 + static_cast<size_t>(bytes[at] - '0');
  }
  ++at;
  // The folder, then the paths; each field takes at least its NUL byte.
  std::vector<std::string> fields;
  for (size_t field = 0; field <= count; ++field) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return false;  // cut off
    fields.emplace_back(bytes, at, end - at);
    at = end + 1;
  }
  if (at != bytes.size()) return false;
  request.folder = std::move(fields.front());
  request.paths.assign(std::make_move_iterator(fields.begin() + 1),
                       std::make_move_iterator(fields.end()));
  return true;
}

bool InstanceChannel::HandOff(const DocumentRequest& request) const {
  if (name_.empty()) return false;
  const std::string bytes = EncodeRequest(request);
  // The running program would drop it: this launch opens its documents
  // itself.
  if (bytes.size() > kMaxRequestBytes) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(name_));
  if (!socket.waitForConnected(kConnectMs)) return false;
  if (!PeerIsThisUser(socket.socketDescriptor())) {
    socket.abort();
    return false;
  }
  socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket.flush();
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kConnectMs)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
  return true;
}

bool InstanceChannel::Listen(Receiver received) {
  if (name_.empty()) return false;
  received_ = std::move(received);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(name_);
  // Listening would take the name over from a program that answers on it;
  // a socket left behind by one that ended without closing it answers
  // nothing and can go.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(kConnectMs)) return false;
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) return false;
  connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
  return true;
}

void InstanceChannel::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Nothing from a program of another user is read.
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto bytes = std::make_shared<std::string>();
    auto overflow = std::make_shared<bool>(false);
    connect(socket, &QLocalSocket::readyRead, socket, [socket, bytes, overflow] {
      if (*overflow || !socket->isOpen()) return;
      const QByteArray data = socket->readAll();
      if (bytes->size() + static_cast<size_t>(data.size()) > kMaxRequestBytes) {
        *overflow = true;
        bytes->clear();
        socket->abort();
        return;
      }
      bytes->append(data.constData(), static_cast<size_t>(data.size()));
    });
    QPointer<InstanceChannel> self(this);
    connect(socket, &QLocalSocket::disconnected, socket, [self, socket, bytes, overflow] {
      // What came before the end is all of the request.
      if (socket->isOpen()) {
        const QByteArray rest = socket->readAll();
        bytes->append(rest.constData(), static_cast<size_t>(rest.size()));
      }
      socket->deleteLater();
      DocumentRequest request;
      if (!*overflow && bytes->size() <= kMaxRequestBytes && self && self->received_ &&
          ParseRequest(*bytes, request)) {
        self->received_(request);
      }
    });
    // A sender that never finishes is cut off.
    QTimer::singleShot(kRequestMs, socket, [socket, overflow] {
      *overflow = true;
      socket->abort();
    });
  }
}

}  // namespace tamrix

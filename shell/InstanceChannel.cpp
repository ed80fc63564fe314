#include "shell/InstanceChannel.h"

#include <unistd.h>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <utility>

namespace tamrix {

namespace {

constexpr char kGreeting[] = "tamrix-open 1\n";
// How long a sender may take to deliver its request, and to connect.
constexpr int kRequestMs = 10000;
constexpr int kConnectMs = 1000;

bool IsPath(const std::string& path) {
  if (path.empty() || path.size() > InstanceChannel::kMaxPathBytes || path[0] != '/') return false;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  const QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  return text.toUtf8().toStdString() == path;
}

}  // namespace

InstanceChannel::InstanceChannel(std::string name) : name_(std::move(name)) {}

InstanceChannel::~InstanceChannel() {
  if (server_) server_->close();
}

std::string InstanceChannel::DefaultName() {
  // The runtime folder is the user's own (mode 0700); the user id in the
  // name keeps users apart even where it is not.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const std::string name = "tamrix-" + std::to_string(::getuid()) + ".socket";
  return folder.isEmpty() ? name : folder.toStdString() + "/" + name;
}

bool InstanceChannel::HandOff(const std::vector<std::string>& paths) const {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(name_));
  if (!socket.waitForConnected(kConnectMs)) return false;
  std::string request = kGreeting;
  for (const std::string& path : paths) {
    request += path;
    request += '\0';
  }
  request += '\0';
  socket.write(request.data(), static_cast<qint64>(request.size()));
  socket.flush();
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(kConnectMs)) return false;
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
  return true;
}

bool InstanceChannel::Listen(Receiver received) {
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
      std::vector<std::string> paths;
      if (!*overflow && bytes->size() <= kMaxRequestBytes && self && self->received_ &&
          ParseRequest(*bytes, paths)) {
        self->received_(paths);
      }
    });
    // A sender that never finishes is cut off.
    QTimer::singleShot(kRequestMs, socket, [socket, overflow] {
      *overflow = true;
      socket->abort();
    });
  }
}

bool InstanceChannel::ParseRequest(const std::string& bytes, std::vector<std::string>& paths) {
  paths.clear();
  const std::string greeting = kGreeting;
  if (bytes.size() > kMaxRequestBytes || bytes.compare(0, greeting.size(), greeting) != 0) {
    return false;
  }
  for (size_t start = greeting.size();;) {
    const size_t end = bytes.find('\0', start);
    if (end == std::string::npos) {
      paths.clear();  // cut off before its end
      return false;
    }
    if (end == start) return true;  // the end of the request
    std::string path = bytes.substr(start, end - start);
    if (IsPath(path) && paths.size() < kMaxPaths) paths.push_back(std::move(path));
    start = end + 1;
  }
}

}  // namespace tamrix

#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace tamrix {

// The channel through which a second launch of the program hands the
// documents it was given to the program already running, so that every
// document opens in one program and the open-document rules (the window
// holding a file comes to the front, the first empty window is reused) hold
// for later files too.
//
// A local socket that only its user can reach, in the user's runtime
// folder. A request is the line "tamrix-open 1", then each absolute path
// followed by a NUL byte, then one more NUL byte that ends it; no path at
// all asks for a new window. What arrives is untrusted: a request over
// kMaxRequestBytes, one that does not start as above, and one cut off
// before its end are dropped whole; a path that is not absolute, not UTF-8,
// longer than kMaxPathBytes or holds a control character is dropped; at
// most kMaxPaths are taken.
class InstanceChannel : public QObject {
  Q_OBJECT

 public:
  static constexpr size_t kMaxRequestBytes = 1 << 20;
  static constexpr size_t kMaxPathBytes = 4096;
  static constexpr size_t kMaxPaths = 256;

  // `name`: the socket's name or path; DefaultName() for the program.
  explicit InstanceChannel(std::string name);
  ~InstanceChannel() override;

  // The program's channel for the user who runs it.
  static std::string DefaultName();

  // Hands `paths` (absolute; none asks for a new window) to the program
  // listening on the channel. False, having sent nothing, when none listens.
  bool HandOff(const std::vector<std::string>& paths) const;

  using Receiver = std::function<void(const std::vector<std::string>& paths)>;
  // Listens for requests, each given to `received` once it is complete.
  // False when it cannot (another program listens already).
  bool Listen(Receiver received);

  // The paths of one complete request; false when it is to be dropped.
  static bool ParseRequest(const std::string& bytes, std::vector<std::string>& paths);

 private:
  void Accept();

  std::string name_;
  Receiver received_;
  QLocalServer* server_ = nullptr;
};

}  // namespace tamrix

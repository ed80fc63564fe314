#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <string>

#include "shell/DocumentRequest.h"

class QLocalServer;
class QLocalSocket;

namespace tamrix {

// The channel through which a second launch of the program hands its
// request (the documents it was given, or its wish for a new window) to the
// program already running, so that every document opens in one program and
// the open-document rules (the window holding a file comes to the front,
// the first empty window is reused) hold for later files too.
//
// A local socket in a folder private to the user (PrivateFolder). Each side
// checks that the other runs as the same user before it trusts it: the
// launch sends nothing to a program of another user, and the running
// program drops a connection from one.
//
// A request is the line "tamrix-open 2", the line with the count of paths
// in decimal, then the sender's folder and each path, each followed by a
// NUL byte; the sender's end of the connection ends it. Paths go as the
// bytes they are: a file name holds any byte but NUL. What arrives is
// untrusted: a request over kMaxRequestBytes, one that does not start as
// above, one cut off before its last path and one with bytes after it are
// dropped whole.
class InstanceChannel : public QObject {
  Q_OBJECT

 public:
  // Above what a command line can hold (at most 6 MB of arguments and
  // environment on Linux).
  static constexpr size_t kMaxRequestBytes = size_t{8} << 20;

  // `name`: the socket's path; DefaultName() for the program. An empty
  // name is no channel: nothing is handed off and nothing listens.
  explicit InstanceChannel(std::string name);
  ~InstanceChannel() override;

  // The folder for the user's channel: $XDG_RUNTIME_DIR when it is a folder
  // the user owns that nobody else may enter (mode 0700); otherwise the
  // folder "tamrix-<user id>" in $TMPDIR (or /tmp), made with mode 0700 when
  // missing and taken only when it is such a folder (not a link, not another
  // user's). Empty when there is none: the program then runs on its own.
  static std::string PrivateFolder();
  // The program's channel for the user who runs it on the display its
  // windows show on, in PrivateFolder(): a launch hands off only to a
  // program on the same display, where the user sees what it opens. Empty
  // when there is no private folder.
  static std::string DefaultName();
  // The display that the windows of a program on Qt's platform `platform`
  // show on, as a text of its own for each display: for X11 ("xcb") the
  // display given with -display (`displayArgument`), else $DISPLAY, with
  // its screen (".0" when it names none); for Wayland $WAYLAND_DISPLAY
  // ("wayland-0" when unset); for any other platform its name alone.
  static std::string DisplayName(const std::string& platform, const std::string& displayArgument);
  // The channel in `folder` for `display`; its name holds the display,
  // escaped for a file name (or, were it too long for a socket's path, a
  // digest of it).
  static std::string NameFor(const std::string& folder, const std::string& display);

  // Hands `request` to the program listening on the channel. False, having
  // sent nothing, when none listens, when the one that listens runs as
  // another user, or when the request is too large to hand off.
  bool HandOff(const DocumentRequest& request) const;

  using Receiver = std::function<void(const DocumentRequest& request)>;
  // Listens for requests, each given to `received` once it is complete.
  // False when it cannot (another program listens already, or no name).
  bool Listen(Receiver received);

  // The bytes that carry `request`.
  static std::string EncodeRequest(const DocumentRequest& request);
  // The request that `bytes` carry; false when they are to be dropped.
  static bool ParseRequest(const std::string& bytes, DocumentRequest& request);

 private:
  void Accept();

  std::string name_;
  Receiver received_;
  QLocalServer* server_ = nullptr;
};

}  // namespace tamrix

#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix {

// The reasons a target is refused, each completing "The file <path> ...".
// A symbolic link in a sticky folder that anyone may write to (a shared
// folder such as /tmp), that is neither the user's nor the folder owner's.
inline constexpr char kForeignLink[] =
    "is a symbolic link that another user made in a shared folder";
inline constexpr char kLinkLoop[] = "is a loop of symbolic links";
inline constexpr char kMayNotWrite[] = "may not be written";
// A file with several names whose recovery copy has nowhere to go.
inline constexpr char kNoPrivateFolder[] =
    "has several names, and no folder of the user's alone was found for its recovery copy";

// Writes a file safely: everything goes to a temporary file in the target's
// folder, created here (never a file that was there) and written through
// the descriptor that created it. Commit puts it in the target's place only
// once all of it is on the disk; until then, and after any failure, the
// target is untouched and no temporary file is left.
//
// A symbolic link is followed to the file it names (a dangling one to the
// path it names): that file is the one replaced, and the link stays a link.
// In a sticky folder that anyone may write to, a link is followed only when
// it is the user's or the folder owner's (the rule the system applies to
// links it follows itself where it protects them): a link another user put
// there would otherwise make the save write wherever that user chose.
// A target the user may not write is refused: one that access() refuses,
// one without any write permission bit (also for the superuser, for whom
// access() grants everything), and one that exists but is not a regular file
// (a directory, a device, a pipe). Refusal() says why.
//
// The temporary file is created with no more permission than the target
// has (at most 0600); a file it replaces then gets back its permission
// bits, and its owner and group where the system lets the user give them
// (the superuser always; others the group when they belong to it); a new
// file gets those of the process's umask. The temporary file is flushed to
// the disk before it is renamed over the target, and the folder after.
//
// A file with more than one name (hard links) is not replaced but written
// in place, so that every name shows the new contents. Its old contents are
// first copied to a recovery copy, which belongs to the file (its device
// and inode), not to the name it was saved under, and lies in the user's
// private state folder (PrivateStateFolder): written under a temporary
// name, flushed and only then given its own name, the folder flushed after,
// so that a recovery copy that exists is complete. The file is then emptied
// and written, its first bytes last, and flushed; only then does the
// recovery copy go. A reader that finds the file not whole, through any of
// its names, reads the newest recovery copy instead (RecoveryCopies).
// Should writing in place fail, the old contents are written back from the
// copy.
//
// Names: the temporary file is ".tamrix-" and 20 random letters and digits,
// created exclusively (never a file or link that is there), so that nobody
// can foresee or occupy it. Each save keeps a record of the temporary files
// it makes in the private state folder, and holds a lock on it while it
// runs; a commit that succeeds removes what saves that ended without
// finishing left (their records say which files: no folder is searched),
// and every recovery copy of the file it saved.
class AtomicFile {
 public:
  explicit AtomicFile(const FolderItem& target);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the target is refused or the temporary file could not be
  // created.
  bool IsOpen() const { return stream_ != nullptr; }
  // Why the target is refused (or Commit failed), completing "The file
  // <path> ..." (kForeignLink and the other reasons above, or "is not a
  // regular file"); "" when that is not known.
  const std::string& Refusal() const { return refusal_; }
  // The temporary file as a binary or a text stream (both write to it).
  BinaryStream& Binary();
  TextOutputStream& Text();

  // Writes out, flushes and puts the temporary file's contents in the
  // target's place, then removes what interrupted saves left. False (the
  // target as it was, the temporary file removed) when any of it fails or
  // the target has become one that is refused; a target written in place
  // whose old contents could not even be written back keeps its recovery
  // copy, from which a reader that knows it reads them.
  bool Commit();
  // Removes the temporary file without touching the target.
  void Discard();

  // Tells whether the file at a path holds a whole file of its kind, as its
  // reader would take it. A save in place that finds a recovery copy of the
  // file while the file is not whole keeps that copy (it is then what the
  // reader gives) rather than copying what does not read; otherwise it
  // copies the file. Without it the file counts as whole.
  using WholeTest = std::function<bool(const std::string& path)>;
  void SetWholeTest(WholeTest isWhole) { isWhole_ = std::move(isWhole); }

  // The recovery copies a reader may take for the file at `path` (its links
  // followed), newest first: the user's copies of that file (by device and
  // inode) made since the file came to be, and the copy beside it that an
  // earlier version of this program left (EarlierRecoveryPath), when it is
  // a regular file (not a link) of the user's or of the file's owner.
  static std::vector<std::string> RecoveryCopies(const std::string& path);

  // Earlier versions of this program named every file they made beside the
  // file named `name` ".tamrix-" and sixteen hexadecimal digits derived
  // from the name's bytes, and its recovery copy that and ".recovery",
  // beside the file that `path` names once its symbolic links are followed
  // ("" for a loop of links).
  static std::string EarlierPrefix(const std::string& name);
  static std::string EarlierRecoveryPath(const std::string& path);

 private:
  class Buffer;

  bool OpenRecord();
  bool Replace(const struct stat* old);
  bool WriteInPlace(const struct stat& old);
  bool KeepRecoveryCopy(const struct stat& old);
  bool MakeRecoveryCopy(int file, const struct stat& old);
  void RemoveLeftovers(const struct stat* old);
  void RemoveDeadSaves();

  std::string targetPath_;  // as given, for messages
  std::string filePath_;    // the file replaced: the target with its links followed
  std::string tempPath_;    // "" once renamed or removed
  std::string folder_;      // where the file lies, and the temporary file
  std::string refusal_;
  std::string stateFolder_;  // the user's private state folder; "" when there is none
  std::string recordPath_;   // this save's record there; "" when there is none
  std::string copyPath_;     // the recovery copy of a save in place
  WholeTest isWhole_;
  int fd_ = -1;      // the temporary file, open for reading and writing
  int record_ = -1;  // this save's record, locked while the save runs
  std::unique_ptr<Buffer> buffer_;
  std::shared_ptr<std::iostream> stream_;
  std::unique_ptr<BinaryStream> binary_;
  std::unique_ptr<TextOutputStream> text_;
  bool done_ = false;
};

}  // namespace tamrix

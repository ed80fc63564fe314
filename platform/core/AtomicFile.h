#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <sys/stat.h>

#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix {

// Writes a file safely: everything goes to a temporary file with a short name
// in the target's folder, created here (never a file that was there) and
// written through the descriptor that created it. Commit puts it in the
// target's place only once all of it is on the disk; until then, and after
// any failure, the target is untouched and no temporary file is left.
//
// A symbolic link is followed to the file it names (a dangling one to the
// path it names): that file is the one replaced, and the link stays a link.
// A target the user may not write is refused: one that access() refuses,
// one without any write permission bit (also for the superuser, for whom
// access() grants everything), and one that exists but is not a regular file
// (a directory, a device, a pipe).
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
// first copied to a recovery copy beside it (RecoveryPath), which is
// written under a temporary name, flushed and only then given its own
// name, the folder flushed after: a recovery copy that exists is complete.
// The file is then emptied and written, its first bytes last, and flushed;
// only then does the recovery copy go. A reader that finds the file not
// whole while its recovery copy is there reads the copy instead. Should
// writing in place fail, the old contents are written back from the copy.
//
// Every name this class gives a file in the folder starts with
// FilePrefix() of the target's name. A commit that succeeds removes what
// interrupted saves of the same target left: temporary files of that
// naming owned by the user and older than this save, and the recovery copy
// (TrustedRecoveryCopy's).
class AtomicFile {
 public:
  explicit AtomicFile(const FolderItem& target);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the target is refused or the temporary file could not be
  // created.
  bool IsOpen() const { return stream_ != nullptr; }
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
  // reader would take it. A save in place that finds a recovery copy left by
  // an interrupted save keeps that copy while the file is not whole (the
  // copy is then what the reader gives), and replaces it with the file's
  // contents otherwise. Without it the file counts as whole.
  using WholeTest = std::function<bool(const std::string& path)>;
  void SetWholeTest(WholeTest isWhole) { isWhole_ = std::move(isWhole); }

  // The start of the name of every file this class makes beside the file
  // named `name`: ".tamrix-" and sixteen hexadecimal digits derived from
  // the name's bytes.
  static std::string FilePrefix(const std::string& name);
  // Where the recovery copy of the file at `path` lies: beside the file
  // that `path` names once its symbolic links are followed, named
  // FilePrefix() of its name followed by ".recovery". "" for a loop of links.
  static std::string RecoveryPath(const std::string& path);
  // The recovery copy of the file at `path` that a reader may take: a
  // regular file (not a link) of the user's or of the file's owner; ""
  // when there is none.
  static std::string TrustedRecoveryCopy(const std::string& path);

 private:
  class Buffer;

  bool Replace(const struct stat* old);
  bool WriteInPlace(const struct stat& old);
  bool KeepRecoveryCopy(const struct stat& old) const;
  bool MakeRecoveryCopy(int file, const struct stat& old);
  void RemoveLeftovers(uid_t fileOwner);

  std::string targetPath_;  // as given, for messages
  std::string filePath_;    // the file replaced: the target with its links followed
  std::string tempPath_;    // "" once renamed or removed
  std::string folder_;      // where the file lies, and every file made for it
  std::string prefix_;      // the start of their names
  std::string recoveryPath_;
  struct timespec started_ {};  // when the temporary file was made
  WholeTest isWhole_;
  int fd_ = -1;  // the temporary file, open for reading and writing
  std::unique_ptr<Buffer> buffer_;
  std::shared_ptr<std::iostream> stream_;
  std::unique_ptr<BinaryStream> binary_;
  std::unique_ptr<TextOutputStream> text_;
  bool done_ = false;
};

}  // namespace tamrix

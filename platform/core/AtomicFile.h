#pragma once

#include <memory>
#include <string>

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
// A file it replaces keeps its permission bits, and its owner and group
// where the system lets the user give them (the superuser always; others
// the group when they belong to it); a new file gets those of the process's
// umask. The temporary file is flushed to the disk before it is renamed over
// the target, and the folder after.
//
// A file with more than one name (hard links) is not replaced but written
// in place, so that every name shows the new contents: its old contents are
// first copied to a second temporary file and flushed to the disk, and are
// written back should writing in place fail.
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
  // target's place. False (the target untouched, the temporary file
  // removed) when any of it fails or the target has become one that is
  // refused.
  bool Commit();
  // Removes the temporary file without touching the target.
  void Discard();

 private:
  class Buffer;

  bool Replace(const struct stat* old);
  bool WriteInPlace(const struct stat& old);

  std::string targetPath_;  // as given, for messages
  std::string filePath_;    // the file replaced: the target with its links followed
  std::string tempPath_;
  int fd_ = -1;  // the temporary file, open for reading and writing
  std::unique_ptr<Buffer> buffer_;
  std::shared_ptr<std::iostream> stream_;
  std::unique_ptr<BinaryStream> binary_;
  std::unique_ptr<TextOutputStream> text_;
  bool done_ = false;
};

}  // namespace tamrix

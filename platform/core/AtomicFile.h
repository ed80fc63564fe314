#pragma once

#include <memory>
#include <string>

#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix {

// Writes a file safely: everything goes to a temporary file with a short name
// in the target's folder, which replaces the target only when Commit
// succeeds. Until then, and after any failure, the target is untouched and no
// temporary file is left.
//
// A symbolic link is followed to the file it names (a dangling one to the
// path it names): that file is the one replaced, and the link stays a link.
// A target the user may not write is refused: one that access() refuses,
// one without any write permission bit (also for the superuser, for whom
// access() grants everything), and one that exists but is not a regular file
// (a directory, a device, a pipe). The file written keeps the permission bits
// of the file it replaces; a new file gets those of the process's umask.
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

  // Flushes, closes and renames the temporary file over the target. False
  // (the target untouched, the temporary file removed) when any of it fails
  // or the target has become one that is refused.
  bool Commit();
  // Removes the temporary file without touching the target.
  void Discard();

 private:
  std::string targetPath_;  // as given, for messages
  std::string filePath_;    // the file replaced: the target with its links followed
  std::string tempPath_;
  std::shared_ptr<std::fstream> stream_;
  std::unique_ptr<BinaryStream> binary_;
  std::unique_ptr<TextOutputStream> text_;
  bool done_ = false;
};

}  // namespace tamrix

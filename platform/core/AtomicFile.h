#pragma once

#include <memory>
#include <string>

#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix {

// Writes a file safely: everything goes to a temporary file beside the
// target, which replaces the target only when Commit succeeds. Until then, and
// after any failure, the target is untouched and no temporary file is left.
class AtomicFile {
 public:
  explicit AtomicFile(const FolderItem& target);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the temporary file could not be created.
  bool IsOpen() const { return stream_ != nullptr; }
  // The temporary file as a binary or a text stream (both write to it).
  BinaryStream& Binary();
  TextOutputStream& Text();

  // Flushes, closes and renames the temporary file over the target. False
  // (the target untouched, the temporary file removed) when any of it fails.
  bool Commit();
  // Removes the temporary file without touching the target.
  void Discard();

 private:
  std::string targetPath_;
  std::string tempPath_;
  std::shared_ptr<std::fstream> stream_;
  std::unique_ptr<BinaryStream> binary_;
  std::unique_ptr<TextOutputStream> text_;
  bool done_ = false;
};

}  // namespace tamrix

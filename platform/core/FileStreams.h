#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"

namespace tamrix {

// The start of the message for a file that cannot be read; the file's
// absolute path follows.
inline constexpr const char* kUnableToReadFile = "Unable to read from the file ";

// A file that could not be read, and why: `Reason()` completes the sentence
// "The file <path> ..." ("is not a regular file"), or is empty when there is
// nothing to add to kUnableToReadFile (the file is missing or may not be
// read). The message names the file in either form.
class FileReadError : public StreamError {
 public:
  FileReadError(const std::string& path, const std::string& reason)
      : StreamError(reason.empty() ? kUnableToReadFile + path : "The file " + path + " " + reason),
        reason_(reason) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The failure of a read refused because the file is larger than its reader
// allows.
class FileTooLarge : public FileReadError {
 public:
  using FileReadError::FileReadError;
};

// The reason a file that is not a regular one is refused.
inline constexpr const char* kNotARegularFile = "is not a regular file";

// What the user is told of a file at `path` that cannot be read:
// kUnableToReadFile and the path, then ": it " and `reason` when there is
// one (a FileReadError's Reason()).
inline std::string UnableToReadMessage(const std::string& path, const std::string& reason) {
  return kUnableToReadFile + path + (reason.empty() ? "" : ": it " + reason);
}

// A regular file of at most `maxBytes` bytes, open to be read in pieces:
// each call of the function given back puts the next bytes into `buffer`, at
// most `size` of them, and gives their number, 0 at the end. Throws
// StreamError with a message naming the file when it cannot be opened, when
// it is not a regular file (a directory, a device, a pipe), or FileTooLarge
// when it is larger than `maxBytes` (both found before anything is read and
// without blocking); the function throws StreamError when reading fails, or
// FileTooLarge when the file has grown past `maxBytes`.
std::function<size_t(char* buffer, size_t size)> OpenFilePieces(const FolderItem& file,
                                                                uint64_t maxBytes);
// The whole of such a file, with the same failures.
std::string ReadFileText(const FolderItem& file, uint64_t maxBytes);

}  // namespace tamrix

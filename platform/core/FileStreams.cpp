#include "platform/core/FileStreams.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamrix {

namespace {

using Descriptor = std::shared_ptr<int>;

// `path` opened with `flags` and checked to be a regular file, its size in
// `size`. Opened without blocking, so that a pipe cannot hold the caller up
// before it is recognised and refused. Throws StreamError naming the file.
Descriptor OpenRegularFile(const std::string& path, int flags, uint64_t& size) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw FileReadError(path, "");
  Descriptor descriptor(new int(fd), [](int* held) {
    ::close(*held);
    delete held;
  });
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw FileReadError(path, "");
  if (!S_ISREG(info.st_mode)) throw FileReadError(path, kNotARegularFile);
  size = static_cast<uint64_t>(info.st_size);
  return descriptor;
}

}  // namespace

std::function<size_t(char* buffer, size_t size)> OpenFilePieces(const FolderItem& file,
                                                                uint64_t maxBytes) {
  const std::string path = file.AbsolutePath();
  uint64_t bytes = 0;
  const Descriptor descriptor = OpenRegularFile(path, O_RDONLY, bytes);
  const std::string limit = maxBytes % (1 << 20) == 0 ? std::to_string(maxBytes >> 20) + " MB"
                                                      : std::to_string(maxBytes) + " bytes";
  const std::string tooLarge = "is larger than " + limit;
  if (bytes > maxBytes) throw FileTooLarge(path, tooLarge);

  // A file that grows while it is read is still cut off past the limit.
  auto done = std::make_shared<uint64_t>(0);
  return [descriptor, done, maxBytes, path, tooLarge](char* buffer, size_t size) -> size_t {
    while (true) {
      const ssize_t got = ::read(*descriptor, buffer, size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw FileReadError(path, "");
      *done += static_cast<uint64_t>(got);
      if (*done > maxBytes) throw FileTooLarge(path, tooLarge);
      return static_cast<size_t>(got);
    }
  };
}

std::string ReadFileText(const FolderItem& file, uint64_t maxBytes) {
  const auto read = OpenFilePieces(file, maxBytes);
  std::string text;
  char piece[1 << 16];
  while (const size_t got = read(piece, sizeof piece)) text.append(piece, got);
  return text;
}

}  // namespace tamrix

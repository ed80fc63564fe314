#pragma once

#include <cstddef>
#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

namespace tamrix {

// The system calls through which a save reaches the disk, as one set that
// can be replaced: production uses the system's own, a test wraps them to
// see every call or to make one fail. Each has the meaning and the result
// of the call it is named after.
struct SystemCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, void* into, size_t size, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* bytes, size_t size)> write;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, uid_t owner, gid_t group)> fchown;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
  // What the link or file at `path` is (not followed), its owner included.
  std::function<int(const char* path, struct stat* info)> lstat;

  // The set in use.
  static SystemCalls& Current();
  // The system's own calls.
  static SystemCalls System();
};

}  // namespace tamrix

/*
 * Fills a SystemCalls set with lambdas that forward straight to the POSIX calls (and std::rename).
 * Current hands out one shared set by reference, so assigning its members changes every later
 * caller.
 */
#include "platform/core/SystemCalls.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamrix {

SystemCalls SystemCalls::System() {
  SystemCalls calls;
  calls.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
  calls.pread = [](int fd, void* into, size_t size, off_t offset) {
    return ::pread(fd, into, size, offset);
  };
  calls.write = [](int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); };
  calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
  calls.fsync = [](int fd) { return ::fsync(fd); };
  calls.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
  calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  calls.close = [](int fd) { return ::close(fd); };
  calls.rename = [](const char* from, const char* to) { return std::rename(from, to); };
  calls.unlink = [](const char* path) { return ::unlink(path); };
  calls.lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); };
  return calls;
}

SystemCalls& SystemCalls::Current() {
  // Built from System on the first call; a test can assign members, or the whole set, and put them
  // back afterward.
  static SystemCalls current = System();
  return current;
}

}  // namespace tamrix

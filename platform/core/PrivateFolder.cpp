#include "platform/core/PrivateFolder.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamrix {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Makes the folder `path` and those above it that are missing, each
// private; true when `path` is then a private folder.
bool MakePrivate(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);  // fails for those already there
  }
  ::mkdir(path.c_str(), 0700);
  return IsPrivateFolder(path);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  const passwd* account = ::getpwuid(::geteuid());
  return account && account->pw_dir ? account->pw_dir : "";
}

}  // namespace

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string PrivateStateFolder() {
  std::vector<std::string> candidates;
  // Only an absolute base folder counts; a relative one is ignored.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    candidates.push_back(WithoutTrailingSlashes(state) + "/tamrix");
  }
  if (const std::string home = WithoutTrailingSlashes(HomeFolder()); !home.empty()) {
    candidates.push_back((home == "/" ? "" : home) + "/.local/state/tamrix");
  }
  // Not the temporary folder itself, which every user shares, but a folder
  // in it that is this user's alone: one that someone else made first, or
  // that others may enter, is not taken.
  const char* temp = std::getenv("TMPDIR");
  const std::string base = WithoutTrailingSlashes(temp && temp[0] == '/' ? temp : "/tmp");
  candidates.push_back((base == "/" ? std::string() : base) + "/tamrix-" +
                       std::to_string(::geteuid()) + "-state");
  for (const std::string& folder : candidates) {
    if (IsPrivateFolder(folder) || MakePrivate(folder)) return folder;
  }
  return "";
}

}  // namespace tamrix

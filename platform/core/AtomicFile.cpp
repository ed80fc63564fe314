#include "platform/core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamrix {

namespace fs = std::filesystem;

namespace {

// The path that `path` designates once every symbolic link in its last
// component is followed, whether or not a file is there; "" for a loop of
// links.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return "";
    // Relative to the link's folder, taken as it is: a folder named there
    // may itself be a link, so ".." is left for the system to resolve.
    path =
        target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
  }
  return "";
}

// Whether the file at `path` may be replaced: there is none, or it is a
// regular file the user may write.
bool MayReplace(const std::string& path, mode_t* mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) return false;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (::access(path.c_str(), W_OK) != 0) return false;
  if (mode) *mode = info.st_mode & 07777;
  return true;
}

}  // namespace

AtomicFile::AtomicFile(const FolderItem& target) : targetPath_(target.AbsolutePath()) {
  filePath_ = FollowLinks(targetPath_);
  if (filePath_.empty() || !MayReplace(filePath_, nullptr)) return;

  // A short name of its own, so that a target whose name is as long as the
  // folder allows can still be saved.
  const fs::path folder = fs::path(filePath_).parent_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = ".tamrix-";
    for (int i = 0; i < 8; ++i) name += kDigits[random() % (sizeof kDigits - 1)];
    const std::string candidate = (folder / name).string();
    // Created here and only here; the mode is narrowed by the umask as for
    // any new file.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    ::close(fd);
    tempPath_ = candidate;
    auto stream = std::make_shared<std::fstream>(
        candidate, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    if (!stream->is_open() || !stream->good()) {
      Discard();
      return;
    }
    stream_ = std::move(stream);
    break;
  }
  if (stream_) {
    binary_ = std::make_unique<BinaryStream>(stream_);
    text_ = std::make_unique<TextOutputStream>(stream_);
  }
}

AtomicFile::~AtomicFile() {
  if (!done_) Discard();
}

BinaryStream& AtomicFile::Binary() {
  if (!binary_) throw StreamError("Unable to create " + targetPath_);
  return *binary_;
}

TextOutputStream& AtomicFile::Text() {
  if (!text_) throw StreamError("Unable to create " + targetPath_);
  return *text_;
}

bool AtomicFile::Commit() {
  if (done_ || !stream_) return false;
  stream_->flush();
  const bool written = stream_->good();
  stream_->close();
  mode_t mode = 0;
  bool replaceable = written && !stream_->fail() && MayReplace(filePath_, &mode);
  // Keep the permissions of a file being replaced.
  if (replaceable && mode != 0) replaceable = ::chmod(tempPath_.c_str(), mode) == 0;
  if (!replaceable || std::rename(tempPath_.c_str(), filePath_.c_str()) != 0) {
    Discard();
    return false;
  }
  done_ = true;
  return true;
}

void AtomicFile::Discard() {
  if (stream_ && stream_->is_open()) stream_->close();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  done_ = true;
}

}  // namespace tamrix

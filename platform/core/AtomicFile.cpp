#include "platform/core/AtomicFile.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <streambuf>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/SystemCalls.h"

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
// regular file the user may write, which `old` then describes.
bool MayReplace(const std::string& path, std::optional<struct stat>& old) {
  old.reset();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) return false;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (::access(path.c_str(), W_OK) != 0) return false;
  old = info;
  return true;
}

bool WriteAll(int fd, const char* bytes, size_t count) {
  SystemCalls& calls = SystemCalls::Current();
  while (count > 0) {
    const ssize_t written = calls.write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

// A new file in `folder`, made here and only here, open for reading and
// writing; its descriptor and path, or -1 when none could be made.
std::pair<int, std::string> CreateTemporary(const fs::path& folder) {
  // A short name of its own, so that a target whose name is as long as the
  // folder allows can still be saved.
  std::random_device seed;
  std::mt19937_64 random(seed());
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = ".tamrix-";
    for (int i = 0; i < 8; ++i) name += kDigits[random() % (sizeof kDigits - 1)];
    const std::string path = (folder / name).string();
    // The mode is narrowed by the umask as for any new file.
    const int fd = SystemCalls::Current().open(
        path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, path};
    if (errno != EEXIST) break;
  }
  return {-1, ""};
}

// Makes what `to` holds the same as what `from` holds, and flushes it to
// the disk.
bool CopyContents(int from, int to) {
  SystemCalls& calls = SystemCalls::Current();
  if (::lseek(to, 0, SEEK_SET) != 0) return false;
  std::vector<char> piece(size_t{1} << 16);
  off_t at = 0;
  while (true) {
    const ssize_t got = calls.pread(from, piece.data(), piece.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!WriteAll(to, piece.data(), static_cast<size_t>(got))) return false;
    at += got;
  }
  return calls.ftruncate(to, at) == 0 && calls.fsync(to) == 0;
}

// Flushes a folder's entries (a rename in it) to the disk.
void SyncFolder(const fs::path& folder) {
  SystemCalls& calls = SystemCalls::Current();
  const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  calls.fsync(fd);
  calls.close(fd);
}

}  // namespace

// Collects what is written and hands it to the temporary file's descriptor
// whenever it is full and when the stream is flushed.
class AtomicFile::Buffer : public std::streambuf {
 public:
  // `fd` is the file's own field: once the file is discarded it is -1, and
  // nothing more reaches any file.
  explicit Buffer(const int& fd) : fd_(fd), data_(size_t{1} << 16) { Reset(); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  void Reset() { setp(data_.data(), data_.data() + data_.size()); }
  bool Drain() {
    const bool written = WriteAll(fd_, pbase(), static_cast<size_t>(pptr() - pbase()));
    Reset();
    return written;
  }

  const int& fd_;
  std::vector<char> data_;
};

AtomicFile::AtomicFile(const FolderItem& target) : targetPath_(target.AbsolutePath()) {
  filePath_ = FollowLinks(targetPath_);
  std::optional<struct stat> old;
  if (filePath_.empty() || !MayReplace(filePath_, old)) return;
  auto [fd, path] = CreateTemporary(fs::path(filePath_).parent_path());
  if (fd < 0) return;
  fd_ = fd;
  tempPath_ = path;
  buffer_ = std::make_unique<Buffer>(fd_);
  stream_ = std::make_shared<std::iostream>(buffer_.get());
  binary_ = std::make_unique<BinaryStream>(stream_);
  text_ = std::make_unique<TextOutputStream>(stream_);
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
  std::optional<struct stat> old;
  bool committed = stream_->good() && fd_ >= 0 && MayReplace(filePath_, old);
  if (committed && old && old->st_nlink > 1) {
    committed = WriteInPlace(*old);
    Discard();
  } else if (committed) {
    committed = Replace(old ? &*old : nullptr);
  }
  if (!committed) Discard();
  done_ = true;
  return committed;
}

bool AtomicFile::Replace(const struct stat* old) {
  SystemCalls& calls = SystemCalls::Current();
  if (old) {
    // Owner and group first: giving a file away clears its set-id bits,
    // which the mode then puts back. Where the system refuses the owner,
    // the group may still be allowed; where it refuses both, the file is
    // the user's, as any file the user makes.
    if (calls.fchown(fd_, old->st_uid, old->st_gid) != 0) {
      calls.fchown(fd_, static_cast<uid_t>(-1), old->st_gid);
    }
    if (calls.fchmod(fd_, old->st_mode & 07777) != 0) return false;
  }
  if (calls.fsync(fd_) != 0) return false;
  if (calls.close(std::exchange(fd_, -1)) != 0) return false;
  if (calls.rename(tempPath_.c_str(), filePath_.c_str()) != 0) return false;
  tempPath_.clear();
  // The new file is whole in its place by now: a folder that cannot be
  // flushed leaves nothing to undo.
  SyncFolder(fs::path(filePath_).parent_path());
  return true;
}

bool AtomicFile::WriteInPlace(const struct stat& old) {
  SystemCalls& calls = SystemCalls::Current();
  // The file looked at, not a link or another file put in its place since.
  const int file = calls.open(filePath_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (file < 0) return false;
  struct stat info {};
  bool written = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == old.st_dev &&
                 info.st_ino == old.st_ino;
  auto [copy, copyPath] =
      written ? CreateTemporary(fs::path(filePath_).parent_path()) : std::pair{-1, std::string()};
  written = written && copy >= 0 && CopyContents(file, copy);
  bool keepCopy = false;
  if (written && !CopyContents(fd_, file)) {
    written = false;
    // Should the old contents not go back either, their copy stays.
    keepCopy = !CopyContents(copy, file);
  }
  // Everything written reached the disk with the fsync: a failing close
  // leaves nothing to undo.
  calls.close(file);
  if (copy >= 0) {
    calls.close(copy);
    if (!keepCopy) calls.unlink(copyPath.c_str());
  }
  return written;
}

void AtomicFile::Discard() {
  SystemCalls& calls = SystemCalls::Current();
  if (fd_ >= 0) calls.close(std::exchange(fd_, -1));
  if (!tempPath_.empty()) calls.unlink(tempPath_.c_str());
  tempPath_.clear();
  done_ = true;
}

}  // namespace tamrix

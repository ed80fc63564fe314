#include "platform/core/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <streambuf>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Hooks.h"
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

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kRandomDigits = 8;
constexpr char kRecoverySuffix[] = ".recovery";

// Whether `name` is that of a temporary file whose name starts with
// `prefix`: the prefix, "-" and kRandomDigits of kDigits.
bool IsTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 1 + kRandomDigits ||
      name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-') {
    return false;
  }
  return name.find_first_not_of(kDigits, prefix.size() + 1) == std::string::npos;
}

// Whether `copy` is a recovery copy that a reader may take, and so a save
// may remove: a regular file, not a link, of the user's or of the owner of
// the file it belongs to.
bool IsTrustedCopy(const std::string& copy, uid_t fileOwner) {
  struct stat info {};
  return ::lstat(copy.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_uid == ::geteuid() || info.st_uid == fileOwner);
}

// A new file in `folder` named `prefix`, "-" and random digits, made here
// and only here with the permission bits `mode` (narrowed by the umask),
// open for reading and writing; its descriptor and path, or -1 when none
// could be made.
std::pair<int, std::string> CreateTemporary(const fs::path& folder, const std::string& prefix,
                                            mode_t mode) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = prefix + "-";
    for (size_t i = 0; i < kRandomDigits; ++i) name += kDigits[random() % (sizeof kDigits - 1)];
    const std::string path = (folder / name).string();
    const int fd = SystemCalls::Current().open(
        path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return {fd, path};
    if (errno != EEXIST) break;
  }
  return {-1, ""};
}

// Copies the bytes of `from` from offset `begin` up to `end` to the same
// offsets of `to`.
bool CopyRange(int from, int to, off_t begin, off_t end) {
  SystemCalls& calls = SystemCalls::Current();
  if (::lseek(to, begin, SEEK_SET) != begin) return false;
  std::vector<char> piece(size_t{1} << 16);
  for (off_t at = begin; at < end;) {
    const size_t want =
        static_cast<size_t>(std::min<off_t>(end - at, static_cast<off_t>(piece.size())));
    const ssize_t got = calls.pread(from, piece.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // the file has become shorter
    if (!WriteAll(to, piece.data(), static_cast<size_t>(got))) return false;
    at += got;
  }
  return true;
}

off_t SizeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_size : -1;
}

// Makes what `to` holds the same as what `from` holds (not yet flushed).
bool CopyContents(int from, int to) {
  const off_t size = SizeOf(from);
  return size >= 0 && CopyRange(from, to, 0, size) &&
         SystemCalls::Current().ftruncate(to, size) == 0;
}

// How many of the first bytes of a file written in place are written last.
constexpr off_t kHeadBytes = 4096;

// Makes what `to` holds the same as what `from` holds, and flushes it to
// the disk. `to` is emptied first, and its first bytes are written only
// once the rest is on the disk: until then the file starts with zeros, so
// that no reader takes it for a whole file, whenever the writing stops.
bool WriteOver(int from, int to) {
  SystemCalls& calls = SystemCalls::Current();
  const off_t size = SizeOf(from);
  const off_t head = std::min(size, kHeadBytes);
  return size >= 0 && calls.ftruncate(to, 0) == 0 && CopyRange(from, to, head, size) &&
         calls.ftruncate(to, size) == 0 && calls.fsync(to) == 0 && CopyRange(from, to, 0, head) &&
         calls.fsync(to) == 0;
}

// Flushes a folder's entries (a rename in it) to the disk; false when that
// fails.
bool SyncFolder(const fs::path& folder) {
  SystemCalls& calls = SystemCalls::Current();
  const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool synced = calls.fsync(fd) == 0;
  calls.close(fd);
  return synced;
}

// Gives the file `fd` the owner, group and permission bits `old` has, as
// far as the system lets the user. Owner and group first: giving a file
// away clears its set-id bits, which the mode then puts back. Where the
// system refuses the owner, the group may still be allowed; where it
// refuses both, the file is the user's, as any file the user makes. False
// when the permission bits cannot be set.
bool TakeOwnerAndMode(int fd, const struct stat& old, mode_t bits) {
  SystemCalls& calls = SystemCalls::Current();
  if (calls.fchown(fd, old.st_uid, old.st_gid) != 0) {
    calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return calls.fchmod(fd, old.st_mode & bits) == 0;
}

bool Earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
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
  const fs::path file(filePath_);
  folder_ = file.parent_path().string();
  prefix_ = FilePrefix(file.filename().string());
  recoveryPath_ = (fs::path(folder_) / (prefix_ + kRecoverySuffix)).string();
  // Nobody may read the new contents who may not read the old: while it is
  // written the file is the user's alone. A new file has no one to keep
  // out, and gets the umask's bits at once.
  auto [fd, path] = CreateTemporary(folder_, prefix_, old ? (old->st_mode & 0600) : 0666);
  if (fd < 0) return;
  struct stat made {};
  ::fstat(fd, &made);
  started_ = made.st_mtim;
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

std::string AtomicFile::FilePrefix(const std::string& name) {
  // 64-bit FNV-1a: the same digits for the same name on every system.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::string prefix = ".tamrix-";
  for (int shift = 60; shift >= 0; shift -= 4) prefix += kDigits[(hash >> shift) & 0xF];
  return prefix;
}

std::string AtomicFile::RecoveryPath(const std::string& path) {
  const std::string followed = FollowLinks(path);
  if (followed.empty()) return "";
  const fs::path file(followed);
  return (file.parent_path() / (FilePrefix(file.filename().string()) + kRecoverySuffix)).string();
}

std::string AtomicFile::TrustedRecoveryCopy(const std::string& path) {
  const std::string copy = RecoveryPath(path);
  struct stat file {};
  if (copy.empty() || ::stat(path.c_str(), &file) != 0 || !IsTrustedCopy(copy, file.st_uid)) {
    return "";
  }
  return copy;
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
  } else if (committed) {
    committed = Replace(old ? &*old : nullptr);
  }
  if (committed) RemoveLeftovers(old ? old->st_uid : ::geteuid());
  Discard();
  return committed;
}

bool AtomicFile::Replace(const struct stat* old) {
  SystemCalls& calls = SystemCalls::Current();
  if (old && !TakeOwnerAndMode(fd_, *old, 07777)) return false;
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
  const bool same = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
                    info.st_dev == old.st_dev && info.st_ino == old.st_ino;
  if (!same || !(KeepRecoveryCopy(old) || MakeRecoveryCopy(file, old))) {
    calls.close(file);
    return false;
  }
  // Everything written reached the disk with the fsync: a failing close
  // leaves nothing to undo.
  if (WriteOver(fd_, file)) {
    calls.close(file);
    return true;
  }
  // The old contents go back from the recovery copy, which stays should
  // that fail too: the reader then finds it.
  const int copy = calls.open(recoveryPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  const bool restored = copy >= 0 && WriteOver(copy, file);
  if (copy >= 0) calls.close(copy);
  calls.close(file);
  if (restored) calls.unlink(recoveryPath_.c_str());
  return false;
}

// A recovery copy that an interrupted save left, and that the reader
// would take, stays as long as the file is not whole: it is then the last
// whole version there is.
bool AtomicFile::KeepRecoveryCopy(const struct stat& old) const {
  return isWhole_ && IsTrustedCopy(recoveryPath_, old.st_uid) && !isWhole_(filePath_);
}

bool AtomicFile::MakeRecoveryCopy(int file, const struct stat& old) {
  SystemCalls& calls = SystemCalls::Current();
  auto [copy, copyPath] = CreateTemporary(folder_, prefix_, old.st_mode & 0600);
  if (copy < 0) return false;
  // Written whole and flushed under a temporary name, then named: a
  // recovery copy that exists is complete.
  bool made =
      CopyContents(file, copy) && TakeOwnerAndMode(copy, old, 0777) && calls.fsync(copy) == 0;
  made = calls.close(copy) == 0 && made;
  made = made && calls.rename(copyPath.c_str(), recoveryPath_.c_str()) == 0;
  if (!made) {
    calls.unlink(copyPath.c_str());
    return false;
  }
  // Nothing is written to the file before the copy's name is on the disk.
  if (!SyncFolder(folder_)) {
    calls.unlink(recoveryPath_.c_str());
    return false;
  }
  return true;
}

// What interrupted saves of this target left: its recovery copy, now that
// the target is whole, and temporary files of its naming that are the
// user's and older than this save (this save's own file, and that of a
// save running at the same time, are newer). `fileOwner` owns the target.
void AtomicFile::RemoveLeftovers(uid_t fileOwner) {
  SystemCalls& calls = SystemCalls::Current();
  const fs::path folder(folder_);
  std::vector<std::string> stale;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      BackgroundTasks();
      const std::string name = entry->d_name;
      if (!IsTemporaryName(name, prefix_)) continue;
      struct stat info {};
      if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && Earlier(info.st_mtim, started_)) {
        stale.push_back(name);
      }
    }
    ::closedir(dir);
  }
  for (const std::string& name : stale) calls.unlink((folder / name).c_str());
  if (IsTrustedCopy(recoveryPath_, fileOwner)) calls.unlink(recoveryPath_.c_str());
}

void AtomicFile::Discard() {
  SystemCalls& calls = SystemCalls::Current();
  if (fd_ >= 0) calls.close(std::exchange(fd_, -1));
  if (!tempPath_.empty()) calls.unlink(tempPath_.c_str());
  tempPath_.clear();
  done_ = true;
}

}  // namespace tamrix

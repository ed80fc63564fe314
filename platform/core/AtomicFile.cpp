#include "platform/core/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <random>
#include <streambuf>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FileStreams.h"
#include "platform/core/Hooks.h"
#include "platform/core/PrivateFolder.h"
#include "platform/core/SystemCalls.h"

namespace tamrix {

namespace fs = std::filesystem;

namespace {

// Whether the system would follow the link at `link` (described by `info`)
// where it protects links: anywhere but in a sticky folder that anyone may
// write to, and there only a link of the user's or of the folder's owner.
bool MayFollow(const std::string& link, const struct stat& info) {
  if (info.st_uid == ::geteuid()) return true;
  const std::string parent = fs::path(link).parent_path().string();
  struct stat folder {};
  if (::stat(parent.empty() ? "." : parent.c_str(), &folder) != 0) return false;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  return (folder.st_mode & kShared) != kShared || folder.st_uid == info.st_uid;
}

// The path that `path` designates once every symbolic link in its last
// component is followed, whether or not a file is there. "" for a loop of
// links (`refusal` kLinkLoop) and, with `protect`, for a link the system
// would not follow where it protects links (kForeignLink; see MayFollow).
std::string FollowLinks(std::string path, bool protect, std::string& refusal) {
  SystemCalls& calls = SystemCalls::Current();
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (calls.lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (protect && !MayFollow(path, info)) {
      refusal = kForeignLink;
      return "";
    }
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return "";
    // Relative to the link's folder, taken as it is: a folder named there
    // may itself be a link, so ".." is left for the system to resolve.
    path =
        target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
  }
  refusal = kLinkLoop;
  return "";
}

// Whether the file at `path` may be replaced: there is none, or it is a
// regular file (not a link) the user may write, which `old` then
// describes. `refusal` says why not, where that is known.
bool MayReplace(const std::string& path, std::optional<struct stat>& old, std::string& refusal) {
  old.reset();
  struct stat info {};
  if (SystemCalls::Current().lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (S_ISLNK(info.st_mode)) return false;  // made a link since it was looked at
  if (!S_ISREG(info.st_mode)) {
    refusal = kNotARegularFile;
    return false;
  }
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
    refusal = kMayNotWrite;
    return false;
  }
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
// The start of the temporary files' names.
constexpr char kTemporaryStart[] = ".tamrix-";
constexpr char kRecoverySuffix[] = ".recovery";
constexpr char kRecordSuffix[] = ".save";
constexpr char kPartSuffix[] = ".part";

// Letters and digits that nobody can foresee: 20 of them hold more than 100
// bits.
std::string RandomLetters() {
  std::random_device source;
  std::string letters;
  for (int i = 0; i < 20; ++i) letters += kDigits[source() % (sizeof kDigits - 1)];
  return letters;
}

// The start of the names of the recovery copies of the file `file`
// describes, in the private state folder: its device and inode.
std::string CopyPrefix(const struct stat& file) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%llx-%llx-", static_cast<unsigned long long>(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  return prefix;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names in `folder` that start with `start` and end with `end`.
std::vector<std::string> NamesIn(const std::string& folder, const std::string& start,
                                 const std::string& end) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > start.size() + end.size() && name.compare(0, start.size(), start) == 0 &&
          EndsWith(name, end)) {
        names.push_back(name);
      }
    }
    ::closedir(dir);
  }
  return names;
}

// Whether the file at `path` is a regular file (not a link) of one of the
// users `owners` names.
bool IsRegularFileOf(const std::string& path, std::initializer_list<uid_t> owners,
                     struct stat* info = nullptr) {
  struct stat found {};
  if (SystemCalls::Current().lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) {
    return false;
  }
  if (info) *info = found;
  return std::find(owners.begin(), owners.end(), found.st_uid) != owners.end();
}

// A new file in `folder` named kTemporaryStart and random letters, made here
// and only here with the permission bits `mode` (narrowed by the umask),
// open for reading and writing; its descriptor and path, or -1 when none
// could be made. Each path is first added to the save's record `record`
// (unless that is -1), each ended by a zero byte, so that a save stopped
// at any moment leaves no file that its record does not name.
std::pair<int, std::string> CreateTemporary(const std::string& folder, mode_t mode, int record) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string path = (fs::path(folder) / (kTemporaryStart + RandomLetters())).string();
    if (record >= 0) WriteAll(record, path.c_str(), path.size() + 1);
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
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  SystemCalls& calls = SystemCalls::Current();
  if (calls.fchown(fd, old.st_uid, old.st_gid) != 0) {
    calls.fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return calls.fchmod(fd, old.st_mode & 07777) == 0;
}

bool Newer(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// When the file at `path` came to be, where the system says; nothing where
// it does not.
std::optional<struct timespec> BirthOf(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_BTIME) == 0) {
    return std::nullopt;
  }
  return timespec{info.stx_btime.tv_sec, static_cast<long>(info.stx_btime.tv_nsec)};
}

// The recovery copies of the file at `path`, which `file` describes: see
// AtomicFile::RecoveryCopies. `stateFolder` is the user's private state
// folder ("" for none).
std::vector<std::string> CopiesOf(const std::string& path, const struct stat& file,
                                  const std::string& stateFolder) {
  std::vector<std::pair<struct timespec, std::string>> found;
  const uid_t user = ::geteuid();
  struct stat info {};
  if (!stateFolder.empty()) {
    for (const std::string& name : NamesIn(stateFolder, CopyPrefix(file), kRecoverySuffix)) {
      const std::string copy = (fs::path(stateFolder) / name).string();
      if (IsRegularFileOf(copy, {user}, &info)) found.emplace_back(info.st_mtim, copy);
    }
  }
  const std::string earlier = AtomicFile::EarlierRecoveryPath(path);
  if (!earlier.empty() && IsRegularFileOf(earlier, {user, file.st_uid}, &info)) {
    found.emplace_back(info.st_mtim, earlier);
  }
  // A copy made before the file came to be belongs to a file that had its
  // inode before it.
  if (const std::optional<struct timespec> born = BirthOf(path)) {
    std::erase_if(found, [&](const auto& copy) { return Newer(*born, copy.first); });
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return Newer(a.first, b.first); });
  std::vector<std::string> copies;
  for (auto& copy : found) copies.push_back(std::move(copy.second));
  return copies;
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
  filePath_ = FollowLinks(targetPath_, true, refusal_);
  std::optional<struct stat> old;
  if (filePath_.empty() || !MayReplace(filePath_, old, refusal_)) return;
  folder_ = fs::path(filePath_).parent_path().string();
  // Without a record the save still runs; only what it would leave, were
  // it stopped, would then stay.
  OpenRecord();
  // Nobody may read the new contents who may not read the old: while it is
  // written the file is the user's alone. A new file has no one to keep
  // out, and gets the umask's bits at once.
  auto [fd, path] = CreateTemporary(folder_, old ? (old->st_mode & 0600) : 0666, record_);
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

bool AtomicFile::OpenRecord() {
  stateFolder_ = PrivateStateFolder();
  if (stateFolder_.empty()) return false;
  const std::string path = (fs::path(stateFolder_) / (RandomLetters() + kRecordSuffix)).string();
  record_ = SystemCalls::Current().open(path.c_str(),
                                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (record_ < 0) return false;
  recordPath_ = path;
  // Held until the record goes: a record nobody holds is that of a save
  // that ended without finishing.
  ::flock(record_, LOCK_EX);
  return true;
}

std::string AtomicFile::EarlierPrefix(const std::string& name) {
  // 64-bit FNV-1a: the same digits for the same name on every system.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::string prefix = kTemporaryStart;
  for (int shift = 60; shift >= 0; shift -= 4) prefix += kDigits[(hash >> shift) & 0xF];
  return prefix;
}

std::string AtomicFile::EarlierRecoveryPath(const std::string& path) {
  std::string refusal;
  const std::string followed = FollowLinks(path, false, refusal);
  if (followed.empty()) return "";
  const fs::path file(followed);
  return (file.parent_path() / (EarlierPrefix(file.filename().string()) + kRecoverySuffix))
      .string();
}

std::vector<std::string> AtomicFile::RecoveryCopies(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return {};
  return CopiesOf(path, file, PrivateStateFolder());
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
  bool committed = stream_->good() && fd_ >= 0 && MayReplace(filePath_, old, refusal_);
  if (committed && old && old->st_nlink > 1) {
    committed = WriteInPlace(*old);
  } else if (committed) {
    committed = Replace(old ? &*old : nullptr);
  }
  if (committed) RemoveLeftovers(old ? &*old : nullptr);
  Discard();
  return committed;
}

bool AtomicFile::Replace(const struct stat* old) {
  SystemCalls& calls = SystemCalls::Current();
  if (old && !TakeOwnerAndMode(fd_, *old)) return false;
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
  if (stateFolder_.empty()) {
    refusal_ = kNoPrivateFolder;
    return false;
  }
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
  const int copy = calls.open(copyPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  const bool restored = copy >= 0 && WriteOver(copy, file);
  if (copy >= 0) calls.close(copy);
  calls.close(file);
  if (restored) calls.unlink(copyPath_.c_str());
  return false;
}

// A recovery copy that an interrupted save left stays as long as the file
// is not whole: it is then the last whole version there is.
bool AtomicFile::KeepRecoveryCopy(const struct stat& old) {
  if (!isWhole_) return false;
  const std::vector<std::string> copies = CopiesOf(filePath_, old, stateFolder_);
  if (copies.empty() || isWhole_(filePath_)) return false;
  copyPath_ = copies.front();
  return true;
}

bool AtomicFile::MakeRecoveryCopy(int file, const struct stat& old) {
  SystemCalls& calls = SystemCalls::Current();
  // Written whole and flushed under a name of this save's, then named: a
  // recovery copy that exists is complete.
  const std::string part =
      recordPath_.empty()
          ? (fs::path(stateFolder_) / (RandomLetters() + kPartSuffix)).string()
          : recordPath_.substr(0, recordPath_.size() - (sizeof kRecordSuffix - 1)) + kPartSuffix;
  const int copy =
      calls.open(part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (copy < 0) return false;
  bool made = CopyContents(file, copy) && calls.fsync(copy) == 0;
  made = calls.close(copy) == 0 && made;
  copyPath_ =
      (fs::path(stateFolder_) / (CopyPrefix(old) + RandomLetters() + kRecoverySuffix)).string();
  made = made && calls.rename(part.c_str(), copyPath_.c_str()) == 0;
  if (!made) {
    calls.unlink(part.c_str());
    return false;
  }
  // Nothing is written to the file before the copy's name is on the disk.
  if (!SyncFolder(stateFolder_)) {
    calls.unlink(copyPath_.c_str());
    return false;
  }
  return true;
}

// What saves of the file left, now that it is whole: its recovery copies
// (those of the user's, and the one an earlier version of the program left
// beside it), and whatever saves that ended without finishing left (see
// RemoveDeadSaves). `old` describes the file as it was before this save
// (nothing for a new file).
void AtomicFile::RemoveLeftovers(const struct stat* old) {
  SystemCalls& calls = SystemCalls::Current();
  if (old && !stateFolder_.empty()) {
    for (const std::string& name : NamesIn(stateFolder_, CopyPrefix(*old), kRecoverySuffix)) {
      calls.unlink((fs::path(stateFolder_) / name).c_str());
    }
  }
  const std::string earlier = EarlierRecoveryPath(filePath_);
  if (!earlier.empty() &&
      IsRegularFileOf(earlier, {::geteuid(), old ? old->st_uid : ::geteuid()})) {
    calls.unlink(earlier.c_str());
  }
  RemoveDeadSaves();
}

// The records in the state folder that no save holds are those of saves
// that ended without finishing: the temporary files each names (those that
// are still the user's regular files), its unfinished recovery copy and
// the record go.
void AtomicFile::RemoveDeadSaves() {
  SystemCalls& calls = SystemCalls::Current();
  if (stateFolder_.empty()) return;
  const std::string own = fs::path(recordPath_).filename().string();
  for (const std::string& name : NamesIn(stateFolder_, "", kRecordSuffix)) {
    BackgroundTasks();
    if (name == own) continue;
    const std::string record = (fs::path(stateFolder_) / name).string();
    const int fd = calls.open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::string paths(static_cast<size_t>(std::max<off_t>(SizeOf(fd), 0)), '\0');
      if (calls.pread(fd, paths.data(), paths.size(), 0) == static_cast<ssize_t>(paths.size())) {
        for (size_t at = 0, end; (end = paths.find('\0', at)) != std::string::npos; at = end + 1) {
          const std::string path = paths.substr(at, end - at);
          if (fs::path(path).filename().string().rfind(kTemporaryStart, 0) == 0 &&
              IsRegularFileOf(path, {::geteuid()})) {
            calls.unlink(path.c_str());
          }
        }
      }
      calls.unlink(
          (record.substr(0, record.size() - (sizeof kRecordSuffix - 1)) + kPartSuffix).c_str());
      calls.unlink(record.c_str());
    }
    calls.close(fd);
  }
}

void AtomicFile::Discard() {
  SystemCalls& calls = SystemCalls::Current();
  if (fd_ >= 0) calls.close(std::exchange(fd_, -1));
  if (!tempPath_.empty()) calls.unlink(tempPath_.c_str());
  tempPath_.clear();
  // The record goes before its lock: nobody takes it for a dead save's.
  if (!recordPath_.empty()) calls.unlink(recordPath_.c_str());
  recordPath_.clear();
  if (record_ >= 0) calls.close(std::exchange(record_, -1));
  done_ = true;
}

}  // namespace tamrix

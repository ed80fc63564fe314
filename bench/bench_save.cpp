// Saves of a document-sized file (about 260 KB) through AtomicWrite, into a
// folder that holds nothing else and into one where another user has put
// 100,000 names beside it of the kind a save makes (".tamrix-" names), for a
// file with one name (replaced) and for a file with two (written in place).
// Each beside its reference: the same bytes written by hand to a new file,
// flushed and renamed over the old one; for two names, the old contents
// copied aside and flushed, then the file written over and flushed.
//
// The folder is in /dev/shm where the system has one (set TAMRIX_BENCH_DIR
// to choose another): flushes to memory cost little, so what a save does
// besides writing shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FolderItem.h"

namespace {

using namespace tamrix;
namespace fs = std::filesystem;

const std::string& Bytes() {
  static const std::string bytes = [] {
    std::string text;
    for (int i = 0; text.size() < 260000; ++i) text += "row " + std::to_string(i) + ", ";
    return text;
  }();
  return bytes;
}

fs::path BaseFolder() {
  if (const char* chosen = std::getenv("TAMRIX_BENCH_DIR")) return chosen;
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// A folder with the document "doc.eqns" (and, with `linked`, a second name
// for it) and `planted` names of another user's beside it: half of them
// named as the temporary files of a save of "doc.eqns" were named before
// (".tamrix-", 16 hexadecimal digits of the name, "-", 8 letters or digits),
// half as ".tamrix-" and 20 letters or digits. They are dated a day ahead,
// so that no save takes them for its own leftovers, and given to the user
// "nobody" where the bench may.
class Folder {
 public:
  Folder(int64_t planted, bool linked)
      : dir_(BaseFolder() / ("tamrix_bench_save_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "doc.eqns", std::ios::binary) << Bytes();
    if (linked) fs::create_hard_link(dir_ / "doc.eqns", dir_ / "other.eqns");
    const std::string hashed = ".tamrix-" + NameDigits("doc.eqns") + "-";
    const auto ahead = fs::file_time_type::clock::now() + std::chrono::hours(24);
    for (int64_t i = 0; i < planted; ++i) {
      std::string digits = std::to_string(10000000 + i);
      const fs::path path =
          dir_ / (i % 2 == 0 ? hashed + digits.substr(0, 8) : ".tamrix-p" + digits + "0000000000");
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) continue;
      if (::geteuid() == 0 && ::fchown(fd, 65534, 65534) != 0) {
        // left the user's: dated ahead, it is not taken for a leftover either
      }
      ::close(fd);
      fs::last_write_time(path, ahead);
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Doc() const { return dir_ / "doc.eqns"; }
  fs::path Dir() const { return dir_; }

 private:
  // The 64-bit FNV-1a hash of `name`, in hexadecimal.
  static std::string NameDigits(const std::string& name) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : name) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    std::string digits;
    for (int shift = 60; shift >= 0; shift -= 4)
      digits += "0123456789abcdef"[(hash >> shift) & 0xF];
    return digits;
  }

  fs::path dir_;
};

void BM_AtomicWrite(benchmark::State& state) {
  const Folder folder(state.range(0), state.range(1) != 0);
  const FolderItem target(folder.Doc().string());
  for (auto _ : state) {
    const bool saved = AtomicWrite(target, [](AtomicFile& file) { file.Binary().Write(Bytes()); });
    if (!saved) state.SkipWithError("the save failed");
  }
  state.counters["planted"] = static_cast<double>(state.range(0));
  state.counters["bytes"] = static_cast<double>(Bytes().size());
}

bool WriteAll(int fd, const std::string& bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool SyncFolder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return synced;
}

// The same bytes saved by hand: a new file beside the old one, flushed and
// renamed over it; for a file with two names, the old contents copied to a
// file beside it and flushed, the file emptied, written and flushed, the
// copy removed.
void BM_Reference(benchmark::State& state) {
  const Folder folder(state.range(0), state.range(1) != 0);
  const bool linked = state.range(1) != 0;
  const fs::path doc = folder.Doc();
  const fs::path temp = folder.Dir() / ".reference-temp";
  for (auto _ : state) {
    bool saved = false;
    if (!linked) {
      const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      saved = fd >= 0 && WriteAll(fd, Bytes()) && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
      saved = saved && ::rename(temp.c_str(), doc.c_str()) == 0 && SyncFolder(folder.Dir());
    } else {
      std::string old(static_cast<size_t>(fs::file_size(doc)), '\0');
      const int from = ::open(doc.c_str(), O_RDONLY);
      saved =
          from >= 0 && ::pread(from, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size());
      if (from >= 0) ::close(from);
      const int copy = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      saved = saved && copy >= 0 && WriteAll(copy, old) && ::fsync(copy) == 0;
      if (copy >= 0) ::close(copy);
      saved = saved && SyncFolder(folder.Dir());
      const int fd = ::open(doc.c_str(), O_RDWR | O_NOFOLLOW);
      saved =
          saved && fd >= 0 && ::ftruncate(fd, 0) == 0 && WriteAll(fd, Bytes()) && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
      saved = saved && ::unlink(temp.c_str()) == 0;
    }
    if (!saved) state.SkipWithError("the reference save failed");
  }
  state.counters["planted"] = static_cast<double>(state.range(0));
  state.counters["bytes"] = static_cast<double>(Bytes().size());
}

// {planted names, two names}
#define TAMRIX_SAVE_ARGS          \
  ArgNames({"planted", "linked"}) \
      ->Args({0, 0})              \
      ->Args({100000, 0})         \
      ->Args({0, 1})              \
      ->Args({100000, 1})         \
      ->Unit(benchmark::kMicrosecond)

BENCHMARK(BM_AtomicWrite)->TAMRIX_SAVE_ARGS;
BENCHMARK(BM_Reference)->TAMRIX_SAVE_ARGS;

}  // namespace

BENCHMARK_MAIN();

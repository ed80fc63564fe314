#include "platform/core/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace tamrix {

namespace fs = std::filesystem;

AtomicFile::AtomicFile(const FolderItem& target) : targetPath_(target.AbsolutePath()) {
  if (target.IsDirectory()) return;
  const fs::path targetPath(targetPath_);
  std::random_device seed;
  for (int attempt = 0; attempt < 16 && !stream_; ++attempt) {
    const fs::path candidate =
        targetPath.parent_path() /
        ("." + targetPath.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
         std::to_string(seed() % 1000000));
    std::error_code ec;
    if (fs::exists(candidate, ec)) continue;
    auto stream = std::make_shared<std::fstream>(
        candidate, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    if (stream->is_open() && stream->good()) {
      tempPath_ = candidate.string();
      stream_ = std::move(stream);
    }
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
  if (!written || stream_->fail()) {
    Discard();
    return false;
  }
  // Keep the permissions of a file being replaced.
  std::error_code ec;
  if (fs::exists(targetPath_, ec)) {
    fs::permissions(tempPath_, fs::status(targetPath_, ec).permissions(), ec);
  }
  if (std::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    Discard();
    return false;
  }
  done_ = true;
  return true;
}

void AtomicFile::Discard() {
  if (stream_ && stream_->is_open()) stream_->close();
  if (!tempPath_.empty()) {
    std::error_code ec;
    fs::remove(tempPath_, ec);
  }
  done_ = true;
}

}  // namespace tamrix

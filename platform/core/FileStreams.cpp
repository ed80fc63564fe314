#include "platform/core/FileStreams.h"

#include <fstream>

namespace tamrix {

namespace {

std::shared_ptr<std::fstream> OpenStream(const FolderItem& file, std::ios::openmode mode) {
  auto stream = std::make_shared<std::fstream>(file.AbsolutePath(), mode | std::ios::binary);
  if (!stream->is_open() || !stream->good()) return nullptr;
  return stream;
}

}  // namespace

std::shared_ptr<BinaryStream> OpenBinaryFile(const FolderItem& file, bool readWrite) {
  if (!file.Exists() || file.IsDirectory()) return nullptr;
  auto mode = readWrite ? (std::ios::in | std::ios::out) : std::ios::in;
  auto stream = OpenStream(file, mode);
  return stream ? std::make_shared<BinaryStream>(stream) : nullptr;
}

std::shared_ptr<BinaryStream> CreateBinaryFile(const FolderItem& file) {
  if (file.IsDirectory()) return nullptr;
  auto stream = OpenStream(file, std::ios::in | std::ios::out | std::ios::trunc);
  return stream ? std::make_shared<BinaryStream>(stream) : nullptr;
}

std::shared_ptr<TextOutputStream> CreateTextFile(const FolderItem& file) {
  if (file.IsDirectory()) return nullptr;
  auto stream = OpenStream(file, std::ios::out | std::ios::trunc);
  return stream ? std::make_shared<TextOutputStream>(stream) : nullptr;
}

std::shared_ptr<TextInputStream> OpenTextFile(const FolderItem& file) {
  if (!file.Exists() || file.IsDirectory()) return nullptr;
  auto stream = OpenStream(file, std::ios::in);
  return stream ? std::make_shared<TextInputStream>(stream) : nullptr;
}

}  // namespace tamrix

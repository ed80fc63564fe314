#include "platform/core/FolderItem.h"

#include <filesystem>
#include <fstream>

namespace tamrix {

namespace fs = std::filesystem;

FolderItem::FolderItem(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) absolute = fs::path(path);
  path_ = absolute.lexically_normal().string();
  // "/a/b/" names the same place as "/a/b".
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
}

std::string FolderItem::Name() const { return fs::path(path_).filename().string(); }

bool FolderItem::Exists() const {
  std::error_code ec;
  return fs::exists(fs::path(path_), ec);
}

bool FolderItem::IsDirectory() const {
  std::error_code ec;
  return fs::is_directory(fs::path(path_), ec);
}

bool FolderItem::IsReadableFile() const {
  if (!Exists() || IsDirectory()) return false;
  std::ifstream probe(path_, std::ios::binary);
  return probe.good();
}

std::shared_ptr<FolderItem> FolderItem::Parent() const {
  return std::make_shared<FolderItem>(fs::path(path_).parent_path().string());
}

std::shared_ptr<FolderItem> FolderItem::Child(const std::string& name) const {
  return std::make_shared<FolderItem>((fs::path(path_) / name).string());
}

}  // namespace tamrix

/*
 * Stores a path made absolute and lexically normalized at construction; Name reads the last
 * component of that stored path.
 */
#include "platform/core/FolderItem.h"

#include <filesystem>

namespace tamrix {

namespace fs = std::filesystem;

FolderItem::FolderItem(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  // If absolute fails, the path is kept as given, possibly still relative.
  if (ec) absolute = fs::path(path);
  path_ = absolute.lexically_normal().string();
  // "/a/b/" names the same place as "/a/b".
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
}

std::string FolderItem::Name() const { return fs::path(path_).filename().string(); }

}  // namespace tamrix

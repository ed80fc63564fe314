#pragma once

#include <memory>
#include <string>

namespace tamrix {

// A place in the file system, held by its absolute path. The file need not
// exist.
class FolderItem {
 public:
  // A relative path is taken from the current directory.
  explicit FolderItem(const std::string& path);

  const std::string& AbsolutePath() const { return path_; }
  // The last component of the path.
  std::string Name() const;

 private:
  std::string path_;
};

}  // namespace tamrix

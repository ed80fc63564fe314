#include "platform/core/AtomicWrite.h"

#include <exception>

namespace tamrix {

bool AtomicWrite(const FolderItem& target, const std::function<void(AtomicFile& file)>& write) {
  AtomicFile file(target);
  if (!file.IsOpen()) return false;
  try {
    write(file);
    return file.Commit();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tamrix

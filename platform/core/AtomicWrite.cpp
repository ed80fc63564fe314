/*
 * Runs the caller's writer on an AtomicFile and commits it, so that a std::exception from the
 * writer gives false, and builds the message for a file that could not be written.
 */
#include "platform/core/AtomicWrite.h"

#include <exception>

namespace tamrix {

bool AtomicWrite(const FolderItem& target, const std::function<void(AtomicFile& file)>& write,
                 std::string* refusal) {
  AtomicFile file(target);
  bool saved = false;
  if (file.IsOpen()) {
    try {
      write(file);
      saved = file.Commit();
    } catch (const std::exception&) {
    }
  }
  // On success the string is cleared, so a reused one never keeps an earlier reason.
  if (refusal) *refusal = saved ? "" : file.Refusal();
  return saved;
}

std::string UnableToWriteMessage(const std::string& start, const std::string& path,
                                 const std::string& refusal) {
  return start + path + (refusal.empty() ? "" : ": it " + refusal);
}

}  // namespace tamrix

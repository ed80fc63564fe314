/*
 * Wraps the core stream functions so that each returns nullptr instead of throwing. NilOnFailure
 * does the shared work: a null item, or any exception from its make call, becomes nullptr. The two
 * open functions also check Exists first.
 */
#include "shell/FileCompatibility.h"

#include "platform/core/FileStreams.h"

namespace tamrix::FileCompatibility {

namespace {

template <typename Make>
auto NilOnFailure(const std::shared_ptr<FolderItem>& file, Make make) -> decltype(make(*file)) {
  if (!file) return nullptr;
  try {
    return make(*file);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::shared_ptr<BinaryStream> CreateBinaryFile0(const std::shared_ptr<FolderItem>& file,
                                                const std::string&) {
  // The file-type argument is unnamed and unused.
  return NilOnFailure(file, [](const FolderItem& item) { return CreateBinaryFile(item); });
}

std::shared_ptr<BinaryStream> OpenAsBinaryFile0(const std::shared_ptr<FolderItem>& file,
                                                bool readWrite) {
  return NilOnFailure(file, [readWrite](const FolderItem& item) -> std::shared_ptr<BinaryStream> {
    // A missing file gives nullptr without calling the open.
    if (!item.Exists()) return nullptr;
    return OpenBinaryFile(item, readWrite);
  });
}

std::shared_ptr<TextOutputStream> CreateTextFile0(const std::shared_ptr<FolderItem>& file) {
  return NilOnFailure(file, [](const FolderItem& item) { return CreateTextFile(item); });
}

std::shared_ptr<TextInputStream> OpenAsTextFile0(const std::shared_ptr<FolderItem>& file) {
  return NilOnFailure(file, [](const FolderItem& item) -> std::shared_ptr<TextInputStream> {
    if (!item.Exists()) return nullptr;
    return OpenTextFile(item);
  });
}

}  // namespace tamrix::FileCompatibility

#pragma once

#include <memory>
#include <string>

#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"
#include "platform/core/TextInputStream.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix::FileCompatibility {

// Streams on a file item. Each gives nullptr, and raises nothing, for a nil
// item, a missing file (the two opens), a directory, or any other failure.

// A new, empty file for writing, replacing one of that name. `fileType` is
// not used.
std::shared_ptr<BinaryStream> CreateBinaryFile0(const std::shared_ptr<FolderItem>& file,
                                                const std::string& fileType);
// An existing file; read-only unless `readWrite`.
std::shared_ptr<BinaryStream> OpenAsBinaryFile0(const std::shared_ptr<FolderItem>& file,
                                                bool readWrite);
std::shared_ptr<TextOutputStream> CreateTextFile0(const std::shared_ptr<FolderItem>& file);
std::shared_ptr<TextInputStream> OpenAsTextFile0(const std::shared_ptr<FolderItem>& file);

}  // namespace tamrix::FileCompatibility

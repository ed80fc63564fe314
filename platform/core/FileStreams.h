#pragma once

#include <memory>

#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"
#include "platform/core/TextInputStream.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix {

// Streams on files. Each gives nullptr when the file cannot be opened or
// created for any reason (missing, a directory, no permission).

// An existing file; read-only unless `readWrite`.
std::shared_ptr<BinaryStream> OpenBinaryFile(const FolderItem& file, bool readWrite);
// A new, empty file in place of any file of that name, open for writing.
std::shared_ptr<BinaryStream> CreateBinaryFile(const FolderItem& file);
std::shared_ptr<TextOutputStream> CreateTextFile(const FolderItem& file);
std::shared_ptr<TextInputStream> OpenTextFile(const FolderItem& file);

}  // namespace tamrix

#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

// The whole of a regular file of at most `maxBytes` bytes. Throws StreamError
// with a message naming the file when it cannot be opened, when it is not a
// regular file (a directory, a device, a pipe) or is larger than `maxBytes`
// (both found before anything is read), and when reading fails.
std::string ReadFileText(const FolderItem& file, uint64_t maxBytes);

}  // namespace tamrix

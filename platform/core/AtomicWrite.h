#pragma once

#include <functional>

#include "platform/core/AtomicFile.h"
#include "platform/core/FolderItem.h"

namespace tamrix {

// Saves a file the one safe way: `write` fills an AtomicFile on `target`,
// which then replaces the target. False, with the target untouched and no
// temporary file left, when the temporary file cannot be made, when `write`
// throws, or when the commit fails.
bool AtomicWrite(const FolderItem& target, const std::function<void(AtomicFile& file)>& write);

}  // namespace tamrix

#pragma once

#include <functional>

#include "platform/core/AtomicFile.h"
#include "platform/core/FolderItem.h"

namespace tamrix {

// Saves a file the one safe way: `write` fills an AtomicFile on `target`,
// which then replaces the target. False, with the target untouched and no
// temporary file left, when the target is refused or the temporary file
// cannot be made, when `write` throws, or when the commit fails; `refusal`
// (if given) then receives AtomicFile::Refusal(), "" where the reason is not
// known.
bool AtomicWrite(const FolderItem& target, const std::function<void(AtomicFile& file)>& write,
                 std::string* refusal = nullptr);

// What the user is told of a file at `path` that could not be written
// because of `refusal` (an AtomicFile::Refusal()): `start` (such as
// "Unable to write to the file "), the path, then ": it " and the reason
// when there is one.
std::string UnableToWriteMessage(const std::string& start, const std::string& path,
                                 const std::string& refusal);

}  // namespace tamrix

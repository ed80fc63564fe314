/*
 * Builds a file dialog filter label from a FileType's name and its ";"-separated extensions.
 */
#include "platform/core/FileType.h"

#include "platform/core/Text.h"

namespace tamrix {

std::string FileType::ToString() const {
  std::string patterns;
  const int count = CountFields(extensions, ";");
  for (int i = 1; i <= count; ++i) {
    std::string extension = Trim(NthField(extensions, ";", i));
    // Blank fields, as in ".a;;.b" or after a trailing ";", add no pattern.
    if (extension.empty()) continue;
    if (!patterns.empty()) patterns += " ";
    patterns += "*" + extension;
  }
  return name + " (" + (patterns.empty() ? std::string("*") : patterns) + ")";
}

}  // namespace tamrix

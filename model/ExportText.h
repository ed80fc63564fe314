#pragma once

#include <string>

#include "model/GraphComputation.h"
#include "platform/core/FolderItem.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix {

// The text of a graph export: one line per sample, in sample order; on each
// line one field per used Y row (a row with a label), rows 0 to 3, the Y as
// text where it was computed and "NA" where not, separated by ", ". No
// header, no X column; every line ends with the stream's line end.
void WriteExportText(TextOutputStream& out, const GraphSamples& samples);

// Writes the export text into `target` through an atomic save; false, with
// the target as it was, when anything fails, and then `refusal` (if given)
// says why where that is known (see AtomicWrite).
bool SaveExportText(const FolderItem& target, const GraphSamples& samples,
                    std::string* refusal = nullptr);

}  // namespace tamrix

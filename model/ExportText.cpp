/*
 * Writes a graph's samples as lines of comma-separated Y values, and saves that text through an
 * atomic write.
 */
#include "model/ExportText.h"

#include <algorithm>
#include <string>

#include "platform/core/AtomicWrite.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {
constexpr char kMissing[] = "NA";
}  // namespace

void WriteExportText(TextOutputStream& out, const GraphSamples& samples) {
  // Only the samples every array holds are read.
  const size_t count =
      std::min(static_cast<size_t>(std::max(samples.nvalues, 0)), samples.xvalues.size());
  // A negative nvalues counts as none, and the count is cut to the number of X values: nvalues 21
  // with 10 X values gives 10 lines.
  for (size_t sample = 0; sample < count; ++sample) {
    bool first = true;
    for (size_t row = 0; row < samples.ystrings.size(); ++row) {
      // A row without a label adds no field at all, not even NA.
      if (!samples.ystrings[row].empty()) {
        if (!first) out.Write(", ");
        const bool computed = sample < samples.have[row].size() &&
                              sample < samples.yvalues[row].size() && samples.have[row][sample];
        out.Write(computed ? Str(samples.yvalues[row][sample]) : std::string(kMissing));
        first = false;
      }
      BackgroundTasks();
    }
    // When no row has a label, each line is empty but is still written.
    out.WriteLine("");
    BackgroundTasks();
  }
}

bool SaveExportText(const FolderItem& target, const GraphSamples& samples, std::string* refusal) {
  return AtomicWrite(
      target, [&](AtomicFile& file) { WriteExportText(file.Text(), samples); }, refusal);
}

}  // namespace tamrix

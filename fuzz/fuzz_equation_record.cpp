// Reads arbitrary bytes as an equation set's document record, at the format
// version the first byte picks (1 to 8): a damaged record must throw
// StreamError and change nothing, never crash or allocate without bound;
// what reads writes back at the current version and reads back the same.
// Reading parses the equation text; solving is the other targets' part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "engine/EquationSet.h"
#include "platform/core/BinaryStream.h"

namespace {

using tamrix::EquationSet;

constexpr int32_t kVersions = 8;
constexpr int32_t kCurrentVersion = 8;

bool SameSettings(const EquationSet& first, const EquationSet& second) {
  const tamrix::SolverSettings& a = first.settings();
  const tamrix::SolverSettings& b = second.settings();
  return a.maxIterations == b.maxIterations && a.derivativeFraction == b.derivativeFraction &&
         a.IterationTolerance == b.IterationTolerance &&
         a.constraintTolerance == b.constraintTolerance && a.maxToRemove == b.maxToRemove &&
         a.integrationSteps == b.integrationSteps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return -1;
  const int32_t version = 1 + data[0] % kVersions;
  auto buffer = std::make_shared<std::stringstream>(
      std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  tamrix::BinaryStream stream(buffer);
  EquationSet set;
  set.SetDefaults();
  EquationSet defaults;
  defaults.SetDefaults();
  try {
    set.readFrom(stream, version);
  } catch (const tamrix::StreamError&) {
    if (!set.source().empty() || set.variables() || !SameSettings(set, defaults)) std::abort();
    return 0;
  }

  auto out = std::make_shared<std::stringstream>();
  tamrix::BinaryStream writer(out);
  // What reads writes back: a stored text of exactly 32,767 bytes without a
  // final line end reads, and the line end the parse adds is left out again
  // (regressions/fuzz_equation_record/text_at_length_limit).
  try {
    set.writeTo(writer, kCurrentVersion);
  } catch (const tamrix::StreamError&) {
    std::abort();
  }
  tamrix::BinaryStream reader(out);
  EquationSet again;
  again.SetDefaults();
  again.readFrom(reader, kCurrentVersion);
  if (again.source() != set.source() || !SameSettings(again, set)) std::abort();
  return 0;
}

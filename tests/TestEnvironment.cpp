// Every test program keeps what Tamrix keeps for the user (the records of
// saves under way, recovery copies) in the build folder rather than in the
// home folder of whoever runs the tests: set before main runs. Tests that
// look at that folder name one of their own.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kStateFolderSet = [] {
  return ::setenv("XDG_STATE_HOME", TAMRIX_TEST_STATE, 1) == 0;
}();

}  // namespace

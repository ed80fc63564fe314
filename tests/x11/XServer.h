#pragma once

#include <string>

namespace tamrix::testing {

// Whether the test program runs on the X server it started; when it does
// not, why (to skip with).
bool XServerRunning();
std::string XServerMissing();

}  // namespace tamrix::testing

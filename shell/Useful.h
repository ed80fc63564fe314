#pragma once

#include <string>

#include "platform/core/Color.h"

namespace tamrix::Useful {

// "red,green,blue" in decimal, no spaces: pure red is "255,0,0".
std::string ColorToString(Color color);
// The first three comma-separated fields as red, green and blue; a missing
// field counts as 0, fields after the third are ignored. Each component is
// kept within 0 to 255, whatever number the text holds.
Color StringToColor(const std::string& text);

}  // namespace tamrix::Useful

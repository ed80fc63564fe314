#pragma once

#include <string>
#include <string_view>

namespace tamrix {

// Standard Base64 of `bytes`; with a line width above 0 the text is broken
// into lines of that many characters, separated by CR LF.
std::string EncodeBase64(std::string_view bytes, int lineWidth = 0);
// The bytes of Base64 text; line breaks, tabs, blanks and any other
// character outside the alphabet are skipped, and decoding stops at "=".
std::string DecodeBase64(std::string_view text);

}  // namespace tamrix

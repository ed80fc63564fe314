#pragma once

#include <string>

namespace tamrix::testing {

// The Broyden tridiagonal system as equation text, one line per equation:
// f_i = (3 - 2 x_i) x_i - x_(i-1) - 2 x_(i+1) + c = 0, x_0 = x_(n+1) = 0,
// with c = 1 or a name to sweep.
inline std::string Broyden(int n, const std::string& constant = "1") {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    const std::string x = "x" + std::to_string(i);
    text += "(3 - 2*" + x + ")*" + x;
    if (i > 1) text += " - x" + std::to_string(i - 1);
    if (i < n) text += " - 2*x" + std::to_string(i + 1);
    text += " + " + constant + " = 0\r";
  }
  return text;
}

}  // namespace tamrix::testing

#pragma once

#include <string>

namespace tamrix {

// The answers the question dialogs write into a holder.
inline constexpr char kAnswerOk[] = "ok";
inline constexpr char kAnswerCancel[] = "cancel";
inline constexpr char kAnswerYes[] = "yes";
inline constexpr char kAnswerNo[] = "no";

// Carries a dialog's answer back to the code that opened the dialog: the
// caller creates it and hands it to the dialog, the dialog writes
// theString, the caller reads it once ShowModal has returned.
class StringHolder {
 public:
  std::string theString;
};

}  // namespace tamrix

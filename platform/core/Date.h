#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamrix {

// A moment in time, as whole seconds since 1970-01-01 00:00:00 UTC.
struct Date {
  int64_t seconds = 0;

  // "YYYY-MM-DDTHH:MM:SSZ" in UTC.
  std::string ToString() const;
  // Reads the text form (a trailing "Z" optional, a blank allowed for "T");
  // nothing for any other text.
  static std::optional<Date> FromString(std::string_view text);

  friend bool operator==(const Date& a, const Date& b) { return a.seconds == b.seconds; }
};

}  // namespace tamrix

/*
 * Converts a Date's second count to and from its UTC text form with std::chrono calendar types;
 * parsing checks each fixed position by hand and then rejects impossible dates or times.
 */
#include "platform/core/Date.h"

#include <chrono>
#include <cstdio>

namespace tamrix {

namespace {

// Takes exactly `width` decimal digits from `at`, accepting no sign or blank, and leaves `out`
// untouched on failure.
bool ReadNumber(std::string_view text, size_t at, size_t width, int& out) {
  if (at + width > text.size()) return false;
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::string Date::ToString() const {
  using namespace std::chrono;
  const sys_seconds moment{std::chrono::seconds(seconds)};
  // floor rather than truncation, so that a moment before 1970 still falls on the earlier day with
  // a non-negative time of day: seconds = -1 gives 1969-12-31 and 23:59:59.
  const sys_days day = floor<days>(moment);
  const year_month_day ymd{day};
  const hh_mm_ss<std::chrono::seconds> time{moment - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return buffer;
}

std::optional<Date> Date::FromString(std::string_view text) {
  using namespace std::chrono;
  int y, mo, d, h, mi, s;
  if (text.size() < 19 || text.size() > 20) return std::nullopt;
  if (!ReadNumber(text, 0, 4, y) || text[4] != '-' || !ReadNumber(text, 5, 2, mo) ||
      text[7] != '-' || !ReadNumber(text, 8, 2, d) || (text[10] != 'T' && text[10] != ' ') ||
      !ReadNumber(text, 11, 2, h) || text[13] != ':' || !ReadNumber(text, 14, 2, mi) ||
      text[16] != ':' || !ReadNumber(text, 17, 2, s)) {
    return std::nullopt;
  }
  if (text.size() == 20 && text[19] != 'Z') return std::nullopt;
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)),
                           day(static_cast<unsigned>(d))};
  // ymd.ok() rejects dates such as 2023-02-30, and a second above 59 is refused, so a leap second
  // ":60" does not parse.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const sys_seconds moment = sys_days(ymd) + hours(h) + minutes(mi) + std::chrono::seconds(s);
  return Date{moment.time_since_epoch().count()};
}

}  // namespace tamrix

// UTC texts: the time text that stamps pending edits and the day text that dates notes.
// All functions are pure and thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace common {

struct CivilDate {
  std::uint64_t year;
  std::uint64_t month;  // 1 to 12
  std::uint64_t day;    // 1 to 31
};

// The proleptic Gregorian date of `days` whole days after 1970-01-01 (H. Hinnant's
// civil-from-days algorithm for non-negative day counts).
CivilDate days_to_civil(std::uint64_t days);

// "YYYY-MM-DDTHH:MM:SSZ" of `seconds` since the Unix epoch; every number zero-padded, the
// year to at least four digits (a year past 9999 takes the digits it needs).
std::string format_utc_seconds(std::uint64_t seconds);

// "YYYY-MM-DD", the UTC day of `seconds` since the Unix epoch, padded as above.
std::string format_utc_day(std::uint64_t seconds);

// Whole seconds since the Unix epoch of `time`; a time before the epoch counts as 0.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);

}  // namespace common

/*
 * Turns Unix seconds into UTC calendar texts: both formatters split the seconds into whole days,
 * which days_to_civil maps to a date, and a remainder within the day, which gives the clock time.
 */
#include "common/utc_time.h"

#include <cinttypes>
#include <cstdio>

namespace common {

CivilDate days_to_civil(std::uint64_t days) {
  const std::uint64_t z = days + 719468;
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z % 146097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint64_t y = yoe + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  // Months are counted from March here, so mp 0 is March and mp 10 and 11 are January and
  // February, which fall in the next year; days 0 gives doy 306, mp 10, day 1, month 1 and year
  // 1969 + 1 = 1970.
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{month <= 2 ? y + 1 : y, month, day};
}

std::string format_utc_seconds(std::uint64_t seconds) {
  const std::uint64_t rest = seconds % 86400;
  const CivilDate date = days_to_civil(seconds / 86400);
  // 64 bytes hold even a twenty-digit year; 86399 seconds give rest 86399 and
  // "1970-01-01T23:59:59Z".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer,
                "%04" PRIu64 "-%02" PRIu64 "-%02" PRIu64 "T%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64
                "Z",
                date.year, date.month, date.day, rest / 3600, rest % 3600 / 60, rest % 60);
  return buffer;
}

std::string format_utc_day(std::uint64_t seconds) {
  const CivilDate date = days_to_civil(seconds / 86400);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04" PRIu64 "-%02" PRIu64 "-%02" PRIu64, date.year,
                date.month, date.day);
  return buffer;
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  return since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
}

}  // namespace common

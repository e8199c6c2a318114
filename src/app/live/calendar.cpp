/*
 * Reads the current UTC day from the shared system clock and tests Gregorian leap years.
 */
#include "app/live/calendar.h"

#include "common/clock.h"
#include "common/utc_time.h"

namespace app {

std::string today_iso_date() {
  return common::format_utc_day(common::unix_seconds(common::system_now()));
}

bool is_leap_year(std::uint32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace app

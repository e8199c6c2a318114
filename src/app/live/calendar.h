// The current UTC day, as notes are dated and marked synced.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// "YYYY-MM-DD" (year to at least four digits) of the current UTC day, read from
// `common::system_now`; a clock before the Unix epoch gives "1970-01-01". Thread-safe.
std::string today_iso_date();

// Gregorian leap year: divisible by 4 and not by 100, or divisible by 400.
bool is_leap_year(std::uint32_t year);

}  // namespace app

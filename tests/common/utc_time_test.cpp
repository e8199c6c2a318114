/*
 * Checks the UTC helpers against fixed cases: Unix seconds formatted as a timestamp ending in Z, a
 * day count turned into year, month and day, the date-only form, and a clock reading turned into
 * whole seconds.
 */
#include "common/utc_time.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(UtcTime, FormatsSecondsAsUtcText) {
  struct Case {
    std::uint64_t seconds;
    const char* text;
  };
  // The last two cases sit on either side of the four-digit year range, and the year is printed in
  // full once it needs five digits.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {86399, "1970-01-01T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1775556000, "2026-04-07T10:00:00Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_utc_seconds(c.seconds), c.text) << c.seconds;
  }
}

TEST(UtcTime, DaysToCivilAroundLeapDays) {
  struct Case {
    std::uint64_t days, year, month, day;
  };
  const Case cases[] = {
      {0, 1970, 1, 1},     {59, 1970, 3, 1},     {11016, 2000, 2, 29},
      {11017, 2000, 3, 1}, {47540, 2100, 2, 28}, {47541, 2100, 3, 1},  // 2100 is not a leap year
  };
  for (const Case& c : cases) {
    const CivilDate date = days_to_civil(c.days);
    EXPECT_EQ(date.year, c.year) << c.days;
    EXPECT_EQ(date.month, c.month) << c.days;
    EXPECT_EQ(date.day, c.day) << c.days;
  }
}

TEST(UtcTime, DayTextAndClockBeforeEpoch) {
  EXPECT_EQ(format_utc_day(1775556000), "2026-04-07");
  EXPECT_EQ(format_utc_day(0), "1970-01-01");
  const auto before_epoch = std::chrono::system_clock::time_point{} - std::chrono::hours(5);
  // A time before the epoch is clamped to zero instead of wrapping the unsigned result.
  EXPECT_EQ(unix_seconds(before_epoch), 0u);
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point{} + std::chrono::seconds(42)), 42u);
}

}  // namespace
}  // namespace common

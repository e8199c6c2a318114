/*
 * Checks today_iso_date and is_leap_year against a clock pinned with common::ScopedClockOverride,
 * and checks that overrides nest and restore. today_iso_date formats the UTC calendar day of
 * common::system_now, so each case pins an instant and expects that day's date.
 */
#include "app/live/calendar.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.h"

namespace app {
namespace {

using std::chrono::system_clock;

TEST(Calendar, TodayIsTheUtcDayOfThePinnedClock) {
  struct Case {
    system_clock::duration since_epoch;
    const char* day;
  };
  // An instant 400 days before the epoch is expected to give the epoch's own day, not an earlier
  // one.
  const Case cases[] = {
      {std::chrono::seconds(1709164800), "2024-02-29"},     // leap day
      {std::chrono::seconds(1704067199), "2023-12-31"},     // last second of a year
      {std::chrono::seconds(0), "1970-01-01"},              // the epoch
      {-std::chrono::seconds(86400 * 400), "1970-01-01"},   // before the epoch
      {std::chrono::milliseconds(86399999), "1970-01-01"},  // fraction dropped
  };
  for (const Case& c : cases) {
    common::ScopedClockOverride clock(system_clock::time_point(c.since_epoch));
    EXPECT_EQ(today_iso_date(), c.day) << c.day;
  }
}

TEST(Calendar, LeapYears) {
  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_TRUE(is_leap_year(2024));
  // 1900 divides by 100 but not by 400, so it is not a leap year; 2000 divides by 400 and is one.
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_FALSE(is_leap_year(2023));
}

TEST(Clock, OverrideNestsAndRestores) {
  const auto t1 = system_clock::time_point(std::chrono::seconds(100));
  const auto t2 = system_clock::time_point(std::chrono::seconds(200));
  {
    common::ScopedClockOverride outer(t1);
    EXPECT_EQ(common::system_now(), t1);
    {
      common::ScopedClockOverride inner(t2);
      EXPECT_EQ(common::system_now(), t2);
    }
    EXPECT_EQ(common::system_now(), t1);
  }
  const auto before = system_clock::now();
  // Once the last override ends, system_now reads the real clock again, so it is no earlier than a
  // real reading taken just before.
  EXPECT_GE(common::system_now(), before);
}

}  // namespace
}  // namespace app

/*
 * Keeps the pinned time in two process-wide atomics, a flag and a tick count of the system clock's
 * duration. system_now checks the flag before it reads the ticks, and each override saves both
 * values when it is built and puts them back when it is destroyed.
 */
#include "common/clock.h"

#include <atomic>

namespace common {
namespace {

using Clock = std::chrono::system_clock;

// The pinned time since the clock's epoch, valid while `g_pinned` is set.
std::atomic<bool> g_pinned{false};
std::atomic<Clock::rep> g_pinned_ticks{0};

}  // namespace

Clock::time_point system_now() {
  if (g_pinned.load(std::memory_order_acquire)) {
    return Clock::time_point(Clock::duration(g_pinned_ticks.load(std::memory_order_acquire)));
  }
  return Clock::now();
}

ScopedClockOverride::ScopedClockOverride(Clock::time_point now)
    : had_previous_(g_pinned.load(std::memory_order_acquire)),
      previous_(g_pinned_ticks.load(std::memory_order_acquire)) {
  set(now);
  // The ticks are stored before the flag, both with release, so a reader that acquires the flag as
  // set also sees the pinned ticks.
  g_pinned.store(true, std::memory_order_release);
}

ScopedClockOverride::~ScopedClockOverride() {
  if (had_previous_) {
    g_pinned_ticks.store(previous_.count(), std::memory_order_release);
  } else {
    g_pinned.store(false, std::memory_order_release);
  }
}

void ScopedClockOverride::set(Clock::time_point now) {
  g_pinned_ticks.store(now.time_since_epoch().count(), std::memory_order_release);
}

}  // namespace common

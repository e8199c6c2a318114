// The wall clock the core reads, as one seam: production reads the system clock; a test may
// pin the time for the whole process while it runs.
//
// Thread-safety: `system_now` may be called from any thread at any time. A
// `ScopedClockOverride` must not race with another one (create and destroy them on one
// thread, one at a time), but may race with `system_now`.
#pragma once

#include <chrono>

namespace common {

// The current wall-clock time: the system clock, or the pinned time of the live override.
std::chrono::system_clock::time_point system_now();

// Pins `system_now` to a time of the test's choosing while it lives; the previous reading
// (the system clock, or an enclosing override's time) comes back when it is destroyed.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(std::chrono::system_clock::time_point now);
  ~ScopedClockOverride();
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

  // Moves the pinned time to `now`.
  void set(std::chrono::system_clock::time_point now);

 private:
  bool had_previous_;
  std::chrono::system_clock::duration previous_;
};

}  // namespace common

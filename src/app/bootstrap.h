// Start-up of the dashboard's background service: runs the caller's start action once, then
// asks the caller's readiness probe until it answers ready or the allowed attempts are used
// up, and reports the service as live or degraded.
//
// What starting and probing mean is the caller's: any callables of the right shape will do.
// Both operations run on the caller's thread and block it for as long as the start action
// and the probes take; they start no thread, hold no lock, log nothing and never fail (a
// service that never answers ready is an outcome, not an error).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <utility>

#include "app/service_client.h"

namespace app {

// The outcome of a start-up.
struct ServiceReadiness {
  // The 1-based number of the probe that answered ready; when none did, the number of
  // probes made.
  std::uint64_t attempts = 0;
  ServiceMode mode = ServiceMode::Degraded;  // `Live` exactly when a probe answered ready
  bool started = false;                      // the start action has run

  bool operator==(const ServiceReadiness&) const = default;
};

// The outcome of `wait_until_ready`.
struct ReadinessWait {
  bool ready = false;  // a probe answered ready
  // The 1-based number of the probe that answered ready; when none did, the number of
  // probes made.
  std::uint64_t attempts = 0;

  bool operator==(const ReadinessWait&) const = default;
};

// A readiness probe: called with no arguments, possibly many times, answers true when the
// service is ready. It may keep state of its own that changes from call to call.
template <class Probe>
concept ReadinessProbe = std::predicate<Probe&>;

// Asks `probe` up to max(`requested_attempts`, 1) times, one call straight after the other
// (any waiting belongs to the probe), and stops at the first call that answers true. A
// request of 0 still makes one probe; any request up to 2^64 - 1 is honoured exactly. The
// probe is called as an lvalue and is not copied, so the caller may read its state
// afterwards.
template <ReadinessProbe Probe>
[[nodiscard]] ReadinessWait wait_until_ready(Probe&& probe, std::uint64_t requested_attempts) {
  const std::uint64_t limit = std::max<std::uint64_t>(requested_attempts, 1);
  // The count stops at `limit` before it could step past it, so it never wraps.
  for (std::uint64_t attempt = 1;; ++attempt) {
    if (static_cast<bool>(std::invoke(probe))) return {.ready = true, .attempts = attempt};
    if (attempt == limit) return {.ready = false, .attempts = limit};
  }
}

// Calls `start` exactly once, before any probe (its result, if any, is ignored), then runs
// `wait_until_ready` with `probe` and `requested_attempts`: `Live` with the number of the
// probe that answered ready, or `Degraded` with the number of probes made; `started` is
// always true. `start` is invoked as what it was passed as, so an rvalue may consume what
// it holds.
template <ReadinessProbe Probe, std::invocable Start>
[[nodiscard]] ServiceReadiness ensure_service_ready(Probe&& probe, Start&& start,
                                                    std::uint64_t requested_attempts) {
  std::invoke(std::forward<Start>(start));
  const ReadinessWait wait = wait_until_ready(probe, requested_attempts);
  return {.attempts = wait.attempts,
          .mode = wait.ready ? ServiceMode::Live : ServiceMode::Degraded,
          .started = true};
}

}  // namespace app

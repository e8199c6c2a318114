/*
 * Tests the bootstrap's readiness loop. A counting probe shows how many probes run for each
 * requested attempt count. A recorded event list shows that the start action runs once and before
 * any probe. A move-only start action shows that it is invoked as an rvalue. PrintTo lets failed
 * expectations name service modes.
 */
#include "app/bootstrap.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace app {

void PrintTo(ServiceMode mode, std::ostream* out) { *out << to_string(mode); }

namespace {

// The first call counts as one, so zero can never be a ready call; it marks a probe that stays
// false.
constexpr std::uint64_t kNever = 0;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Answers false until its `ready_at`-th call (never when that is `kNever`), then true, and
// counts its calls.
struct CountingProbe {
  std::uint64_t ready_at = kNever;
  std::uint64_t calls = 0;

  // Counts first, so with ready_at 3 the answers are false, false, true, and true on every later
  // call.
  bool operator()() {
    ++calls;
    return ready_at != kNever && calls >= ready_at;
  }
};

TEST(ServiceMode, PrintedForms) {
  EXPECT_EQ(to_string(ServiceMode::Live), "Live");
  EXPECT_EQ(to_string(ServiceMode::Degraded), "Degraded");
}

TEST(EnsureServiceReady, ProbesUntilReadyOrOutOfAttempts) {
  struct Case {
    const char* what;
    std::uint64_t ready_at;
    std::uint64_t requested;
    ServiceMode mode;
    std::uint64_t attempts;  // also the number of probes made
  };
  // Even zero requested attempts gives one probe. In "ready just past the last attempt" all five
  // probes answer false, because readiness would come on the sixth, so the mode is Degraded. With
  // kMax requested, the loop still stops at the first true.
  const Case cases[] = {
      {"ready at the second of three", 2, 3, ServiceMode::Live, 2},
      {"never ready, two attempts", kNever, 2, ServiceMode::Degraded, 2},
      {"ready at once, one attempt", 1, 1, ServiceMode::Live, 1},
      {"ready at once, many attempts", 1, 1000, ServiceMode::Live, 1},
      {"zero attempts, ready", 1, 0, ServiceMode::Live, 1},
      {"zero attempts, not ready", kNever, 0, ServiceMode::Degraded, 1},
      {"zero attempts, ready only later", 2, 0, ServiceMode::Degraded, 1},
      {"ready exactly at the last attempt", 5, 5, ServiceMode::Live, 5},
      {"ready just past the last attempt", 6, 5, ServiceMode::Degraded, 5},
      {"largest request, ready at the third", 3, kMax, ServiceMode::Live, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The probe is passed as an lvalue, and the check on probe.calls requires the loop to call
    // this very object.
    CountingProbe probe{.ready_at = c.ready_at};
    int starts = 0;
    const ServiceReadiness readiness = ensure_service_ready(
        probe, [&starts] { ++starts; }, c.requested);
    EXPECT_EQ(readiness,
              (ServiceReadiness{.attempts = c.attempts, .mode = c.mode, .started = true}));
    EXPECT_EQ(probe.calls, c.attempts);
    // The start action runs exactly once, whatever the outcome.
    EXPECT_EQ(starts, 1);
  }
}

TEST(WaitUntilReady, ReportsTheReadyProbeOrTheProbesMade) {
  CountingProbe ready_third{.ready_at = 3};
  // With the largest budget the wait still ends at the third probe, the first that answers true.
  EXPECT_EQ(wait_until_ready(ready_third, kMax), (ReadinessWait{.ready = true, .attempts = 3}));
  EXPECT_EQ(ready_third.calls, 3u);

  CountingProbe never;
  // A probe that never answers true uses all four attempts.
  EXPECT_EQ(wait_until_ready(never, 4), (ReadinessWait{.ready = false, .attempts = 4}));
  EXPECT_EQ(never.calls, 4u);

  // A temporary probe works as well; a probe may answer with anything that tests as a bool.
  EXPECT_EQ(wait_until_ready([] { return 1; }, 0), (ReadinessWait{.ready = true, .attempts = 1}));
}

TEST(EnsureServiceReady, StartsOnceBeforeTheFirstProbe) {
  std::vector<std::string> events;
  const ServiceReadiness readiness = ensure_service_ready(
      [&events] {
        events.push_back("probe");
        return true;
      },
      [&events] { events.push_back("start"); }, 3);
  EXPECT_EQ(readiness.mode, ServiceMode::Live);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "probe"}));
}

// A start action that can run only as an rvalue and gives away what it holds.
struct ConsumingStart {
  std::unique_ptr<std::string> service;
  std::string* started_with;

  // Callable only on an rvalue, so the bootstrap must invoke it as one; it takes the held string
  // and leaves service null.
  void operator()() && {
    const std::unique_ptr<std::string> taken = std::move(service);
    *started_with = std::move(*taken);
  }
};

TEST(EnsureServiceReady, StartActionMayBeMoveOnlyAndConsumeWhatItHolds) {
  std::string started_with;
  const ServiceReadiness readiness = ensure_service_ready(
      [] { return false; }, ConsumingStart{std::make_unique<std::string>("service"), &started_with},
      2);
  EXPECT_EQ(started_with, "service");
  EXPECT_EQ(readiness,
            (ServiceReadiness{.attempts = 2, .mode = ServiceMode::Degraded, .started = true}));
}

}  // namespace
}  // namespace app

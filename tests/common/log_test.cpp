/*
 * Tests ScopedLogCapture. While one is alive, log_line output from any thread is collected in it.
 * A nested capture takes the lines until it ends, after which the outer one collects again.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace common {
namespace {

TEST(Log, CaptureCollectsLinesFromEveryThread) {
  ScopedLogCapture capture;
  log_line("[sync] first");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { log_line("[note-sync] worker"); });
  for (auto& thread : threads) thread.join();
  const auto lines = capture.lines();
  // The count includes the four worker lines. Only the first line's position is checked, since the
  // workers run after it in no fixed order.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "[sync] first");
}

TEST(Log, NestedCaptureRestoresTheOuterOne) {
  ScopedLogCapture outer;
  {
    ScopedLogCapture inner;
    log_line("inner");
    EXPECT_EQ(inner.lines(), std::vector<std::string>{"inner"});
  }
  log_line("outer");
  EXPECT_EQ(outer.lines(), std::vector<std::string>{"outer"});
}

}  // namespace
}  // namespace common

/*
 * Tests the pending-edit flusher's retry timing and the queueing of unit state changes.
 * backoff_secs gives the delay for a retry count. should_skip_for_backoff compares that delay,
 * against the time set by a scoped clock override, with the edit's last attempt, stored as a
 * decimal Unix-seconds string. queue_unit_state_edit looks up a unit in the store and inserts a
 * pending edit carrying its issue number and a JSON body, or logs why it could not. A fixture with
 * its own store and log capture checks both outcomes.
 */
#include "app/dashboard/pending_edit_flusher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/log.h"
#include "test_support/store_access.h"

namespace app::dashboard {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;
using test_support::query;
using test_support::QueryRows;

TEST(BackoffSecs, DoublesFourTimesThenCaps) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The delay starts at 60 s and doubles per retry: 60, 120, 240, 480. At count 4, 60 * 16 = 960
  // would pass the 900 s cap, so the cap applies from there on. Negative counts get the base 60,
  // and the largest count gets just the cap.
  const std::pair<std::int32_t, std::uint64_t> cases[] = {
      {0, 60},   {1, 120},  {2, 240},  {3, 480},    {4, 900}, {5, 900},
      {10, 900}, {15, 900}, {31, 900}, {kMax, 900}, {-1, 60}, {kMin, 60},
  };
  for (const auto& [retry_count, expected] : cases) {
    EXPECT_EQ(backoff_secs(retry_count), expected) << retry_count;
  }
}

// 2026-01-01T00:00:00Z.
constexpr std::int64_t kNow = 1767225600;

// ago(n) is the decimal timestamp n seconds before kNow; a negative n lies after it.
std::string ago(std::int64_t secs) { return std::to_string(kNow - secs); }

TEST(ShouldSkipForBackoff, RulesInOrder) {
  constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    std::int32_t retry_count;
    std::optional<std::string> last_attempted_at;
    bool skip;
    std::int64_t now = kNow;
  };
  // The rules apply in order. A count of 15 or more always skips, and a count of 0 never does.
  // Otherwise the edit waits while fewer than backoff_secs(retry_count) seconds have passed since
  // a readable last attempt. For three retries the delay is 480 s, so an attempt 479 s ago skips
  // and one 480 s ago is due. A missing or unreadable attempt is due at once, and one in the
  // future skips. A count of -1 is not 0, so it waits the base 60 s.
  const Case cases[] = {
      {"never tried, no attempt", 0, std::nullopt, false},
      {"never tried, attempt just now", 0, ago(0), false},
      {"never tried, unreadable attempt", 0, "x", false},
      {"retry limit", 15, "0", true},
      {"past the retry limit, no attempt", 16, std::nullopt, true},
      {"one retry, no attempt", 1, std::nullopt, false},
      {"one retry, attempt in 1970", 1, "0", false},
      {"one retry, attempt just now", 1, ago(0), true},
      {"three retries, 479 s ago", 3, ago(479), true},
      {"three retries, 480 s ago", 3, ago(480), false},
      {"fourteen retries, 899 s ago", 14, ago(899), true},
      {"fourteen retries, 900 s ago", 14, ago(900), false},
      {"attempt in the future", 1, ago(-1000), true},
      {"attempt at the end of time", 1, std::to_string(kInt64Max), true},
      {"negative retry count waits the base delay", -1, ago(59), true},
      {"negative retry count, base delay over", -1, ago(60), false},
      // Parsing: only an optional sign then digits; anything else is due at once.
      {"RFC 3339 time", 1, "2026-01-01T00:00:00Z", false},
      {"plus sign", 1, "+" + ago(0), true},
      {"leading zeros", 1, "000" + ago(0), true},
      {"leading blank", 1, " " + ago(0), false},
      {"trailing blank", 1, ago(0) + " ", false},
      {"empty", 1, "", false},
      {"sign alone", 1, "-", false},
      {"two signs", 1, "+-5", false},
      {"hexadecimal", 1, "0x10", false},
      {"negative, within the delay", 1, "-5", true, 100},
      {"negative zero", 1, "-0", true, 100},
      {"negative, delay over", 1, "-5", false, 115},
      {"clock before the epoch counts as 0", 1, "-200", false, -5000},
      {"largest value", 1, "9223372036854775807", true},
      {"one past the largest value", 1, "9223372036854775808", false},
      {"smallest value", 1, "-9223372036854775808", false},
      {"one below the smallest value", 1, "-9223372036854775809", false},
      {"far out of range", 1, "99999999999999999999999", false},
  };
  // With one retry the delay is 120 s. An attempt at -5 seen at 100 s is 105 s old and skips; seen
  // at 115 s it is 120 s old and due. A clock at -5000 s counts as 0, making an attempt at -200
  // 200 s old and due. Values outside the int64 range fail to parse and are due.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // c.now is installed as the current time for this iteration's scope, so no case's clock
    // reaches the next.
    common::ScopedClockOverride clock{system_clock::time_point(seconds(c.now))};
    const PendingEdit edit{.id = 1,
                           .entity_type = "card",
                           .entity_id = "c1",
                           .edit_type = "SaveNote",
                           .payload = "{}",
                           .created_at = "2026-01-01T00:00:00Z",
                           .retry_count = c.retry_count,
                           .last_attempted_at = c.last_attempted_at};
    EXPECT_EQ(should_skip_for_backoff(edit), c.skip);
  }
}

class QueueUnitStateEdit : public ::testing::Test {
 protected:
  // Units added later refer to prod-1, so the product row is written first.
  void SetUp() override {
    service::db::ProductRow product;
    product.product_id = "prod-1";
    product.name = "Product";
    ASSERT_TRUE(store_->upsert_product(product));
  }

  // Each unit starts as Delivered with no card assigned. Passing no issue_number lets a test reach
  // the skip path.
  void add_unit(std::string serial_id, std::optional<std::int64_t> issue_number) {
    const service::db::SerialInstanceRow unit{.serial_id = std::move(serial_id),
                                              .product_id = "prod-1",
                                              .state = "Delivered",
                                              .assigned_card_id = std::nullopt,
                                              .assigned_at = std::nullopt,
                                              .github_issue_number = issue_number};
    auto done = store_->upsert_serial_instance(unit);
    ASSERT_TRUE(done) << done.error().to_debug();
  }

  // Reads back every queued edit, ordered by id and so in insertion order.
  QueryRows queued() {
    return query(*store_,
                 "SELECT entity_type, entity_id, edit_type, payload, retry_count, "
                 "last_attempted_at FROM pending_edits ORDER BY id");
  }

  std::shared_ptr<service::db::SqliteStore> store_ = test_support::open_store();
  common::ScopedLogCapture log_;
};

TEST_F(QueueUnitStateEdit, QueuesTheNewStateWithoutLogging) {
  add_unit("SN-001", 42);
  queue_unit_state_edit(*store_, "SN-001", "Return Initiated", std::nullopt);
  queue_unit_state_edit(*store_, "SN-001", "Returned", "alice");
  queue_unit_state_edit(*store_, "SN-001", R"(Odd "state" \ ü)", std::nullopt);

  // Every queued row is a serial_instance entity of type UpdateUnitState with retry count 0 and no
  // attempt yet; only the payload differs.
  auto row = [](std::string payload) -> test_support::QueryRow {
    return {"serial_instance", "SN-001", "UpdateUnitState", std::move(payload), "0", std::nullopt};
  };
  // The payload wraps issue_number 42 and a body that is itself JSON, stored as a string, so
  // quotes and backslashes in the state are escaped twice. The body's keys come in alphabetical
  // order, a missing card id becomes null, and the state sent is the new one rather than the
  // stored Delivered.
  EXPECT_EQ(
      queued(),
      (QueryRows{
          row(R"({"body":"{\"assigned_card_id\":null,\"product_id\":\"prod-1\",\"serial_id\":\"SN-001\",\"state\":\"Return Initiated\"}","issue_number":42})"),
          row(R"({"body":"{\"assigned_card_id\":\"alice\",\"product_id\":\"prod-1\",\"serial_id\":\"SN-001\",\"state\":\"Returned\"}","issue_number":42})"),
          row(R"({"body":"{\"assigned_card_id\":null,\"product_id\":\"prod-1\",\"serial_id\":\"SN-001\",\"state\":\"Odd \\\"state\\\" \\\\ ü\"}","issue_number":42})"),
      }));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(QueueUnitStateEdit, LogsWhyNothingIsQueued) {
  add_unit("SN-002", std::nullopt);
  // An unknown serial and a unit without an issue number each log one line and queue nothing.
  queue_unit_state_edit(*store_, "SN-404", "Returned", std::nullopt);
  queue_unit_state_edit(*store_, "SN-002", "Returned", "alice");
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{
                "[queue_unit_state_edit] Unit SN-404 not found",
                "[queue_unit_state_edit] Unit SN-002 has no github_issue_number \u2014 skipping GH "
                "write-back",
            }));
  EXPECT_TRUE(queued().empty());
}

TEST_F(QueueUnitStateEdit, LogsStoreErrorsByTheirMessage) {
  add_unit("SN-001", 42);
  // The trigger makes every insert into pending_edits fail with its message after the unit read
  // has succeeded. Dropping serial_instances then makes the read itself fail. Each log line
  // carries the store's error text.
  test_support::execute(*store_,
                        "CREATE TRIGGER closed BEFORE INSERT ON pending_edits "
                        "BEGIN SELECT RAISE(ABORT, 'queue is closed'); END;");
  queue_unit_state_edit(*store_, "SN-001", "Returned", std::nullopt);
  test_support::execute(*store_, "DROP TABLE serial_instances;");
  queue_unit_state_edit(*store_, "SN-001", "Returned", std::nullopt);
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{
                "[queue_unit_state_edit] Failed to insert pending edit for SN-001: queue is closed",
                "[queue_unit_state_edit] DB error reading unit SN-001: no such table: "
                "serial_instances",
            }));
  EXPECT_TRUE(queued().empty());
}

}  // namespace
}  // namespace app::dashboard

// The pending-edit queue's rules: the retry back-off of queued edits and the queueing of a
// unit's new state for write-back to its GitHub issue.
//
// Queued edits are rows of the store's `pending_edits` table, replayed later by a flush
// loop that writes them to GitHub; the loop leaves alone every edit for which
// `should_skip_for_backoff` is true. Everything here runs on the caller's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/db/sqlite.h"

namespace app::dashboard {

// One `pending_edits` row, fields in the table's column order.
struct PendingEdit {
  std::int64_t id = 0;
  std::string entity_type;  // "card" or "serial_instance"
  std::string entity_id;    // the card id or the unit's serial id
  std::string edit_type;    // "UpdateCardBody", "UpdateCardTitle", "UpdateUnitState", "SaveNote"
  std::string payload;      // compact JSON, object keys in ascending byte order
  std::string created_at;   // UTC time of queueing, such as "2026-01-01T00:00:00Z"
  std::int32_t retry_count = 0;  // failed attempts so far
  // Time of the last attempt as whole seconds since the Unix epoch in decimal, such as
  // "0"; none before the first attempt.
  std::optional<std::string> last_attempted_at;

  bool operator==(const PendingEdit&) const = default;
};

// The back-off: 60 seconds, doubled with each retry up to four doublings, capped at 900.
inline constexpr std::uint64_t kBackoffBaseSecs = 60;
inline constexpr std::int32_t kBackoffMaxDoublings = 4;
inline constexpr std::uint64_t kBackoffCapSecs = 900;
// An edit with this many failed attempts or more is never retried.
inline constexpr std::int32_t kMaxRetries = 15;

// The delay after `retry_count` failed attempts: 60 × 2^min(retry_count, 4), at most 900, so
// 60, 120, 240, 480, then 900 for 4 and more. A negative count (which the queue never holds)
// counts as 0 and gives 60. Pure; defined for every value.
[[nodiscard]] std::uint64_t backoff_secs(std::int32_t retry_count);

// Whether the flush loop must leave `edit` alone for now; the first rule that applies wins:
//   1. `retry_count` 0: false (an edit never tried is due, whatever its last attempt says);
//   2. `retry_count` 15 or more: true (no more retries);
//   3. no `last_attempted_at`: false;
//   4. `last_attempted_at` not a signed 64-bit decimal integer (an optional '+' or '-', then
//      one or more ASCII digits, nothing else, no blanks, within range): false;
//   5. otherwise true exactly when now − last attempt < `backoff_secs(retry_count)`, where
//      now is `common::system_now()` in whole Unix seconds (0 before the epoch) and the
//      difference is exact for every value (a last attempt in the future gives true).
// A negative `retry_count` falls through to rules 3 to 5 with the back-off of 0 retries.
// Reads the clock; otherwise pure. Thread-safe.
[[nodiscard]] bool should_skip_for_backoff(const PendingEdit& edit);

// Queues the write-back of a unit's new state to the unit's GitHub issue: reads the unit
// `serial_id` (the first row with that serial id, whatever its product) and queues an
// "UpdateUnitState" edit for entity "serial_instance" `serial_id` with the payload
//   {"body":"<unit body>","issue_number":<the unit's issue number>}
// where the unit body is the compact JSON text {"assigned_card_id":..,"product_id":..,
// "serial_id":..,"state":..} of `assigned_card_id` (null when none), the stored product id,
// `serial_id` and `new_state` (the state and card passed in, not the stored ones), as
// `update_unit_state_edit` (pending_edit_queue.h) builds it. Each call queues a new row;
// earlier rows for the unit stay.
//
// Never fails to its caller: a read error, a missing unit, a unit without an issue number
// or an insert error each logs one line (through `common::log_line`) and queues nothing:
//   [queue_unit_state_edit] DB error reading unit {serial_id}: {store error message}
//   [queue_unit_state_edit] Unit {serial_id} not found
//   [queue_unit_state_edit] Unit {serial_id} has no github_issue_number — skipping GH write-back
//   [queue_unit_state_edit] Failed to insert pending edit for {serial_id}: {store error message}
// Nothing is logged on success. Safe to call from any thread; the store's lock is held only
// inside each store operation, so the unit may change between the read and the insert.
void queue_unit_state_edit(service::db::SqliteStore& store, std::string_view serial_id,
                           std::string_view new_state,
                           const std::optional<std::string>& assigned_card_id);

}  // namespace app::dashboard

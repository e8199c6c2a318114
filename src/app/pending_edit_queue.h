// The pending-edit queue's write side: the entity and edit types of queued edits, their
// payloads, and the queueing itself.
//
// A queued edit is a row of the store's `pending_edits` table that a flush loop replays
// later against GitHub. Every edit type belongs to one entity type: "UpdateCardBody",
// "UpdateCardTitle" and "SaveNote" to "card" (the card id is the entity id),
// "UpdateUnitState" to "serial_instance" (the unit's serial id). Payloads are compact JSON
// with object keys in ascending byte order; invalid UTF-8 in a text is written as U+FFFD.
//
// Every function runs on the caller's thread and keeps none of its arguments. The payload
// and edit builders are pure; `queue_edit` inserts one row through
// `SqliteStore::queue_pending_edit` (which holds the store's mutex for that insert only),
// checks no earlier row and logs nothing; its error is the store's, unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/db/sqlite.h"

namespace app {

// The `entity_type` of a queued edit.
namespace pending_entity {
inline constexpr std::string_view kCard = "card";
inline constexpr std::string_view kSerialInstance = "serial_instance";
}  // namespace pending_entity

// The `edit_type` of a queued edit.
namespace pending_edit_type {
inline constexpr std::string_view kUpdateCardBody = "UpdateCardBody";
inline constexpr std::string_view kUpdateCardTitle = "UpdateCardTitle";
inline constexpr std::string_view kUpdateUnitState = "UpdateUnitState";
inline constexpr std::string_view kSaveNote = "SaveNote";
}  // namespace pending_edit_type

// A unit's new state as an "UpdateUnitState" edit writes it to the unit's issue.
struct UnitStateChange {
  std::string serial_id;
  std::string product_id;
  std::string state;                            // the new state
  std::optional<std::string> assigned_card_id;  // none: written as null
  std::int64_t issue_number = 0;                // the unit's GitHub issue
};

// The "UpdateCardBody" payload: {"body": <rendered body>, "issue_number": <n>}.
std::string update_card_body_payload(std::string_view rendered_body, std::int64_t issue_number);

// The "UpdateCardTitle" payload: {"issue_number": <n>, "title": <title>}.
std::string update_card_title_payload(std::int64_t issue_number, std::string_view title);

// The "SaveNote" payload: {"card_id": <text>, "content": <text>} and, when `issue_number` is
// given, "issue_number": <integer> after them.
std::string save_note_payload(std::string_view card_id, std::string_view content,
                              std::optional<std::int64_t> issue_number);

// The "UpdateUnitState" payload: {"body": <unit body>, "issue_number": <n>}, where the unit
// body is itself the compact JSON text {"assigned_card_id": <text or null>, "product_id":
// <text>, "serial_id": <text>, "state": <text>} of `change`.
std::string update_unit_state_payload(const UnitStateChange& change);

// One edit to queue: the row's fields that the queueing does not fill in.
struct NewPendingEdit {
  std::string_view entity_type;  // a `pending_entity` constant
  std::string entity_id;
  std::string_view edit_type;  // a `pending_edit_type` constant
  std::string payload;
};

// The edits: "UpdateCardBody", "UpdateCardTitle" and "SaveNote" of the card `card_id`, and
// "UpdateUnitState" of the unit `change.serial_id`, each with its payload above.
NewPendingEdit update_card_body_edit(std::string_view card_id, std::string_view rendered_body,
                                     std::int64_t issue_number);
NewPendingEdit update_card_title_edit(std::string_view card_id, std::int64_t issue_number,
                                      std::string_view title);
NewPendingEdit save_note_edit(std::string_view card_id, std::string_view content,
                              std::optional<std::int64_t> issue_number);
NewPendingEdit update_unit_state_edit(const UnitStateChange& change);

// Inserts `edit` as a new row: `created_at` the current UTC time, `retry_count` 0, no
// `last_attempted_at` (see `SqliteStore::queue_pending_edit`).
[[nodiscard]] service::db::DbResult<void> queue_edit(service::db::SqliteStore& store,
                                                     const NewPendingEdit& edit);

}  // namespace app

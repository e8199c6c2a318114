/*
 * Builds the payloads and the `NewPendingEdit` records of queued edits, and inserts them into the
 * store. Each `*_edit` builder pairs an entity type, an entity id and an edit type with the text
 * from its matching `*_payload` function. `queue_edit` forwards those four fields to the store
 * unchanged. Every payload is one compact JSON text made from a `common::Json` value.
 */
#include "app/pending_edit_queue.h"

#include "common/json.h"

namespace app {

// Every payload is built as `common::Json`, whose objects are maps ordered by key, so the
// keys come out in byte order.

std::string update_card_body_payload(std::string_view rendered_body, std::int64_t issue_number) {
  return common::to_compact_json(
      common::Json{{"body", std::string(rendered_body)}, {"issue_number", issue_number}});
}

std::string update_card_title_payload(std::int64_t issue_number, std::string_view title) {
  return common::to_compact_json(
      common::Json{{"issue_number", issue_number}, {"title", std::string(title)}});
}

std::string save_note_payload(std::string_view card_id, std::string_view content,
                              std::optional<std::int64_t> issue_number) {
  common::Json payload{{"card_id", std::string(card_id)}, {"content", std::string(content)}};
  // The key is left out, not written as null, when no issue number is given; for example ("c1",
  // "hi", 7) adds "issue_number": 7 after "card_id" and "content".
  if (issue_number) payload["issue_number"] = *issue_number;
  return common::to_compact_json(payload);
}

std::string update_unit_state_payload(const UnitStateChange& change) {
  common::Json body = common::Json::object();
  // Unlike `save_note_payload`, a missing value here keeps its key and is written as an explicit
  // null.
  body["assigned_card_id"] =
      change.assigned_card_id ? common::Json(*change.assigned_card_id) : common::Json(nullptr);
  body["product_id"] = change.product_id;
  body["serial_id"] = change.serial_id;
  body["state"] = change.state;
  common::Json payload = common::Json::object();
  // The unit body is nested as a JSON string, not an object, so its quotes are escaped inside the
  // outer payload; a reader must parse "body" a second time.
  payload["body"] = common::to_compact_json(body);
  payload["issue_number"] = change.issue_number;
  return common::to_compact_json(payload);
}

NewPendingEdit update_card_body_edit(std::string_view card_id, std::string_view rendered_body,
                                     std::int64_t issue_number) {
  return {pending_entity::kCard, std::string(card_id), pending_edit_type::kUpdateCardBody,
          update_card_body_payload(rendered_body, issue_number)};
}

NewPendingEdit update_card_title_edit(std::string_view card_id, std::int64_t issue_number,
                                      std::string_view title) {
  return {pending_entity::kCard, std::string(card_id), pending_edit_type::kUpdateCardTitle,
          update_card_title_payload(issue_number, title)};
}

NewPendingEdit save_note_edit(std::string_view card_id, std::string_view content,
                              std::optional<std::int64_t> issue_number) {
  return {pending_entity::kCard, std::string(card_id), pending_edit_type::kSaveNote,
          save_note_payload(card_id, content, issue_number)};
}

NewPendingEdit update_unit_state_edit(const UnitStateChange& change) {
  // The entity id is the unit's serial id rather than a card id, matching the "serial_instance"
  // entity type.
  return {pending_entity::kSerialInstance, change.serial_id, pending_edit_type::kUpdateUnitState,
          update_unit_state_payload(change)};
}

service::db::DbResult<void> queue_edit(service::db::SqliteStore& store,
                                       const NewPendingEdit& edit) {
  // The store's error is returned as it is; nothing is retried or logged here.
  return store.queue_pending_edit(edit.entity_type, edit.entity_id, edit.edit_type, edit.payload);
}

}  // namespace app

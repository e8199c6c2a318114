// Putting a serialised product unit on a card and taking it off again, directly on the
// local store.
//
// Both operations are free functions without state, run synchronously on the caller's
// thread, read no clock and queue no pending edit. Removal is one store operation, so a
// change another thread (a sync cycle, an assignment) commits meanwhile is never undone.
// Assignment writes the unit only while it is still as read: a unit another thread changes
// in between is read and decided on again, never written over blindly. Decided on again, an
// assignable unit is still moved to the card asked for, as when the two ran one after the
// other: two assignments of one "Returned" (or "Processing") unit to two cards at once both
// answer `Assigned`, and the unit ends on the card of the one written last. Of two
// assignments of one "Available" unit, the one written first makes it "Assigned", and the
// other answers `NeedsReassignment` (or `Assigned`, when both asked for one card).
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "app/states.h"
#include "service/db/sqlite.h"

namespace app::dashboard {

// The unit states from which a unit may be assigned, compared exactly. Of these only
// "Available" changes on assignment (to "Assigned"); the others keep their state text.
inline constexpr std::array<std::string_view, 3> ASSIGNABLE_UNIT_STATES = {
    unit_state::kAvailable, unit_state::kReturned, unit_state::kProcessing};

// The outcome of `try_assign_unit`.
struct AssignResult {
  // The unit is on the requested card, in state `new_state`.
  struct Assigned {
    std::string new_state;
    bool operator==(const Assigned&) const = default;
  };
  // Nothing was written: the unit is in a state that cannot be assigned. `current_card_id`
  // is the card holding it (empty when none), `current_state` its state.
  struct NeedsReassignment {
    std::string current_card_id;
    std::string current_state;
    bool operator==(const NeedsReassignment&) const = default;
  };
  // The unit does not exist, or the store failed (the failure was logged).
  struct NotFound {
    bool operator==(const NotFound&) const = default;
  };

  std::variant<Assigned, NeedsReassignment, NotFound> outcome;

  bool operator==(const AssignResult&) const = default;
};

// Assigned { new_state: "<text>" }, NeedsReassignment { current_card_id: "<text>",
// current_state: "<text>" } or NotFound; texts quoted as common::debug_quote does.
std::string to_debug(const AssignResult& result);

// Puts the unit `serial_id` on the card `card_id`, with `assigned_at` (the caller's time
// text) stored unchanged:
//   - a unit already on `card_id` answers `Assigned` with its current state, whatever that
//     is, and nothing is written;
//   - a unit in an assignable state is written with its new state, the card and the time,
//     whatever card it was on, and answers `Assigned`;
//   - any other unit answers `NeedsReassignment`, nothing written;
//   - no unit answers `NotFound`.
// The answer is decided from the unit as it stands when it is written: should another writer
// change the unit between the read and the write, nothing is written and the unit is read
// and decided on again.
// A store failure (including the foreign-key refusal of a card id without a stored card)
// logs "[try_assign_unit] DB error reading unit <serial id>: <message>" or "... updating
// unit ..." and answers `NotFound`; a failed update leaves the unit as it was. The card's
// product references are not touched. `store` is borrowed for the call only.
[[nodiscard]] AssignResult try_assign_unit(service::db::SqliteStore& store,
                                           std::string_view serial_id, std::string_view card_id,
                                           std::string_view assigned_at);

// The product references `refs_json` (a card's stored list) without every reference to the
// unit `serial_id`, written as compact JSON; the others stay in order, and text that does not
// parse counts as no references ("[]"). Pure.
std::string product_refs_without_unit(std::string_view refs_json, std::string_view serial_id);

// Takes the unit `serial_id` off its card, in one store operation
// (`SqliteStore::release_serial_instance`): drops every product reference to the unit from
// the stored card that holds it, changing nothing else of that card (the other references
// stay in order; references that do not parse count as none, so the card is stored with
// "[]"), and makes the unit "Available" with no card and no time. Failing to find, read or
// write the card does not stop the release; a failed release leaves the card's references
// too; a serial id that names no unit succeeds without change. Errors: "DB
// error reading unit <serial id>: <message>" and "DB error removing unit <serial id>:
// <message>", the store's message form. Logs nothing. `store` is borrowed for the call
// only.
[[nodiscard]] std::expected<void, std::string> remove_unit_from_card(
    service::db::SqliteStore& store, std::string_view serial_id);

}  // namespace app::dashboard

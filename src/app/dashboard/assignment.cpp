/*
 * Carries out unit assignment and removal directly on the store and renders an assignment result
 * as debug text. `try_assign_unit` loops: it reads the unit, returns as soon as the unit is
 * missing, already on the card or not assignable, and otherwise issues a conditional write that
 * only lands if the row is unchanged since the read. `remove_unit_from_card` hands the whole
 * release to the store, passing a callback that rewrites the holding card's reference list. Store
 * failures become text built by `unit_error_text`: logged by assignment, returned by removal.
 */
#include "app/dashboard/assignment.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/service_client.h"
#include "common/debug_form.h"
#include "common/log.h"

namespace app::dashboard {
namespace {

// "DB error <doing> unit <serial id>: <the store's message>".
std::string unit_error_text(std::string_view doing, std::string_view serial_id,
                            std::string_view message) {
  return "DB error " + std::string(doing) + " unit " + std::string(serial_id) + ": " +
         std::string(message);
}

bool is_assignable(std::string_view state) {
  return std::ranges::find(ASSIGNABLE_UNIT_STATES, state) != ASSIGNABLE_UNIT_STATES.end();
}

}  // namespace

std::string to_debug(const AssignResult& result) {
  // A visitor with one overload per variant alternative; `std::visit` calls the one matching the
  // alternative `outcome` holds.
  struct Form {
    std::string operator()(const AssignResult::Assigned& value) const {
      return common::debug_struct("Assigned",
                                  {{"new_state", common::debug_quote(value.new_state)}});
    }
    std::string operator()(const AssignResult::NeedsReassignment& value) const {
      return common::debug_struct("NeedsReassignment",
                                  {{"current_card_id", common::debug_quote(value.current_card_id)},
                                   {"current_state", common::debug_quote(value.current_state)}});
    }
    std::string operator()(const AssignResult::NotFound&) const { return "NotFound"; }
  };
  return std::visit(Form{}, result.outcome);
}

AssignResult try_assign_unit(service::db::SqliteStore& store, std::string_view serial_id,
                             std::string_view card_id, std::string_view assigned_at) {
  // The write is a compare-and-set on the unit as read: when another writer changed the unit
  // in between, nothing is written and the answer is worked out again from the unit as it
  // now stands. Each retry follows a write that did succeed.
  while (true) {
    auto unit = store.get_serial_instance(serial_id);
    if (!unit) {
      common::log_line("[try_assign_unit] " +
                       unit_error_text("reading", serial_id, unit.error().to_message()));
      return {AssignResult::NotFound{}};
    }
    // The outer layer of `unit` reports a store failure; an empty inner value means no unit has
    // that serial id.
    if (!*unit) return {AssignResult::NotFound{}};
    const service::db::SerialInstanceRow& row = **unit;
    // Checked before assignability, so a unit already on this card answers `Assigned` even from a
    // state that could not be assigned.
    if (row.assigned_card_id == card_id) return {AssignResult::Assigned{row.state}};
    if (!is_assignable(row.state)) {
      return {AssignResult::NeedsReassignment{row.assigned_card_id.value_or(""), row.state}};
    }
    // Only "Available" changes; a "Returned" unit, for example, keeps "Returned" and just moves to
    // the new card.
    const std::string new_state(row.state == unit_state::kAvailable ? unit_state::kAssigned
                                                                    : std::string_view(row.state));
    // `row` is the expected prior value; the result is false when the stored unit no longer
    // matches it.
    auto updated = store.update_serial_state_if(row, new_state, std::string(card_id),
                                                std::string(assigned_at));
    if (!updated) {
      common::log_line("[try_assign_unit] " +
                       unit_error_text("updating", serial_id, updated.error().to_message()));
      return {AssignResult::NotFound{}};
    }
    // False means nothing was written, so the loop reads the unit again.
    if (*updated) return {AssignResult::Assigned{new_state}};
  }
}

std::string product_refs_without_unit(std::string_view refs_json, std::string_view serial_id) {
  std::vector<ProductRef> refs = product_refs_or_empty(refs_json);
  std::erase_if(refs, [&](const ProductRef& ref) { return ref.serial_id == serial_id; });
  return product_refs_to_json(refs);
}

std::expected<void, std::string> remove_unit_from_card(service::db::SqliteStore& store,
                                                       std::string_view serial_id) {
  auto released = store.release_serial_instance(
      serial_id, unit_state::kAvailable, [serial_id](std::string_view refs_json) {
        return product_refs_without_unit(refs_json, serial_id);
      });
  if (!released) {
    // A failure at the `ReadUnit` step reads as "reading"; a failure at any other step reads as
    // "removing".
    const bool reading = released.error().step == service::db::ReleaseError::Step::ReadUnit;
    return std::unexpected(unit_error_text(reading ? "reading" : "removing", serial_id,
                                           released.error().to_message()));
  }
  return {};
}

}  // namespace app::dashboard

// The texts of the unit states and shipment statuses the core acts on. States and statuses
// are plain text, stored and compared exactly (case-sensitive, byte for byte); a unit or a
// card may hold any other text as well (a unit issue's own state, an order's unknown
// fulfilment status), which passes through unchanged. Header-only constants.
#pragma once

#include <string_view>

// The state of a serialised unit (`SerialInstanceRow::state`).
namespace app::unit_state {

// Ready to ship; the one state that assignment to a card changes (to `kAssigned`).
inline constexpr std::string_view kAvailable = "Available";
inline constexpr std::string_view kAssigned = "Assigned";
inline constexpr std::string_view kProcessing = "Processing";
// The return path, one step at a time: `kDelivered` -> `kReturnInitiated` ->
// `kReturnInTransit` -> `kReturned`.
inline constexpr std::string_view kDelivered = "Delivered";
inline constexpr std::string_view kReturnInitiated = "Return Initiated";
inline constexpr std::string_view kReturnInTransit = "Return In Transit";
inline constexpr std::string_view kReturned = "Returned";

}  // namespace app::unit_state

// The shipment status of a card (`CardRow::shipment_status`). "Delivered", "Return In
// Transit" and "Returned" are the texts of the unit states of the same name.
namespace app::shipment_status {

// An order without fulfilment status.
inline constexpr std::string_view kUnfulfilled = "Unfulfilled";
inline constexpr std::string_view kInTransit = "In Transit";
inline constexpr std::string_view kDelivered = unit_state::kDelivered;
inline constexpr std::string_view kReturnInTransit = unit_state::kReturnInTransit;
// Starts the card's archive lifecycle.
inline constexpr std::string_view kReturned = unit_state::kReturned;

}  // namespace app::shipment_status

// The entries of the dashboard's status filter that are not statuses.
namespace app::status_filter {

// Stands for the unassigned-card flag; never matched as a status proper.
inline constexpr std::string_view kUnassigned = "Unassigned";

}  // namespace app::status_filter

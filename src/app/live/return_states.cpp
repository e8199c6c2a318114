#include "app/live/return_states.h"

#include <algorithm>
#include <set>

#include "app/dashboard/pending_edit_flusher.h"
#include "app/states.h"
#include "common/log.h"

namespace app {
namespace {

using integrations::shopify::ReverseDeliveryTracking;
using integrations::shopify::ShopifyGraphqlClient;
using integrations::shopify::ShopifyReturn;
using integrations::shopify::TrackingStatus;
using service::db::SerialInstanceRow;
using unit_state::kDelivered;
using unit_state::kReturned;
using unit_state::kReturnInitiated;
using unit_state::kReturnInTransit;

constexpr std::string_view kLogPrefix = "[sync_return_states] ";

bool is_on_return_path(std::string_view state) {
  return state == kDelivered || state == kReturnInitiated || state == kReturnInTransit;
}

bool has_delivered(const std::vector<ReverseDeliveryTracking>& deliveries) {
  return std::ranges::any_of(deliveries, [](const ReverseDeliveryTracking& delivery) {
    return delivery.status.kind == TrackingStatus::Kind::Delivered;
  });
}

// The units of `card` on the return path, in reference order, each serial id once and none
// that already took a step in this call. A reference whose unit cannot be read gives none.
std::vector<SerialInstanceRow> units_on_return_path(service::db::SqliteStore& store,
                                                    const RecipientCardSnapshot& card,
                                                    const std::set<std::string>& stepped) {
  std::vector<SerialInstanceRow> units;
  for (const ProductRef& ref : card.product_refs) {
    if (!ref.serial_id || stepped.contains(*ref.serial_id)) continue;
    const bool listed = std::ranges::any_of(
        units, [&](const SerialInstanceRow& unit) { return unit.serial_id == *ref.serial_id; });
    if (listed) continue;
    auto unit = store.get_serial_instance(*ref.serial_id);
    if (!unit || !*unit || !is_on_return_path((*unit)->state)) continue;
    units.push_back(std::move(**unit));
  }
  return units;
}

// The tracking of the order's first active return: delivered when one of its reverse
// deliveries is, else in transit when one is, else none. A failed query is logged and gives
// none; later active returns are not asked.
std::optional<TrackingStatus> first_active_return_tracking(
    const ShopifyGraphqlClient& graphql, const std::vector<ShopifyReturn>& returns) {
  const auto active = std::ranges::find_if(returns, [](const ShopifyReturn& item) {
    return integrations::shopify::is_active_return(item.status);
  });
  if (active == returns.end()) return std::nullopt;
  auto deliveries = graphql.fetch_return_tracking(active->id);
  if (!deliveries) {
    common::log_line(std::string(kLogPrefix) + "Failed to query tracking for return " + active->id +
                     ": " + deliveries.error().to_message());
    return std::nullopt;
  }
  std::optional<TrackingStatus> tracking;
  for (const ReverseDeliveryTracking& delivery : *deliveries) {
    if (delivery.status.kind == TrackingStatus::Kind::Delivered) return delivery.status;
    if (delivery.status.kind == TrackingStatus::Kind::InTransit) tracking = delivery.status;
  }
  return tracking;
}

// Delivered when the first return, active or not, whose tracking can be read has a delivered
// reverse delivery; else none. Failed queries are passed over without a log line.
std::optional<TrackingStatus> first_readable_return_tracking(
    const ShopifyGraphqlClient& graphql, const std::vector<ShopifyReturn>& returns) {
  for (const ShopifyReturn& item : returns) {
    auto deliveries = graphql.fetch_return_tracking(item.id);
    if (!deliveries) continue;
    if (has_delivered(*deliveries)) return TrackingStatus{TrackingStatus::Kind::Delivered, {}};
    return std::nullopt;
  }
  return std::nullopt;
}

// Writes the step of `unit` from its state as read to `next` and queues its write-back,
// keeping the card and assignment time as read. The queries ran between the read and this
// write, so the step is written only while the unit still has the state, card and time read:
// a unit the operator moved meanwhile is left as the operator left it, with nothing queued.
void apply_step(service::db::SqliteStore& store, const SerialInstanceRow& unit,
                const std::string& next) {
  common::log_line(std::string(kLogPrefix) + unit.serial_id + " " + unit.state + " -> " + next);
  auto written = store.update_serial_state_if(unit, next, unit.assigned_card_id, unit.assigned_at);
  if (!written) {
    common::log_line(std::string(kLogPrefix) + "Failed to update " + unit.serial_id + ": " +
                     written.error().to_message());
    return;
  }
  if (!*written) {
    common::log_line(std::string(kLogPrefix) + unit.serial_id +
                     " changed while its returns were read; step not written");
    return;
  }
  dashboard::queue_unit_state_edit(store, unit.serial_id, next, unit.assigned_card_id);
}

}  // namespace

std::optional<std::string> next_return_state(std::string_view current_state, bool has_active_return,
                                             const std::optional<TrackingStatus>& tracking) {
  const bool delivered = tracking && tracking->kind == TrackingStatus::Kind::Delivered;
  const bool in_transit = tracking && tracking->kind == TrackingStatus::Kind::InTransit;
  if (current_state == kDelivered && has_active_return) return std::string(kReturnInitiated);
  if (current_state == kReturnInitiated && (in_transit || delivered)) {
    return std::string(kReturnInTransit);
  }
  if (current_state == kReturnInTransit && delivered) return std::string(kReturned);
  return std::nullopt;
}

void sync_return_states(const ShopifyGraphqlClient& graphql, service::db::SqliteStore& store,
                        const std::vector<RecipientCardSnapshot>& cards) {
  std::set<std::string> stepped;
  for (const RecipientCardSnapshot& card : cards) {
    if (!card.shopify_order_id || card.shopify_order_id->empty()) continue;
    const std::vector<SerialInstanceRow> units = units_on_return_path(store, card, stepped);
    if (units.empty()) continue;

    auto returns = graphql.fetch_order_returns(*card.shopify_order_id);
    if (!returns) {
      common::log_line(std::string(kLogPrefix) + "Failed to query returns for order " +
                       *card.shopify_order_id + ": " + returns.error().to_message());
      continue;
    }
    if (returns->empty()) continue;
    const bool has_active = std::ranges::any_of(*returns, [](const ShopifyReturn& item) {
      return integrations::shopify::is_active_return(item.status);
    });

    // The phases read the states as collected, so a unit moved in one phase is not seen by
    // the next.
    const auto step = [&](const SerialInstanceRow& unit,
                          const std::optional<TrackingStatus>& tracking) {
      const std::optional<std::string> next = next_return_state(unit.state, has_active, tracking);
      if (!next) return;
      apply_step(store, unit, *next);
      stepped.insert(unit.serial_id);
    };
    for (const SerialInstanceRow& unit : units) {
      if (unit.state == kDelivered) step(unit, std::nullopt);
    }
    for (const SerialInstanceRow& unit : units) {
      if (unit.state == kReturnInitiated)
        step(unit, first_active_return_tracking(graphql, *returns));
    }
    for (const SerialInstanceRow& unit : units) {
      if (unit.state == kReturnInTransit) {
        step(unit, first_readable_return_tracking(graphql, *returns));
      }
    }
  }
}

}  // namespace app

/*
 * Converts between recipient cards, the snapshots the dashboard shows and the store's card rows.
 * `map_snapshot` builds a snapshot from a card and stamps it with the current time.
 * `snapshot_to_card_row` flattens a snapshot for the store, turning its time into whole seconds
 * and its product references into JSON text. `card_row_to_snapshot_with_recipient` rebuilds a
 * snapshot from a stored row and, when given one, fills the recipient's fields from that
 * recipient's row.
 */
#include "app/live/snapshots.h"

#include <chrono>
#include <utility>

#include "common/clock.h"
#include "integrations/recipient_reader.h"

namespace app {
namespace {

using std::chrono::system_clock;

// Whole seconds since the epoch, truncated: a time 90.7 s after the epoch gives 90. An absent
// time, or one before the epoch, gives none, so no negative count reaches the row.
std::optional<std::int64_t> whole_seconds_since_epoch(
    const std::optional<system_clock::time_point>& time) {
  if (!time || *time < system_clock::time_point()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count();
}

}  // namespace

RecipientCardSnapshot map_snapshot(const RecipientCard& card) {
  RecipientCardSnapshot snapshot;
  snapshot.recipient_id = card.recipient_id;
  snapshot.recipient_name = card.recipient_name;
  snapshot.discord_username = card.discord_username;
  snapshot.discord_user_id = card.discord_user_id;
  snapshot.shopify_customer_id = card.shopify_customer_id;
  snapshot.shopify_order_id = card.shopify_order_id;
  snapshot.email = card.email;
  snapshot.shipment_status = card.shipment_status;
  snapshot.shipment_status_date = card.shipment_status_date;
  snapshot.product_names = card.product_names;
  snapshot.notes = card.notes;
  snapshot.partial_data = card.partial_data;
  // This is the only field not taken from the card; the fields the card lacks keep their defaults.
  snapshot.last_updated_at = common::system_now();
  return snapshot;
}

service::db::CardRow snapshot_to_card_row(const RecipientCardSnapshot& snapshot) {
  service::db::CardRow row;
  row.card_id = snapshot.recipient_id;
  row.recipient_name = snapshot.recipient_name;
  row.shopify_order_id = snapshot.shopify_order_id;
  row.shopify_customer_id = snapshot.shopify_customer_id;
  row.email = snapshot.email;
  row.shipment_status = snapshot.shipment_status;
  row.shipment_status_date = snapshot.shipment_status_date;
  row.partial_data = snapshot.partial_data;
  row.is_unassigned = snapshot.is_unassigned;
  row.unassigned_customer_name = snapshot.unassigned_customer_name;
  // Only whole seconds are stored, so reading the row back yields the time with its fraction gone.
  row.last_updated_at = whole_seconds_since_epoch(snapshot.last_updated_at);
  row.product_names = snapshot.product_names;
  row.product_refs_json = product_refs_to_json(snapshot.product_refs);
  row.notes = snapshot.notes;
  return row;
}

RecipientCardSnapshot card_row_to_snapshot(service::db::CardRow row) {
  return card_row_to_snapshot_with_recipient(std::move(row), nullptr);
}

RecipientCardSnapshot card_row_to_snapshot_with_recipient(
    service::db::CardRow row, const service::db::RecipientRow* recipient) {
  RecipientCardSnapshot snapshot;
  snapshot.recipient_id = std::move(row.card_id);
  // A stored row without a name gives an empty name rather than none.
  snapshot.recipient_name = std::move(row.recipient_name).value_or(std::string());
  snapshot.shopify_customer_id = std::move(row.shopify_customer_id);
  snapshot.shopify_order_id = std::move(row.shopify_order_id);
  snapshot.email = std::move(row.email);
  snapshot.shipment_status = std::move(row.shipment_status);
  snapshot.shipment_status_date = std::move(row.shipment_status_date);
  snapshot.product_names = std::move(row.product_names);
  // Parsed from the stored JSON text; text that does not parse gives an empty list.
  snapshot.product_refs = product_refs_or_empty(row.product_refs_json);
  snapshot.notes = std::move(row.notes);
  snapshot.partial_data = row.partial_data;
  snapshot.is_unassigned = row.is_unassigned;
  snapshot.unassigned_customer_name = std::move(row.unassigned_customer_name);
  if (row.last_updated_at) {
    snapshot.last_updated_at = system_clock::time_point(std::chrono::seconds(*row.last_updated_at));
  }
  // Without a recipient row, the Discord, purpose, vision and recipient product fields keep their
  // defaults.
  if (recipient != nullptr) {
    snapshot.discord_username = recipient->discord_username;
    snapshot.discord_user_id = recipient->discord_user_id;
    snapshot.purpose = recipient->purpose;
    snapshot.purpose_color = recipient->purpose_color;
    snapshot.vision_rx_od = recipient->vision_rx_od;
    snapshot.vision_rx_os = recipient->vision_rx_os;
    // The recipient row holds these lists as comma-joined text, as written by the sync cycle's
    // `recipient_row`; splitting turns them back into lists.
    snapshot.recipient_product_names = integrations::split_comma_list(recipient->product_names);
    snapshot.recipient_product_shopify_urls =
        integrations::split_comma_list(recipient->product_shopify_urls);
  }
  return snapshot;
}

}  // namespace app

// Conversions between the card records of the live client: card snapshots as the dashboard
// receives them, the store's card rows, and the card record of a recipient.
//
// All functions are pure apart from `map_snapshot`, which reads the wall clock
// (`common::system_now`); all are thread-safe, cannot fail and keep none of their arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/service_client.h"
#include "service/db/sqlite_rows.h"

namespace app {

// A recipient's card as a record of its own; `map_snapshot` turns it into a snapshot.
struct RecipientCard {
  std::string recipient_id;  // the card id
  std::string recipient_name;
  std::optional<std::string> discord_username;
  std::optional<std::string> discord_user_id;
  std::optional<std::string> shopify_customer_id;
  std::optional<std::string> shopify_order_id;
  std::optional<std::string> email;
  std::optional<std::string> shipment_status;
  std::optional<std::string> shipment_status_date;
  std::vector<service::db::NoteEntry> notes;
  std::vector<std::string> product_names;
  bool partial_data = false;

  bool operator==(const RecipientCard&) const = default;
};

// The snapshot of `card`: its fields copied, no product references, not unassigned, no
// unassigned name, purpose, colour, vision values or recipient product lists, and
// `last_updated_at` the current time, read once.
RecipientCardSnapshot map_snapshot(const RecipientCard& card);

// The store row of `snapshot`: card id = `recipient_id`, no recipient id and no issue number
// (the store keeps a stored issue number), `last_updated_at` as whole seconds since the Unix
// epoch (fraction dropped; none for none or a time before the epoch), `product_refs` as
// their compact JSON text. The Discord fields, purpose, colour, vision values and recipient
// product lists belong to the recipient's row and are not carried.
service::db::CardRow snapshot_to_card_row(const RecipientCardSnapshot& snapshot);

// `card_row_to_snapshot_with_recipient(row, nullptr)`.
RecipientCardSnapshot card_row_to_snapshot(service::db::CardRow row);

// The snapshot of the stored card `row`, joined with the stored recipient of its card id
// (`recipient` may be null: no recipient). From the row: id, name (empty when none), order,
// customer, e-mail, status and its date, product names, notes, the two flags, the
// unassigned name, `last_updated_at` (the epoch plus the stored seconds) and the product
// references read from `product_refs_json` (a text that does not read gives none, silently).
// From the recipient: the Discord fields, purpose, colour, vision values and the two
// product lists split at commas (`integrations::split_comma_list`); none or empty without
// one. The row's `recipient_id` and issue number are not carried. `recipient` is only read
// during the call.
RecipientCardSnapshot card_row_to_snapshot_with_recipient(
    service::db::CardRow row, const service::db::RecipientRow* recipient);

}  // namespace app

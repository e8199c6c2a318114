// The records the dashboard receives from its data client.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "service/db/sqlite.h"

namespace app {

// One product on a card, with the unit assigned to the card for it (if any).
struct ProductRef {
  std::string product_id;
  std::optional<std::string> serial_id;

  bool operator==(const ProductRef&) const = default;
};

// The stored JSON form of a card's product list: a compact array of objects, each with
// "product_id" then "serial_id" (null for none); "[]" when empty.
std::string product_refs_to_json(const std::vector<ProductRef>& refs);

// Reads that form strictly: "product_id" must be a string; "serial_id" may be a string, null
// or absent; other keys are ignored; a key given twice, or any other shape, fails with a
// text saying why.
std::expected<std::vector<ProductRef>, std::string> product_refs_from_json(std::string_view text);

// One card as the dashboard receives it.
struct RecipientCardSnapshot {
  std::string recipient_id;  // the card id
  std::string recipient_name;
  std::optional<std::string> discord_username;
  std::optional<std::string> discord_user_id;
  std::optional<std::string> shopify_customer_id;
  std::optional<std::string> shopify_order_id;
  std::optional<std::string> email;
  std::optional<std::string> shipment_status;
  std::optional<std::string> shipment_status_date;
  std::vector<std::string> product_names;
  std::vector<ProductRef> product_refs;
  std::vector<service::db::NoteEntry> notes;
  bool partial_data = false;
  std::optional<std::chrono::system_clock::time_point> last_updated_at;
  bool is_unassigned = false;
  std::optional<std::string> unassigned_customer_name;
  std::optional<std::string> purpose;
  std::optional<std::string> purpose_color;
  std::optional<std::string> vision_rx_od;
  std::optional<std::string> vision_rx_os;
  std::vector<std::string> recipient_product_names;
  std::vector<std::string> recipient_product_shopify_urls;

  bool operator==(const RecipientCardSnapshot&) const = default;
};

}  // namespace app

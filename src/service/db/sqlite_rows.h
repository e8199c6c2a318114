// The rows the local store's operations take and return: plain records, passed by value.
// Kept apart from the store so that records can be used without the SQLite library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace service::db {

// One dated note of a card. Two notes are the same note when both texts are equal.
struct NoteEntry {
  std::string date;  // the note's day; "YYYY-MM-DD" (UTC) for notes saved by the operator
  std::string content;

  bool operator==(const NoteEntry&) const = default;
};

// A card with its product names and notes.
struct CardRow {
  std::string card_id;
  std::optional<std::string> recipient_id;
  std::optional<std::string> recipient_name;
  std::optional<std::string> shopify_order_id;
  std::optional<std::string> shopify_customer_id;
  std::optional<std::string> email;
  std::optional<std::string> shipment_status;
  std::optional<std::string> shipment_status_date;
  bool partial_data = false;
  bool is_unassigned = false;
  std::optional<std::string> unassigned_customer_name;
  std::optional<std::int64_t> last_updated_at;  // whole seconds since the Unix epoch
  std::vector<std::string> product_names;
  std::string product_refs_json = "[]";
  std::vector<NoteEntry> notes;
  std::optional<std::int64_t> github_issue_number;

  bool operator==(const CardRow&) const = default;
};

// A note not yet written back to its card's issue.
struct UnsyncedNote {
  std::int64_t rowid = 0;
  std::string note_date;
  std::string content;

  bool operator==(const UnsyncedNote&) const = default;
};

// A recipient as written and as read back.
struct RecipientRow {
  std::string recipient_id;
  std::optional<std::string> github_item_id;
  std::optional<std::string> purpose;
  std::optional<std::string> purpose_color;
  std::optional<std::string> vision_rx_od;
  std::optional<std::string> vision_rx_os;
  std::string product_names;         // comma-separated list
  std::string product_shopify_urls;  // comma-separated list
  std::optional<std::string> discord_username;
  std::optional<std::string> discord_user_id;
  std::optional<std::string> avatar_hash;
  std::optional<std::string> avatar_gh_sha;

  bool operator==(const RecipientRow&) const = default;
};

struct ProductRow {
  std::string product_id;
  std::string name;
  std::optional<std::string> image_url;
  std::optional<std::string> shopify_product_url;
  std::optional<std::int64_t> github_issue_number;

  bool operator==(const ProductRow&) const = default;
};

// One serialised unit of a product.
struct SerialInstanceRow {
  std::string serial_id;
  std::string product_id;
  std::string state;  // unit state, compared exactly ("Available", "Return Initiated", ...)
  std::optional<std::string> assigned_card_id;
  std::optional<std::string> assigned_at;
  std::optional<std::int64_t> github_issue_number;

  bool operator==(const SerialInstanceRow&) const = default;
};

}  // namespace service::db

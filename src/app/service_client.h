// The records the dashboard receives from its data client, and the interface through which
// it sends the operator's edits and refreshes back.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/github/card_product_ref.h"
#include "service/db/catalog_item.h"
#include "service/db/sqlite_rows.h"

namespace app {

// Whether the dashboard's background service came up: `Live` when a readiness probe
// answered ready, `Degraded` when none did.
enum class ServiceMode { Live, Degraded };

// The printed form: "Live" or "Degraded" (the empty text for a value outside the
// enumeration); static storage.
std::string_view to_string(ServiceMode mode);

// One product on a card, with the unit assigned to the card for it (if any): the same record
// as a card issue body's product reference, with the same JSON form. The stored form of a
// card's product list is written by `product_refs_to_json` (a compact array of objects, each
// with "product_id" then "serial_id", null for none; "[]" when empty) and read strictly by
// `product_refs_from_json`.
using ProductRef = integrations::github::CardProductRef;
using integrations::github::product_refs_from_json;
using integrations::github::product_refs_or_empty;
using integrations::github::product_refs_to_json;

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

// Debug forms, as diagnostics print these records: the record's name and each field as
// "field: form" in declaration order, texts quoted and escaped, optional values as None or
// Some(...), lists in brackets, times as their UTC text to the second (a time before the
// epoch as the epoch). For example NoteEntry { date: "2026-01-01", content: "x" } and
// ProductRef { product_id: "p1", serial_id: Some("SN-1") }. Pure and thread-safe.
std::string to_debug(const service::db::NoteEntry& note);
std::string to_debug(const ProductRef& ref);
std::string to_debug(const RecipientCardSnapshot& snapshot);

// An overview of one recipient. No client of the core builds one yet.
struct RecipientSummary {
  std::string recipient_name;
  std::vector<std::string> product_names;
  std::optional<std::string> shipment_status;
  std::vector<std::string> serial_ids;
  std::optional<std::string> latest_note;

  bool operator==(const RecipientSummary&) const = default;
};

// The dashboard's data client. Every operation is called through a shared, read-only
// reference on the caller's thread; an implementation that changes its own state guards it
// with its own locks, so implementations must be safe to call from several threads. Errors
// are texts shown to the operator as they are.
//
// A client that supplies only `fetch_card_snapshots`, `refresh_all` and `refresh_recipient`
// is complete: the default bodies let every edit succeed without effect, find nothing in
// the catalogue and have no recipient summaries.
class DashboardActionClient {
 public:
  virtual ~DashboardActionClient() = default;

  // Every card the client can show.
  virtual std::vector<RecipientCardSnapshot> fetch_card_snapshots() const = 0;

  // Rebuilds the cards from their sources.
  [[nodiscard]] virtual std::expected<void, std::string> refresh_all() const = 0;

  // Rebuilds the card `recipient_id` (a card id).
  [[nodiscard]] virtual std::expected<void, std::string> refresh_recipient(
      std::string_view recipient_id) const = 0;

  // Creates a catalogue item in the package and returns its id. Default: the empty id.
  [[nodiscard]] virtual std::expected<std::string, std::string> add_item(
      std::string_view package_id, std::string_view name, std::optional<std::string> extra_text_1,
      std::optional<std::string> extra_text_2) const;

  // Removes a catalogue item. Default: succeeds.
  [[nodiscard]] virtual std::expected<void, std::string> remove_item(
      std::string_view item_id) const;

  // Renames a catalogue item. Default: succeeds.
  [[nodiscard]] virtual std::expected<void, std::string> rename_item(
      std::string_view item_id, std::string_view new_name) const;

  // Adds a note with `content` to the card `card_id`. Default: succeeds.
  [[nodiscard]] virtual std::expected<void, std::string> save_note(std::string_view card_id,
                                                                   std::string_view content) const;

  // The active catalogue items whose name contains `query`. Default: none.
  virtual std::vector<service::db::CatalogItem> search_item_catalog(std::string_view query) const;

  // An overview of the recipient `recipient_id`. Default: none.
  virtual std::optional<RecipientSummary> fetch_recipient_summary(
      std::string_view recipient_id) const;
};

}  // namespace app

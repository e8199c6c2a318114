/*
 * Gives `ServiceMode` its printed form and supplies the default bodies of the optional
 * `DashboardActionClient` operations. It also builds the debug forms of notes, product references
 * and card snapshots. The defaults succeed without effect or find nothing, so a client that
 * overrides only the fetch and the refresh operations still works. Each debug form is built
 * through `common::debug_struct`, and the snapshot form reuses the note and product-reference
 * forms for its lists.
 */
#include "app/service_client.h"

#include "common/debug_form.h"
#include "common/utc_time.h"

namespace app {

std::string_view to_string(ServiceMode mode) {
  switch (mode) {
    case ServiceMode::Live:
      return "Live";
    case ServiceMode::Degraded:
      return "Degraded";
  }
  // Reached only by a value outside the two enumerators, such as one cast from an integer; it
  // yields the empty view.
  return {};
}

std::expected<std::string, std::string> DashboardActionClient::add_item(
    std::string_view, std::string_view, std::optional<std::string>,
    std::optional<std::string>) const {
  // The default is a success holding the empty id, not an error, so the operator sees no failure
  // from a client without a catalogue.
  return std::string();
}

std::expected<void, std::string> DashboardActionClient::remove_item(std::string_view) const {
  return {};
}

std::expected<void, std::string> DashboardActionClient::rename_item(std::string_view,
                                                                    std::string_view) const {
  return {};
}

std::expected<void, std::string> DashboardActionClient::save_note(std::string_view,
                                                                  std::string_view) const {
  return {};
}

std::vector<service::db::CatalogItem> DashboardActionClient::search_item_catalog(
    std::string_view) const {
  return {};
}

std::optional<RecipientSummary> DashboardActionClient::fetch_recipient_summary(
    std::string_view) const {
  return std::nullopt;
}

std::string to_debug(const service::db::NoteEntry& note) {
  return common::debug_struct("NoteEntry", {{"date", common::debug_quote(note.date)},
                                            {"content", common::debug_quote(note.content)}});
}

std::string to_debug(const ProductRef& ref) {
  // A unit that has no serial id prints as None; one that has SN-1 prints as Some("SN-1").
  return common::debug_struct("ProductRef", {{"product_id", common::debug_quote(ref.product_id)},
                                             {"serial_id", common::debug_optional(ref.serial_id)}});
}

std::string to_debug(const RecipientCardSnapshot& s) {
  using common::debug_bool;
  using common::debug_list;
  using common::debug_optional;
  using common::debug_quote;
  // Each time point goes through `unix_seconds` before it is formatted, so the printed text is the
  // UTC time to the second.
  const auto utc = [](std::chrono::system_clock::time_point time) {
    return common::format_utc_seconds(common::unix_seconds(time));
  };
  // `to_debug` is an overload set and cannot be passed as an argument by name. This generic lambda
  // picks the overload by element type, so one helper serves both `product_refs` and `notes`.
  const auto each = [](const auto& record) { return to_debug(record); };
  // Fields are listed by hand in declaration order. A field added to `RecipientCardSnapshot` is
  // absent from this form until a line is added here, even though the defaulted `operator==`
  // already compares it.
  return common::debug_struct(
      "RecipientCardSnapshot",
      {
          {"recipient_id", debug_quote(s.recipient_id)},
          {"recipient_name", debug_quote(s.recipient_name)},
          {"discord_username", debug_optional(s.discord_username)},
          {"discord_user_id", debug_optional(s.discord_user_id)},
          {"shopify_customer_id", debug_optional(s.shopify_customer_id)},
          {"shopify_order_id", debug_optional(s.shopify_order_id)},
          {"email", debug_optional(s.email)},
          {"shipment_status", debug_optional(s.shipment_status)},
          {"shipment_status_date", debug_optional(s.shipment_status_date)},
          {"product_names", debug_list(s.product_names)},
          {"product_refs", debug_list(s.product_refs, each)},
          {"notes", debug_list(s.notes, each)},
          {"partial_data", debug_bool(s.partial_data)},
          {"last_updated_at", debug_optional(s.last_updated_at, utc)},
          {"is_unassigned", debug_bool(s.is_unassigned)},
          {"unassigned_customer_name", debug_optional(s.unassigned_customer_name)},
          {"purpose", debug_optional(s.purpose)},
          {"purpose_color", debug_optional(s.purpose_color)},
          {"vision_rx_od", debug_optional(s.vision_rx_od)},
          {"vision_rx_os", debug_optional(s.vision_rx_os)},
          {"recipient_product_names", debug_list(s.recipient_product_names)},
          {"recipient_product_shopify_urls", debug_list(s.recipient_product_shopify_urls)},
      });
}

}  // namespace app

#include "app/service_client.h"

#include "common/json.h"

namespace app {

std::string_view to_string(ServiceMode mode) {
  switch (mode) {
    case ServiceMode::Live:
      return "Live";
    case ServiceMode::Degraded:
      return "Degraded";
  }
  return {};
}

std::string product_refs_to_json(const std::vector<ProductRef>& refs) {
  common::Json array = common::Json::array();
  for (const ProductRef& ref : refs) {
    // Object keys come out in byte order, which is the field order here.
    common::Json object = common::Json::object();
    object["product_id"] = ref.product_id;
    object["serial_id"] = ref.serial_id ? common::Json(*ref.serial_id) : common::Json(nullptr);
    array.push_back(std::move(object));
  }
  return common::to_compact_json(array);
}

std::expected<std::vector<ProductRef>, std::string> product_refs_from_json(std::string_view text) {
  auto parsed = common::parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_array()) return std::unexpected("expected an array of product references");
  std::vector<ProductRef> refs;
  refs.reserve(parsed->size());
  for (const common::Json& item : *parsed) {
    if (!item.is_object()) return std::unexpected("expected a product reference object");
    auto product_id = item.find("product_id");
    if (product_id == item.end()) return std::unexpected("missing field `product_id`");
    if (!product_id->is_string()) return std::unexpected("`product_id` is not a string");
    ProductRef ref{product_id->get<std::string>(), std::nullopt};
    auto serial_id = item.find("serial_id");
    if (serial_id != item.end() && !serial_id->is_null()) {
      if (!serial_id->is_string()) return std::unexpected("`serial_id` is not a string or null");
      ref.serial_id = serial_id->get<std::string>();
    }
    refs.push_back(std::move(ref));
  }
  return refs;
}

std::expected<std::string, std::string> DashboardActionClient::add_item(
    std::string_view, std::string_view, std::optional<std::string>,
    std::optional<std::string>) const {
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

}  // namespace app

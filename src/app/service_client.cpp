#include "app/service_client.h"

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

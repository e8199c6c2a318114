#include "app/live/product_sync.h"

namespace app {

std::expected<std::uint64_t, std::string> sync_products(
    const integrations::github::GhIssuesClient&, service::db::SqliteStore&,
    const integrations::shopify::ShopifyRestClient*) {
  return 0;
}

}  // namespace app

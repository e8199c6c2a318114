// Product synchronisation: copies the "cv-product" issues and their unit sub-issues into the
// store, removes stale products, and fills in missing product images from Shopify.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "integrations/github/issues_client.h"
#include "integrations/shopify/http_client.h"
#include "service/db/sqlite.h"

namespace app {

// PLACEHOLDER until the write-back lands: succeeds with 0 without effect.
std::expected<std::uint64_t, std::string> sync_products(
    const integrations::github::GhIssuesClient& issues, service::db::SqliteStore& store,
    const integrations::shopify::ShopifyRestClient* shopify);

}  // namespace app

// Return-state tracking: moves the units of the cycle's cards along the return path.
#pragma once

#include <vector>

#include "app/service_client.h"
#include "integrations/shopify/graphql_client.h"
#include "service/db/sqlite.h"

namespace app {

// PLACEHOLDER until the write-back lands: does nothing.
void sync_return_states(const integrations::shopify::ShopifyGraphqlClient& graphql,
                        service::db::SqliteStore& store,
                        const std::vector<RecipientCardSnapshot>& cards);

}  // namespace app

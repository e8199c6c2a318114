#include "app/live/return_states.h"

namespace app {

void sync_return_states(const integrations::shopify::ShopifyGraphqlClient&,
                        service::db::SqliteStore&, const std::vector<RecipientCardSnapshot>&) {}

}  // namespace app

// Test helpers for the sync cycle and the live client: project rows, Shopify order pages and
// a store with its scripted sources.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "common/json.h"
#include "integrations/recipient_reader.h"
#include "integrations/shopify/http_client.h"
#include "integrations/shopify/recording_transport.h"
#include "test_support/scripted_project_source.h"

namespace test_support {

constexpr const char* kProjectId = "PVT_kwDOBH1234";
constexpr const char* kShop = "mystore";
constexpr const char* kOrdersUrl =
    "https://mystore.myshopify.com/admin/api/2024-01/orders.json?status=any&tag=cor-vane&limit=250";

inline integrations::ProjectRow project_row(std::string item_id,
                                            std::map<std::string, std::string> fields) {
  return {std::move(item_id), std::move(fields)};
}

// The admin page of Shopify customer `id`.
inline std::string customer_url(const std::string& id) {
  return "https://admin.shopify.com/store/mystore/customers/" + id;
}

struct OrderJson {
  std::uint64_t id = 0;
  std::uint64_t customer_id = 0;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> email;
  std::optional<std::string> fulfillment_status;
};

// One page of the orders answer, with no next page.
inline std::string orders_page(const std::vector<OrderJson>& orders) {
  common::Json list = common::Json::array();
  for (const OrderJson& order : orders) {
    common::Json customer = {{"id", order.customer_id},
                             {"first_name", order.first_name},
                             {"last_name", order.last_name}};
    if (order.email) customer["email"] = *order.email;
    common::Json item = {{"id", order.id}, {"customer", customer}, {"tags", "cor-vane"}};
    item["fulfillment_status"] =
        order.fulfillment_status ? common::Json(*order.fulfillment_status) : common::Json();
    list.push_back(std::move(item));
  }
  return common::to_compact_json(common::Json{{"orders", list}});
}

inline app::AppConfig sync_config() {
  app::AppConfig config;
  config.shopify_store_slug = kShop;
  config.github_project_node_id = kProjectId;
  return config;
}

// The outside sources of a cycle: the project rows and the Shopify REST client.
struct SyncSources {
  std::shared_ptr<ScriptedProjectSource> project = std::make_shared<ScriptedProjectSource>();
  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
  std::shared_ptr<const integrations::shopify::ShopifyRestClient> shopify =
      std::make_shared<integrations::shopify::ShopifyRestClient>(kShop, "shpat_token", transport);
};

}  // namespace test_support

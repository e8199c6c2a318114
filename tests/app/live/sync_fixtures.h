// Test helpers for the sync cycle, its steps and the live client: project rows, Shopify order
// pages, gh issue and sub-issue listings, Shopify return and tracking answers, and the
// scripted sources of a cycle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/config.h"
#include "common/json.h"
#include "integrations/recipient_reader.h"
#include "integrations/shopify/http_client.h"
#include "test_support/recording_transport.h"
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

// A fenced product issue body.
inline std::string product_body(const std::string& product_id,
                                std::optional<std::string> shopify_url = std::nullopt) {
  common::Json record{{"schema_version", 1}, {"product_id", product_id}};
  if (shopify_url) record["shopify_product_url"] = *shopify_url;
  return "```json\n" + common::to_pretty_json(record) + "\n```";
}

// An unfenced unit issue body.
inline std::string unit_body(const std::string& serial_id, const std::string& product_id,
                             const std::string& state,
                             const std::optional<std::string>& card = std::nullopt) {
  return common::to_compact_json(
      common::Json{{"schema_version", 1},
                   {"serial_id", serial_id},
                   {"product_id", product_id},
                   {"state", state},
                   {"assigned_card_id", card ? common::Json(*card) : common::Json(nullptr)}});
}

// An issue of a gh listing.
struct IssueJson {
  int number = 0;
  std::string title;
  std::string body;
};

// The answer of `gh issue list --json number,title,body,url`.
inline std::string issue_list(const std::vector<IssueJson>& issues) {
  common::Json list = common::Json::array();
  for (const IssueJson& issue : issues) {
    list.push_back({{"number", issue.number},
                    {"title", issue.title},
                    {"body", issue.body},
                    {"url", "https://github.com/acme/ops/issues/" + std::to_string(issue.number)}});
  }
  return common::to_compact_json(list);
}

// One page of the sub-issue listing; each issue's id is 1000 more than its number.
inline std::string sub_issue_list(const std::vector<IssueJson>& issues) {
  common::Json list = common::Json::array();
  for (const IssueJson& issue : issues) {
    list.push_back({{"number", issue.number},
                    {"id", 1000 + issue.number},
                    {"title", issue.title},
                    {"body", issue.body}});
  }
  return common::to_compact_json(list);
}

// A return of the order returns answer: its id and status text.
struct ReturnJson {
  std::string id;
  std::string status;
};

// The GraphQL answer to the order returns query.
inline std::string returns_answer(const std::vector<ReturnJson>& returns) {
  common::Json nodes = common::Json::array();
  for (const ReturnJson& item : returns) {
    nodes.push_back({{"id", item.id},
                     {"status", item.status},
                     {"name", "#R"},
                     {"returnLineItems", {{"nodes", common::Json::array()}}}});
  }
  return common::to_compact_json(
      common::Json{{"data", {{"order", {{"returns", {{"nodes", nodes}}}}}}}});
}

// A tracking answer with one reverse fulfilment order holding deliveries of these statuses.
inline std::string tracking_answer(const std::vector<std::string>& statuses) {
  common::Json deliveries = common::Json::array();
  for (const std::string& status : statuses) {
    deliveries.push_back(
        {{"id", "gid://shopify/ReverseDelivery/" + std::to_string(deliveries.size())},
         {"deliverable", {{"tracking", {{"status", status}}}}}});
  }
  return common::to_compact_json(common::Json{
      {"data",
       {{"return",
         {{"reverseFulfillmentOrders",
           {{"nodes",
             common::Json::array({{{"reverseDeliveries", {{"nodes", deliveries}}}}})}}}}}}}});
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

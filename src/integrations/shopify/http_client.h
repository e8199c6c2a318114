// Tagged orders from the Shopify Admin REST API, read page by page along the answers' "link"
// headers, and the rule for reading a response body as JSON.
//
// The fetch is best-effort: it never reports an error and logs nothing; any failure ends it
// with the orders read so far. The access token is sent only in the
// "X-Shopify-Access-Token" request header and is never logged or put in a text.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fwd.h"
#include "integrations/shopify/https_transport.h"

namespace integrations::shopify {

// The Shopify domain under which every store's slug is the first label.
inline constexpr std::string_view kShopifyStoreDomainSuffix = ".myshopify.com";

// "https://" + `shop` + the store domain suffix: the origin of every Admin API request.
std::string shopify_store_origin(std::string_view shop);

struct ShopifyOrder {
  std::string id;
  std::string customer_id;
  std::string first_name;
  std::string last_name;
  std::optional<std::string> email;
  std::vector<std::string> tags;
  std::optional<std::string> fulfillment_status;

  friend bool operator==(const ShopifyOrder&, const ShopifyOrder&) = default;
};

// The REST client of one store. Immutable after construction; every call blocks on the
// caller's thread and may run on several threads at once.
class ShopifyRestClient {
 public:
  // `transport` must not be null; the client shares it.
  ShopifyRestClient(std::string shop, std::string access_token,
                    std::shared_ptr<const HttpsTransport> transport);

  // The store origin followed by "/admin/api/2024-01".
  std::string rest_base_url() const;

  // One GET of `url` with the access token header and nothing else of the client's own; the
  // orders walk and any other Admin REST read of the store go through it. The token goes to
  // whatever host `url` names, so callers pass only URLs under `rest_base_url()`.
  [[nodiscard]] std::expected<HttpResponse, HttpFailure> get(const std::string& url) const;

  // Every order tagged `tag` (inserted into the query unescaped, as is `updated_at_min`),
  // in page order. Stops at the first failed request, error status or unreadable page, at a
  // next-page link outside the store's origin (the token is never sent elsewhere), and at a
  // next-page link naming a URL this walk has already requested (the pages would loop).
  std::vector<ShopifyOrder> fetch_tagged_orders(
      std::string_view tag, const std::optional<std::string>& updated_at_min) const;

 private:
  std::string shop_;
  std::string access_token_;
  std::shared_ptr<const HttpsTransport> transport_;
};

// The whole body of `response` as one JSON value, read strictly (common::parse_json_strict),
// or "Failed to read JSON: " followed by the reader's error text.
[[nodiscard]] std::expected<common::Json, std::string> response_json(const HttpResponse& response);

// The orders of one page: each element of its "orders" array that `parse_order` accepts, in
// order; none when "orders" is absent or not an array.
std::vector<ShopifyOrder> orders_from_page(const common::Json& page);

// One order object, or none when its "id" or its customer's "id" is not a JSON integer
// from 0 to 2^64-1, or it has no customer. Other fields are read leniently.
std::optional<ShopifyOrder> parse_order(const common::Json& order);

// The URL of the first entry of a "link" header (entries cut at ",") that `next_page_link`
// accepts; none for no header or no such entry.
std::optional<std::string> find_next_page_url(const std::optional<std::string>& link_header);

// The URL between the first "<" and the first ">" of one link entry that contains
// rel="next"; none otherwise or when the brackets are missing or reversed.
std::optional<std::string> next_page_link(std::string_view entry);

}  // namespace integrations::shopify

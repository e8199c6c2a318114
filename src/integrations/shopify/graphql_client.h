// Order returns and return delivery tracking from the Shopify Admin GraphQL API: one POST
// per question, answers read by fixed rules, failures reported as `ShopifyError`.
//
// Nothing is retried (a throttled answer included) and nothing is logged. The access token
// is sent only in the "X-Shopify-Access-Token" request header.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fwd.h"
#include "integrations/shopify/https_transport.h"

namespace integrations::shopify {

struct ShopifyError {
  enum class Kind {
    Http,       // the request failed or had an error status; the transport's failure text
    Parse,      // not JSON, no "data", or an unknown return status
    GraphQl,    // the answer carried errors, none of them throttling
    Throttled,  // the answer carried a throttling error
  };
  Kind kind = Kind::Http;
  std::string message;

  // "HTTP error: {}", "Parse error: {}", "GraphQL error: {}" or "Throttled: {}" with the
  // message: the form log lines use.
  std::string to_message() const;

  friend bool operator==(const ShopifyError&, const ShopifyError&) = default;
};

enum class ReturnStatus { Requested, Approved, Open, Closed, Declined };

// True for Requested, Approved and Open.
bool is_active_return(ReturnStatus status);

// "REQUESTED", "APPROVED", "OPEN", "CLOSED" or "DECLINED", compared exactly; none otherwise.
std::optional<ReturnStatus> parse_return_status(std::string_view text);

struct ReturnLineItem {
  std::string fulfillment_line_item_id;
  std::int32_t quantity = 0;

  friend bool operator==(const ReturnLineItem&, const ReturnLineItem&) = default;
};

struct ShopifyReturn {
  std::string id;
  ReturnStatus status = ReturnStatus::Requested;
  std::string name;
  std::vector<ReturnLineItem> line_items;

  friend bool operator==(const ShopifyReturn&, const ShopifyReturn&) = default;
};

// A reverse delivery's tracking status: "IN_TRANSIT", "DELIVERED", or any other text kept
// in `other_text` (empty for the first two kinds).
struct TrackingStatus {
  enum class Kind { InTransit, Delivered, Other };
  Kind kind = Kind::Other;
  std::string other_text;
};

// Equal kinds and, for Other, equal texts.
bool tracking_status_eq(const TrackingStatus& a, const TrackingStatus& b);

struct ReverseDeliveryTracking {
  std::string id;
  TrackingStatus status;
};

// The fixed query texts, each with one variable `$id: ID!`.
extern const std::string_view kOrderReturnsQuery;
extern const std::string_view kReturnTrackingQuery;

// The GraphQL client of one store. Immutable after construction; every call blocks on the
// caller's thread and may run on several threads at once.
class ShopifyGraphqlClient {
 public:
  // `transport` must not be null; the client shares it.
  ShopifyGraphqlClient(std::string shop, std::string access_token,
                       std::shared_ptr<const HttpsTransport> transport);

  // The store origin followed by "/admin/api/2026-01/graphql.json".
  std::string graphql_endpoint_url() const;

  // POSTs {"query": `query`, "variables": `variables`} (no "variables" when none; compact)
  // and returns a copy of the answer's "data" (null included) or the error.
  [[nodiscard]] std::expected<common::Json, ShopifyError> graphql_request(
      std::string_view query, const std::optional<common::Json>& variables) const;

  // The returns of an order (numeric id or "gid://..." id), at most 10 with at most 50
  // line items each. A missing order or null data gives an empty list.
  [[nodiscard]] std::expected<std::vector<ShopifyReturn>, ShopifyError> fetch_order_returns(
      std::string_view order_id) const;

  // The reverse deliveries of a return (numeric id or "gid://..." id), flattened across its
  // reverse fulfilment orders in order. A missing return or null data gives an empty list.
  [[nodiscard]] std::expected<std::vector<ReverseDeliveryTracking>, ShopifyError>
  fetch_return_tracking(std::string_view return_id) const;

 private:
  std::string shop_;
  std::string access_token_;
  std::shared_ptr<const HttpsTransport> transport_;
};

// The returns at /order/returns/nodes of `data`; Parse "Unknown return status: {}" for a
// status outside the five.
[[nodiscard]] std::expected<std::vector<ShopifyReturn>, ShopifyError> parse_order_returns(
    const common::Json& data);

// The deliveries under /return/reverseFulfillmentOrders/nodes of `data`; never fails.
std::vector<ReverseDeliveryTracking> parse_return_tracking(const common::Json& data);

}  // namespace integrations::shopify

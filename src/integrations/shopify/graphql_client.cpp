/*
 * Builds GraphQL POSTs for one store, turns each answer into its "data" value or a ShopifyError,
 * and reads order returns and return trackings out of that data. fetch_order_returns and
 * fetch_return_tracking each make the given id global, send one fixed query through
 * graphql_request, and pass the resulting "data" to a free parse function. graphql_request checks
 * in a fixed order: transport failure, then JSON reading, then a non-empty "errors" array, then
 * "data". Because "errors" is checked first, any partial data sent with errors is dropped. Between
 * calls the client keeps nothing but its shop, token and shared transport.
 */
#include "integrations/shopify/graphql_client.h"

#include <limits>
#include <utility>

#include "common/json.h"
#include "integrations/shopify/http_client.h"

namespace integrations::shopify {
namespace {

using common::find_json_pointer;
using common::Json;
using common::json_string_or;

// Callers iterate the result directly, so a value that exists but is not an array is treated like
// a missing one.
const Json* array_at(const Json& value, std::string_view pointer) {
  const Json* found = find_json_pointer(value, pointer);
  return found != nullptr && found->is_array() ? found : nullptr;
}

// The id unchanged when it already is a GraphQL id, else "gid://shopify/{kind}/{id}".
std::string global_id(std::string_view id, std::string_view kind) {
  if (id.starts_with("gid://")) return std::string(id);
  return "gid://shopify/" + std::string(kind) + "/" + std::string(id);
}

// A JSON integer in the signed 64-bit range, kept as its low 32 bits; 1 otherwise.
std::int32_t line_item_quantity(const Json* value) {
  // A missing quantity, a fraction or a quoted number all give 1.
  if (value == nullptr || !value->is_number_integer()) return 1;
  // An unsigned value above the int64 maximum is excluded first, because reading it as
  // std::int64_t would not keep its value.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return 1;
  }
  // For example 5 gives 5 and -2 gives -2, while 4294967299 (2^32 + 3) keeps only its low 32 bits
  // and gives 3.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value->get<std::int64_t>()));
}

// The error of an answer's non-empty "errors" array: Throttled for the first element whose
// extensions code is "THROTTLED", else GraphQl with the messages joined by "; ".
ShopifyError errors_to_error(const Json& errors) {
  // Every element is searched for throttling before any message is joined, so a THROTTLED element
  // wins even when other errors come before it.
  for (const Json& element : errors) {
    const Json* code = find_json_pointer(element, "/extensions/code");
    if (code != nullptr && code->is_string() &&
        code->get_ref<const std::string&>() == "THROTTLED") {
      return {ShopifyError::Kind::Throttled,
              json_string_or(find_json_pointer(element, "/message"), "Throttled")};
    }
  }
  std::string joined;
  bool first = true;
  // For example [{"message":"a"},{"code":1},{"message":"b"}] gives "a; b". Elements without a
  // string message are skipped, so when none has one the message is empty; `first` keeps the
  // separator off the front.
  for (const Json& element : errors) {
    const Json* message = find_json_pointer(element, "/message");
    if (message == nullptr || !message->is_string()) continue;
    if (!first) joined += "; ";
    joined += message->get_ref<const std::string&>();
    first = false;
  }
  return {ShopifyError::Kind::GraphQl, std::move(joined)};
}

// The text is taken by value so the Other case can move it into the result.
TrackingStatus tracking_status_from_text(std::string text) {
  if (text == "IN_TRANSIT") return {TrackingStatus::Kind::InTransit, {}};
  if (text == "DELIVERED") return {TrackingStatus::Kind::Delivered, {}};
  return {TrackingStatus::Kind::Other, std::move(text)};
}

}  // namespace

const std::string_view kOrderReturnsQuery = R"(query OrderReturns($id: ID!) {
  order(id: $id) {
    returns(first: 10) {
      nodes {
        id
        status
        name
        returnLineItems(first: 50) {
          nodes {
            fulfillmentLineItem {
              id
            }
            quantity
          }
        }
      }
    }
  }
})";

const std::string_view kReturnTrackingQuery = R"(query ReturnTracking($id: ID!) {
  return(id: $id) {
    reverseFulfillmentOrders(first: 10) {
      nodes {
        reverseDeliveries(first: 10) {
          nodes {
            id
            deliverable {
              ... on ReverseDeliveryShippingDeliverable {
                tracking {
                  status
                }
              }
            }
          }
        }
      }
    }
  }
})";

std::string ShopifyError::to_message() const {
  switch (kind) {
    case Kind::Http:
      return "HTTP error: " + message;
    case Kind::Parse:
      return "Parse error: " + message;
    case Kind::GraphQl:
      return "GraphQL error: " + message;
    case Kind::Throttled:
      return "Throttled: " + message;
  }
  // Reached only when `kind` holds a value outside the four enumerators; the bare message is
  // returned.
  return message;
}

bool is_active_return(ReturnStatus status) {
  return status == ReturnStatus::Requested || status == ReturnStatus::Approved ||
         status == ReturnStatus::Open;
}

std::optional<ReturnStatus> parse_return_status(std::string_view text) {
  if (text == "REQUESTED") return ReturnStatus::Requested;
  if (text == "APPROVED") return ReturnStatus::Approved;
  if (text == "OPEN") return ReturnStatus::Open;
  if (text == "CLOSED") return ReturnStatus::Closed;
  if (text == "DECLINED") return ReturnStatus::Declined;
  return std::nullopt;
}

bool tracking_status_eq(const TrackingStatus& a, const TrackingStatus& b) {
  if (a.kind != b.kind) return false;
  return a.kind != TrackingStatus::Kind::Other || a.other_text == b.other_text;
}

ShopifyGraphqlClient::ShopifyGraphqlClient(std::string shop, std::string access_token,
                                           std::shared_ptr<const HttpsTransport> transport)
    : shop_(std::move(shop)),
      access_token_(std::move(access_token)),
      transport_(std::move(transport)) {}

std::string ShopifyGraphqlClient::graphql_endpoint_url() const {
  return shopify_store_origin(shop_) + "/admin/api/2026-01/graphql.json";
}

std::expected<Json, ShopifyError> ShopifyGraphqlClient::graphql_request(
    std::string_view query, const std::optional<Json>& variables) const {
  Json body = Json::object();
  body["query"] = std::string(query);
  // With no variables the key is left out altogether rather than sent as null.
  if (variables) body["variables"] = *variables;

  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = graphql_endpoint_url();
  request.headers = {{"X-Shopify-Access-Token", access_token_},
                     {"Content-Type", "application/json"}};
  request.body = common::to_compact_json(body);
  // A transport failure, including an error status, becomes Http carrying the transport's text,
  // which names the method and URL but no header.
  auto response = transport_->send(request);
  if (!response)
    return std::unexpected(ShopifyError{ShopifyError::Kind::Http, response.error().to_message()});

  auto answer = response_json(*response);
  if (!answer) return std::unexpected(ShopifyError{ShopifyError::Kind::Parse, answer.error()});
  const Json* errors = find_json_pointer(*answer, "/errors");
  // An empty "errors" array, or an "errors" value that is not an array, is not a failure, and
  // reading goes on to "data".
  if (errors != nullptr && errors->is_array() && !errors->empty()) {
    return std::unexpected(errors_to_error(*errors));
  }
  const Json* data = find_json_pointer(*answer, "/data");
  // Only an absent "data" fails here; a null "data" is returned as it is and left to the parse
  // functions.
  if (data == nullptr) {
    return std::unexpected(ShopifyError{ShopifyError::Kind::Parse, "No 'data' field in response"});
  }
  return *data;
}

std::expected<std::vector<ShopifyReturn>, ShopifyError> ShopifyGraphqlClient::fetch_order_returns(
    std::string_view order_id) const {
  // The id becomes a global id of kind "Order" and is passed as the query's single $id variable.
  auto data = graphql_request(kOrderReturnsQuery, Json{{"id", global_id(order_id, "Order")}});
  if (!data) return std::unexpected(std::move(data.error()));
  return parse_order_returns(*data);
}

std::expected<std::vector<ReverseDeliveryTracking>, ShopifyError>
ShopifyGraphqlClient::fetch_return_tracking(std::string_view return_id) const {
  auto data = graphql_request(kReturnTrackingQuery, Json{{"id", global_id(return_id, "Return")}});
  if (!data) return std::unexpected(std::move(data.error()));
  return parse_return_tracking(*data);
}

std::expected<std::vector<ShopifyReturn>, ShopifyError> parse_order_returns(const Json& data) {
  std::vector<ShopifyReturn> returns;
  // With no returns array, for example when the order was not found, the result is an empty list
  // rather than an error.
  const Json* nodes = array_at(data, "/order/returns/nodes");
  if (nodes == nullptr) return returns;
  for (const Json& node : *nodes) {
    // A missing or non-string status reads as "", so it fails as unknown with the message "Unknown
    // return status: ".
    const std::string status_text = json_string_or(find_json_pointer(node, "/status"), "");
    const std::optional<ReturnStatus> status = parse_return_status(status_text);
    // One unknown status fails the whole call, and returns already parsed are dropped.
    if (!status) {
      return std::unexpected(
          ShopifyError{ShopifyError::Kind::Parse, "Unknown return status: " + status_text});
    }
    ShopifyReturn parsed;
    parsed.id = json_string_or(find_json_pointer(node, "/id"), "");
    parsed.status = *status;
    parsed.name = json_string_or(find_json_pointer(node, "/name"), "");
    if (const Json* items = array_at(node, "/returnLineItems/nodes")) {
      for (const Json& item : *items) {
        const Json* line_item_id = find_json_pointer(item, "/fulfillmentLineItem/id");
        // A line item without a string fulfillment line item id is skipped rather than failing the
        // return.
        if (line_item_id == nullptr || !line_item_id->is_string()) continue;
        parsed.line_items.push_back(
            ReturnLineItem{line_item_id->get<std::string>(),
                           line_item_quantity(find_json_pointer(item, "/quantity"))});
      }
    }
    returns.push_back(std::move(parsed));
  }
  return returns;
}

std::vector<ReverseDeliveryTracking> parse_return_tracking(const Json& data) {
  std::vector<ReverseDeliveryTracking> trackings;
  const Json* orders = array_at(data, "/return/reverseFulfillmentOrders/nodes");
  if (orders == nullptr) return trackings;
  for (const Json& order : *orders) {
    // Reverse fulfilment orders without a deliveries array are skipped; the deliveries of the rest
    // are flattened in order.
    const Json* deliveries = array_at(order, "/reverseDeliveries/nodes");
    if (deliveries == nullptr) continue;
    for (const Json& delivery : *deliveries) {
      // A missing id gives "". A missing or non-string status reads as "UNKNOWN" and so becomes
      // Other holding that text.
      trackings.push_back(ReverseDeliveryTracking{
          json_string_or(find_json_pointer(delivery, "/id"), ""),
          tracking_status_from_text(json_string_or(
              find_json_pointer(delivery, "/deliverable/tracking/status"), "UNKNOWN"))});
    }
  }
  return trackings;
}

}  // namespace integrations::shopify

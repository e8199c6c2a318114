/*
 * Reads tagged orders from the Admin REST API by walking the pages named in "link" headers, and
 * parses order objects and link entries along the way. fetch_tagged_orders sends each GET through
 * get() and reads the body with response_json. It keeps whatever orders_from_page and parse_order
 * accept, then asks find_next_page_url for the next URL. Any failed step ends the walk and returns
 * the orders gathered so far. The client holds only its immutable shop, token and shared
 * transport, so calls do not affect one another.
 */
#include "integrations/shopify/http_client.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

#include "common/json.h"
#include "common/text.h"

namespace integrations::shopify {
namespace {

using common::Json;

using common::find_json_pointer;
using common::json_string_or;

// The pieces of `text` between commas, in order (one piece when there is no comma).
std::vector<std::string_view> split_at_commas(std::string_view text) {
  // For example "a,,b" gives "a", "", "b", while "" and a text ending in a comma each give an
  // empty piece.
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t comma = text.find(',');
    pieces.push_back(text.substr(0, comma));
    // substr with npos takes the rest of the text, so the last piece is pushed before the loop
    // returns.
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

// A JSON integer from 0 to 2^64-1 as decimal text; none for anything else (a quoted number
// or a fraction included).
std::optional<std::string> unsigned_id(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  // A negative integer falls through to none.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return std::to_string(value->get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::string> non_empty_string(const Json* value) {
  // An empty string counts as absent, just like a missing or non-string value.
  if (value == nullptr || !value->is_string() || value->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::vector<std::string> split_tags(const Json* value) {
  std::vector<std::string> tags;
  if (value == nullptr || !value->is_string()) return tags;
  for (std::string_view piece : split_at_commas(value->get_ref<const std::string&>())) {
    piece = common::trim_white_space(piece);
    // For example " vip, ,sale ," gives "vip" and "sale": each piece is trimmed and blank pieces
    // are dropped.
    if (!piece.empty()) tags.emplace_back(piece);
  }
  return tags;
}

}  // namespace

std::string shopify_store_origin(std::string_view shop) {
  return "https://" + std::string(shop) + std::string(kShopifyStoreDomainSuffix);
}

ShopifyRestClient::ShopifyRestClient(std::string shop, std::string access_token,
                                     std::shared_ptr<const HttpsTransport> transport)
    : shop_(std::move(shop)),
      access_token_(std::move(access_token)),
      transport_(std::move(transport)) {}

std::string ShopifyRestClient::rest_base_url() const {
  return shopify_store_origin(shop_) + "/admin/api/2024-01";
}

std::expected<HttpResponse, HttpFailure> ShopifyRestClient::get(const std::string& url) const {
  HttpRequest request;
  request.method = HttpMethod::Get;
  request.url = url;
  // Only the token header is added, with no Accept or other header.
  request.headers.push_back(HttpHeader{"X-Shopify-Access-Token", access_token_});
  return transport_->send(request);
}

std::vector<ShopifyOrder> ShopifyRestClient::fetch_tagged_orders(
    std::string_view tag, const std::optional<std::string>& updated_at_min) const {
  std::string url =
      rest_base_url() + "/orders.json?status=any&tag=" + std::string(tag) + "&limit=250";
  if (updated_at_min) url += "&updated_at_min=" + *updated_at_min;
  // Page links come from the answers; following one to another host would hand it the token.
  // Scheme and host compare without regard to ASCII case, as URLs define them.
  const std::string own_origin = common::to_lower_ascii(shopify_store_origin(shop_) + "/");

  // A next link back to a page already read would otherwise loop for ever.
  std::unordered_set<std::string> fetched = {url};
  std::vector<ShopifyOrder> orders;
  while (true) {
    auto response = get(url);
    if (!response) return orders;
    // The link header is taken before the body is parsed. The lookup ignores case and joins
    // repeated link fields with ", ", which find_next_page_url splits again.
    const std::optional<std::string> link = response->headers.value("link");
    auto page = response_json(*response);
    // An unreadable page ends the walk, but every order already gathered is kept.
    if (!page) return orders;
    for (ShopifyOrder& order : orders_from_page(*page)) orders.push_back(std::move(order));
    std::optional<std::string> next = find_next_page_url(link);
    if (!next || !common::to_lower_ascii(*next).starts_with(own_origin)) return orders;
    // Seen URLs are compared as exact strings.
    if (!fetched.insert(*next).second) return orders;
    url = std::move(*next);
  }
}

std::expected<common::Json, std::string> response_json(const HttpResponse& response) {
  auto value = common::parse_json_strict(response.body);
  // The reader's error text is made valid UTF-8 before it is put into the message.
  if (!value) return std::unexpected("Failed to read JSON: " + common::utf8_lossy(value.error()));
  return std::move(*value);
}

std::vector<ShopifyOrder> orders_from_page(const common::Json& page) {
  std::vector<ShopifyOrder> orders;
  const Json* list = find_json_pointer(page, "/orders");
  if (list == nullptr || !list->is_array()) return orders;
  for (const Json& element : *list) {
    // Orders that parse_order rejects are skipped silently; the rest keep their page order.
    if (auto order = parse_order(element)) orders.push_back(std::move(*order));
  }
  return orders;
}

std::optional<ShopifyOrder> parse_order(const common::Json& order) {
  std::optional<std::string> id = unsigned_id(find_json_pointer(order, "/id"));
  if (!id) return std::nullopt;
  const Json* customer = find_json_pointer(order, "/customer");
  if (customer == nullptr) return std::nullopt;
  std::optional<std::string> customer_id = unsigned_id(find_json_pointer(*customer, "/id"));
  if (!customer_id) return std::nullopt;
  ShopifyOrder parsed;
  parsed.id = std::move(*id);
  parsed.customer_id = std::move(*customer_id);
  // Missing names become "", while a missing or empty email or fulfillment status stays absent.
  parsed.first_name = json_string_or(find_json_pointer(*customer, "/first_name"), "");
  parsed.last_name = json_string_or(find_json_pointer(*customer, "/last_name"), "");
  parsed.email = non_empty_string(find_json_pointer(*customer, "/email"));
  parsed.tags = split_tags(find_json_pointer(order, "/tags"));
  parsed.fulfillment_status = non_empty_string(find_json_pointer(order, "/fulfillment_status"));
  return parsed;
}

std::optional<std::string> find_next_page_url(const std::optional<std::string>& link_header) {
  if (!link_header) return std::nullopt;
  for (std::string_view entry : split_at_commas(*link_header)) {
    // The first entry holding rel="next" with well-formed brackets wins, and later entries are not
    // read.
    if (auto url = next_page_link(entry)) return url;
  }
  return std::nullopt;
}

std::optional<std::string> next_page_link(std::string_view entry) {
  entry = common::trim_white_space(entry);
  if (entry.find("rel=\"next\"") == std::string_view::npos) return std::nullopt;
  const std::size_t open = entry.find('<');
  const std::size_t close = entry.find('>');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return std::nullopt;
  }
  // The length close - open - 1 leaves out both brackets, so "<>" gives "".
  return std::string(entry.substr(open + 1, close - open - 1));
}

}  // namespace integrations::shopify

/*
 * Tests ShopifyGraphqlClient, driven through a RecordingTransport that each test scripts with
 * answer, answer_status or fail before a call and whose requests() it reads back afterwards. The
 * tests cover the POST the client builds, how plain ids become global ids, how an answer's
 * "errors" and "data" decide between a value and a ShopifyError, and how transport and JSON
 * failures keep their text. They also cover the parsing of order returns and return tracking into
 * typed results, and the status helpers, query texts and endpoint URL. TEST_F cases share the
 * fixture's client and transport within one test, so each answer is queued right before the call
 * meant to receive it.
 */
#include "integrations/shopify/graphql_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "test_support/parsed_json.h"
#include "test_support/recording_transport.h"

namespace integrations::shopify {
namespace {

using common::Json;
using test_support::RecordingTransport;

// Sent unchanged as the access-token header value, which the request checks compare against.
constexpr const char* kToken = "shpat_secret_token";
// The endpoint the fixture's client must build for the store "my-store"; the last test checks the
// same shape for another store.
constexpr const char* kEndpoint = "https://my-store.myshopify.com/admin/api/2026-01/graphql.json";

class ShopifyGraphqlClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  ShopifyGraphqlClient client_{"my-store", kToken, transport_};
};

// A call sends one POST with exactly two headers in this order. The body is compact JSON: "query"
// holds the query text as a JSON string, followed by "variables", where "12345" has become an
// Order global id.
TEST_F(ShopifyGraphqlClientTest, PostsCompactQueryAndVariablesWithTokenHeader) {
  transport_->answer(R"({"data":{"order":null}})");
  ASSERT_TRUE(client_.fetch_order_returns("12345").has_value());

  const auto requests = transport_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, HttpMethod::Post);
  EXPECT_EQ(requests[0].url, kEndpoint);
  EXPECT_EQ(requests[0].headers, (std::vector<HttpHeader>{{"X-Shopify-Access-Token", kToken},
                                                          {"Content-Type", "application/json"}}));
  EXPECT_EQ(requests[0].body, "{\"query\":" + Json(std::string(kOrderReturnsQuery)).dump() +
                                  ",\"variables\":{\"id\":\"gid://shopify/Order/12345\"}}");

  // With no variables the body carries only "query", not a null "variables", and the answer's
  // "data" value comes back as it is.
  transport_->answer(R"({"data":1})");
  EXPECT_EQ(client_.graphql_request("{ shop { name } }", std::nullopt), Json(1));
  EXPECT_EQ(transport_->requests().back().body, R"({"query":"{ shop { name } }"})");
}

// A plain id is prefixed with the global-id form of its kind (Order or Return). An id already in
// that form is sent unchanged. Each fetch also sends its own fixed query text, as the last check
// shows.
TEST_F(ShopifyGraphqlClientTest, IdsBecomeGlobalIdsUnlessAlreadyOne) {
  struct Case {
    bool is_return;
    const char* id;
    const char* sent;
  };
  const Case cases[] = {
      {false, "12345", "gid://shopify/Order/12345"},
      {false, "gid://shopify/Order/9", "gid://shopify/Order/9"},
      {true, "777", "gid://shopify/Return/777"},
      {true, "gid://shopify/Return/8", "gid://shopify/Return/8"},
  };
  for (const Case& c : cases) {
    transport_->answer(R"({"data":null})");
    if (c.is_return) {
      EXPECT_TRUE(client_.fetch_return_tracking(c.id).has_value());
    } else {
      EXPECT_TRUE(client_.fetch_order_returns(c.id).has_value());
    }
    const Json body = test_support::parsed_json(transport_->requests().back().body);
    EXPECT_EQ(body["variables"], Json({{"id", c.sent}})) << c.id;
    EXPECT_EQ(body["query"], std::string(c.is_return ? kReturnTrackingQuery : kOrderReturnsQuery));
  }
}

// A non-empty "errors" array wins over "data". If any entry has extensions.code exactly
// "THROTTLED", the result is Throttled with that entry's message, or "Throttled" when that entry
// has none (the second case). Otherwise the result is GraphQl with the string messages joined by
// "; ", skipping non-objects and non-string messages; case five gives "a; b". An empty, non-array
// or null "errors" is ignored. A missing "data" is a Parse error, even inside a top-level array.
TEST_F(ShopifyGraphqlClientTest, AnswersAreReadByTheErrorAndDataRules) {
  using Kind = ShopifyError::Kind;
  struct Case {
    const char* body;
    std::expected<Json, ShopifyError> expected;
  };
  const Case cases[] = {
      {R"({"errors":[{"message":"bad field"},
                     {"message":"Throttled","extensions":{"code":"THROTTLED"}}],"data":{}})",
       std::unexpected(ShopifyError{Kind::Throttled, "Throttled"})},
      {R"({"errors":[{"message":"x"},{"extensions":{"code":"THROTTLED"}}]})",
       std::unexpected(ShopifyError{Kind::Throttled, "Throttled"})},
      {R"({"errors":[{"message":"Slow down","extensions":{"code":"THROTTLED"}}]})",
       std::unexpected(ShopifyError{Kind::Throttled, "Slow down"})},
      {R"({"errors":[{"message":"a","extensions":{"code":"throttled"}},{"message":"b"}]})",
       std::unexpected(ShopifyError{Kind::GraphQl, "a; b"})},
      {R"({"errors":[{"message":"a"},{"x":1},{"message":5},"c",{"message":"b"}],"data":{}})",
       std::unexpected(ShopifyError{Kind::GraphQl, "a; b"})},
      {R"({"errors":[{}]})", std::unexpected(ShopifyError{Kind::GraphQl, ""})},
      {R"({"errors":[],"data":{"x":1}})", Json{{"x", 1}}},
      {R"({"errors":{"message":"ignored"},"data":{"x":1}})", Json{{"x", 1}}},
      {R"({"errors":null,"data":[]})", Json::array()},
      {R"({"data":null})", Json(nullptr)},
      {R"({})", std::unexpected(ShopifyError{Kind::Parse, "No 'data' field in response"})},
      {R"({"errors":[]})",
       std::unexpected(ShopifyError{Kind::Parse, "No 'data' field in response"})},
      {R"([{"data":1}])",
       std::unexpected(ShopifyError{Kind::Parse, "No 'data' field in response"})},
  };
  for (const Case& c : cases) {
    transport_->answer(c.body);
    EXPECT_EQ(client_.graphql_request("q", std::nullopt), c.expected) << c.body;
  }
}

// HTTP 429 is reported as an Http error naming the method, URL and status, not as Throttled, which
// only the GraphQL error code gives. A transport failure keeps its own text as the Http message.
TEST_F(ShopifyGraphqlClientTest, TransportAndJsonFailuresKeepTheirTexts) {
  transport_->answer_status(429);
  const auto throttled = client_.fetch_order_returns("1");
  ASSERT_FALSE(throttled.has_value());
  EXPECT_EQ(throttled.error().kind, ShopifyError::Kind::Http);
  EXPECT_EQ(throttled.error().message, std::string("POST ") + kEndpoint + ": status code 429");

  transport_->fail("Could not connect");
  const auto unreached = client_.fetch_return_tracking("1");
  ASSERT_FALSE(unreached.has_value());
  EXPECT_EQ(unreached.error(), (ShopifyError{ShopifyError::Kind::Http, "Could not connect"}));

  // Each body must fail as Parse: markup, truncated JSON, a million unclosed brackets, a string
  // the reader rejects, and a repeated "data" key, which is refused rather than letting one value
  // win.
  const std::string bad_bodies[] = {
      "<html>oops</html>",       R"({"data":{"order":)",   std::string(1'000'000, '['),
      "{\"data\":\"\xC3\x28\"}", R"({"data":1,"data":2})",
  };
  for (const std::string& body : bad_bodies) {
    transport_->answer(body);
    const auto result = client_.fetch_order_returns("1");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ShopifyError::Kind::Parse);
    EXPECT_TRUE(result.error().message.starts_with("Failed to read JSON: "))
        << result.error().message;
    // The message must be unchanged by common::utf8_lossy, so whatever bytes the body held, the
    // error text is one that function leaves as is.
    EXPECT_EQ(common::utf8_lossy(result.error().message), result.error().message);
  }
}

// to_message puts a fixed prefix for each kind before the stored message.
TEST(ShopifyErrorText, NamesTheKind) {
  using Kind = ShopifyError::Kind;
  EXPECT_EQ((ShopifyError{Kind::Http, "m"}.to_message()), "HTTP error: m");
  EXPECT_EQ((ShopifyError{Kind::Parse, "m"}.to_message()), "Parse error: m");
  EXPECT_EQ((ShopifyError{Kind::GraphQl, "m"}.to_message()), "GraphQL error: m");
  EXPECT_EQ((ShopifyError{Kind::Throttled, "m"}.to_message()), "Throttled: m");
}

// Line items need a string fulfillmentLineItem id; entries without one are skipped. Quantity
// defaults to 1 when it is missing, fractional, text or above the signed 64-bit range. Integers
// within that range keep only their low 32 bits read as signed, so 2147483648 becomes -2147483648
// and 4294967297 gives 1. A return with a non-string id or no name gets empty text, and a
// non-array line-item list gives no items.
TEST_F(ShopifyGraphqlClientTest, OrderReturnsAreParsedWithTheirLineItems) {
  transport_->answer(R"({"data":{"order":{"returns":{"nodes":[
      {"id":"gid://shopify/Return/1","status":"OPEN","name":"#1001-R1","returnLineItems":{"nodes":[
        {"fulfillmentLineItem":{"id":"gid://shopify/FulfillmentLineItem/5"},"quantity":2},
        {"fulfillmentLineItem":{"id":"no-quantity"}},
        {"fulfillmentLineItem":{},"quantity":3},
        {"quantity":3},
        {"fulfillmentLineItem":{"id":6},"quantity":3},
        {"fulfillmentLineItem":{"id":"wraps"},"quantity":4294967297},
        {"fulfillmentLineItem":{"id":"wraps-negative"},"quantity":2147483648},
        {"fulfillmentLineItem":{"id":"negative"},"quantity":-1},
        {"fulfillmentLineItem":{"id":"above-i64"},"quantity":9223372036854775808},
        {"fulfillmentLineItem":{"id":"fraction"},"quantity":2.5},
        {"fulfillmentLineItem":{"id":"text"},"quantity":"3"}]}},
      {"id":5,"status":"CLOSED","returnLineItems":{"nodes":{}}}]}}}})");
  const auto returns = client_.fetch_order_returns("1001");
  ASSERT_TRUE(returns.has_value()) << returns.error().to_message();
  const std::vector<ShopifyReturn> expected = {
      {"gid://shopify/Return/1",
       ReturnStatus::Open,
       "#1001-R1",
       {{"gid://shopify/FulfillmentLineItem/5", 2},
        {"no-quantity", 1},
        {"wraps", 1},
        {"wraps-negative", -2147483647 - 1},
        {"negative", -1},
        {"above-i64", 1},
        {"fraction", 1},
        {"text", 1}}},
      {"", ReturnStatus::Closed, "", {}},
  };
  EXPECT_EQ(*returns, expected);
  EXPECT_TRUE(is_active_return((*returns)[0].status));
  EXPECT_FALSE(is_active_return((*returns)[1].status));
}

// Parsing is exact and case-sensitive, so "open" and "OPEN " are unknown. Of the five, REQUESTED,
// APPROVED and OPEN count as active.
TEST(ShopifyReturnStatus, OnlyTheFiveExactTextsAreKnown) {
  struct Case {
    const char* text;
    std::optional<ReturnStatus> status;
    bool active;
  };
  const Case cases[] = {
      {"REQUESTED", ReturnStatus::Requested, true},
      {"APPROVED", ReturnStatus::Approved, true},
      {"OPEN", ReturnStatus::Open, true},
      {"CLOSED", ReturnStatus::Closed, false},
      {"DECLINED", ReturnStatus::Declined, false},
      {"open", std::nullopt, false},
      {"OPEN ", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_return_status(c.text), c.status) << c.text;
    if (c.status) {
      EXPECT_EQ(is_active_return(*c.status), c.active) << c.text;
    }
  }
}

// One unknown status fails the whole list, even after a valid return. A missing or non-string
// status, or a node that is not an object, reports an empty text after the colon.
TEST(ShopifyReturnParsing, AnUnknownStatusFailsTheWholeList) {
  struct Case {
    const char* data;
    const char* message;
  };
  const Case cases[] = {
      {R"({"order":{"returns":{"nodes":[{"status":"OPEN"},{"status":"open"}]}}})",
       "Unknown return status: open"},
      {R"({"order":{"returns":{"nodes":[{"id":"r"}]}}})", "Unknown return status: "},
      {R"({"order":{"returns":{"nodes":[{"status":7}]}}})", "Unknown return status: "},
      {R"({"order":{"returns":{"nodes":[3]}}})", "Unknown return status: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const auto returns = parse_order_returns(test_support::parsed_json(c.data));
    ASSERT_FALSE(returns.has_value());
    EXPECT_EQ(returns.error(), (ShopifyError{ShopifyError::Kind::Parse, c.message}));
  }
  // Missing or null levels, a non-array nodes value, or a top-level array all give an empty list
  // rather than an error.
  for (const char* data : {"null", "{}", R"({"order":null})", R"({"order":{"returns":{}}})",
                           R"({"order":{"returns":{"nodes":{"status":"x"}}}})", "[1]"}) {
    const auto returns = parse_order_returns(test_support::parsed_json(data));
    ASSERT_TRUE(returns.has_value()) << data;
    EXPECT_TRUE(returns->empty()) << data;
  }
}

// Deliveries are flattened in order across reverse fulfillment orders, and an order without
// reverseDeliveries adds nothing. A missing deliverable, tracking or status, or a null status,
// gives Other "UNKNOWN". An unrecognised status keeps its text as Other, and a non-string id
// becomes "". Known statuses carry empty other text.
TEST_F(ShopifyGraphqlClientTest, TrackingIsFlattenedInOrder) {
  transport_->answer(R"({"data":{"return":{"reverseFulfillmentOrders":{"nodes":[
      {"reverseDeliveries":{"nodes":[
        {"id":"d1","deliverable":{"tracking":{"status":"IN_TRANSIT"}}},
        {"id":"d2","deliverable":{"tracking":{"status":"DELIVERED"}}}]}},
      {},
      {"reverseDeliveries":{"nodes":[
        {"id":"d3"},
        {"id":"d4","deliverable":{}},
        {"id":"d5","deliverable":{"tracking":{"status":null}}},
        {"id":7,"deliverable":{"tracking":{"status":"PENDING"}}}]}}]}}}})");
  const auto trackings = client_.fetch_return_tracking("777");
  ASSERT_TRUE(trackings.has_value()) << trackings.error().to_message();
  using Kind = TrackingStatus::Kind;
  const std::vector<std::pair<std::string, TrackingStatus>> expected = {
      {"d1", {Kind::InTransit, ""}},    {"d2", {Kind::Delivered, ""}},
      {"d3", {Kind::Other, "UNKNOWN"}}, {"d4", {Kind::Other, "UNKNOWN"}},
      {"d5", {Kind::Other, "UNKNOWN"}}, {"", {Kind::Other, "PENDING"}},
  };
  ASSERT_EQ(trackings->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*trackings)[i].id, expected[i].first) << i;
    EXPECT_TRUE(tracking_status_eq((*trackings)[i].status, expected[i].second)) << i;
  }

  // parse_return_tracking returns a plain list, so shapes it cannot walk give an empty list, not
  // an error.
  for (const char* data : {"null", "{}", R"({"return":null})",
                           R"({"return":{"reverseFulfillmentOrders":{"nodes":5}}})"}) {
    EXPECT_TRUE(parse_return_tracking(test_support::parsed_json(data)).empty()) << data;
  }
}

// Statuses are equal when their kinds match and, for Other, their texts match. Each case is
// checked both ways round, and an Other whose text is "DELIVERED" does not equal the Delivered
// kind.
TEST(ShopifyTrackingStatus, EqualityComparesOtherTexts) {
  using Kind = TrackingStatus::Kind;
  struct Case {
    TrackingStatus a;
    TrackingStatus b;
    bool equal;
  };
  const Case cases[] = {
      {{Kind::Delivered, ""}, {Kind::Delivered, ""}, true},
      {{Kind::InTransit, ""}, {Kind::Delivered, ""}, false},
      {{Kind::Other, "UNKNOWN"}, {Kind::Other, "UNKNOWN"}, true},
      {{Kind::Other, "UNKNOWN"}, {Kind::Other, "PENDING"}, false},
      {{Kind::Other, "DELIVERED"}, {Kind::Delivered, ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tracking_status_eq(c.a, c.b), c.equal) << c.a.other_text << " " << c.b.other_text;
    EXPECT_EQ(tracking_status_eq(c.b, c.a), c.equal);
  }
}

// Pins the connection sizes the queries ask for: 10 returns, 50 line items, 10 reverse fulfillment
// orders and 10 deliveries each.
TEST(ShopifyGraphqlQueries, AskForTheFixedConnectionSizes) {
  for (const char* part : {"query OrderReturns($id: ID!)", "order(id: $id)", "returns(first: 10)",
                           "returnLineItems(first: 50)", "fulfillmentLineItem {", "quantity"}) {
    EXPECT_NE(kOrderReturnsQuery.find(part), std::string_view::npos) << part;
  }
  for (const char* part : {"query ReturnTracking($id: ID!)", "return(id: $id)",
                           "reverseFulfillmentOrders(first: 10)", "reverseDeliveries(first: 10)",
                           "... on ReverseDeliveryShippingDeliverable", "tracking {"}) {
    EXPECT_NE(kReturnTrackingQuery.find(part), std::string_view::npos) << part;
  }
}

// The store name becomes the subdomain of the fixed GraphQL endpoint path.
TEST(ShopifyGraphqlEndpoint, IsTheStoreDomainWithTheFixedApiVersion) {
  const ShopifyGraphqlClient client("acme", kToken, std::make_shared<RecordingTransport>());
  EXPECT_EQ(client.graphql_endpoint_url(),
            "https://acme.myshopify.com/admin/api/2026-01/graphql.json");
}

}  // namespace
}  // namespace integrations::shopify

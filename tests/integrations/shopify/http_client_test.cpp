/*
 * Tests ShopifyRestClient, whose fetch_tagged_orders walks the orders listing with GET requests.
 * It starts from a URL built from the tag, status=any, limit=250 and an optional updated_at_min,
 * and follows the rel="next" URL from each page's Link header. In these tests a next link is
 * followed only when it is https on the store's own host (compared without regard to case) and not
 * already requested. A transport failure, an error status or an unreadable body ends the walk
 * while keeping the orders already read. The pure helpers it relies on are tested one by one:
 * parse_order with strict integer ids and lenient other fields, orders_from_page,
 * find_next_page_url, next_page_link and response_json.
 */
#include "integrations/shopify/http_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/text.h"
#include "test_support/parsed_json.h"
#include "test_support/recording_transport.h"

namespace integrations::shopify {
namespace {

using common::Json;
using test_support::RecordingTransport;

// Expected unchanged as the only header on each REST request.
constexpr const char* kToken = "shpat_secret_token";
// The first page URL for store "my-store" and tag "cor-vane", with its query parameters in this
// exact order.
constexpr const char* kFirstUrl =
    "https://my-store.myshopify.com/admin/api/2024-01/"
    "orders.json?status=any&tag=cor-vane&limit=250";
// The next-page URL the scripted Link headers point to; it is https on the store's host, so the
// walk follows it.
constexpr const char* kNextUrl =
    "https://my-store.myshopify.com/admin/api/2024-01/orders.json?limit=250&page_info=p2";

// Builds an orders page in which each order's customer id is its id plus 10000, so order 3 has
// customer 10003. Both are JSON integers, which parse_order needs.
std::string page_of(std::vector<int> ids) {
  Json orders = Json::array();
  for (int id : ids) orders.push_back({{"id", id}, {"customer", {{"id", id + 10000}}}});
  return Json{{"orders", orders}}.dump();
}

// Keeps result order, so comparisons check which orders were kept and in what sequence.
std::vector<std::string> ids_of(const std::vector<ShopifyOrder>& orders) {
  std::vector<std::string> ids;
  for (const ShopifyOrder& order : orders) ids.push_back(order.id);
  return ids;
}

class ShopifyRestClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  ShopifyRestClient client_{"my-store", kToken, transport_};
};

// The first request has no body and only the token header, unlike the GraphQL POST, which also
// sends a Content-Type.
TEST_F(ShopifyRestClientTest, FirstRequestCarriesTagLimitAndTokenOnly) {
  transport_->answer(page_of({1}));
  EXPECT_EQ(ids_of(client_.fetch_tagged_orders("cor-vane", std::nullopt)),
            std::vector<std::string>{"1"});

  const auto requests = transport_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, HttpMethod::Get);
  EXPECT_EQ(requests[0].url, kFirstUrl);
  EXPECT_EQ(requests[0].headers, (std::vector<HttpHeader>{{"X-Shopify-Access-Token", kToken}}));
  EXPECT_EQ(requests[0].body, "");
}

// The value is appended after limit exactly as given, with its colons not percent-encoded.
TEST_F(ShopifyRestClientTest, UpdatedAtMinIsAppendedUnchanged) {
  transport_->answer(page_of({}));
  client_.fetch_tagged_orders("cor-vane", "2024-05-01T00:00:00Z");
  ASSERT_EQ(transport_->requests().size(), 1u);
  EXPECT_EQ(transport_->requests()[0].url,
            std::string(kFirstUrl) + "&updated_at_min=2024-05-01T00:00:00Z");
}

// Every case scripts a first page holding orders 1 and 2 (with an optional Link header) and a
// second page holding order 3. Two expected URLs mean the next link was followed and all three
// orders return. A bare URL without angle brackets, a previous-only header, a host that merely
// starts with the store domain, and plain http are all refused. A capitalised store name or next
// URL still matches, and the next URL is requested exactly as written.
TEST_F(ShopifyRestClientTest, FollowsTheNextLinkOfEachPage) {
  struct Case {
    const char* name;
    std::optional<std::string> link;
    std::vector<std::string> expected_urls;
    const char* shop = "my-store";
  };
  // A rel="previous" entry, which the walk must never follow.
  const std::string previous =
      "<https://my-store.myshopify.com/admin/api/2024-01/orders.json?page_info=p0>; "
      "rel=\"previous\"";
  const Case cases[] = {
      {"previous then next",
       previous + ", <" + kNextUrl + ">; rel=\"next\"",
       {kFirstUrl, kNextUrl}},
      {"next only", std::string("<") + kNextUrl + ">; rel=\"next\"", {kFirstUrl, kNextUrl}},
      {"next without angle brackets", std::string(kNextUrl) + "; rel=\"next\"", {kFirstUrl}},
      {"previous only", previous, {kFirstUrl}},
      {"no header", std::nullopt, {kFirstUrl}},
      {"next on another host",
       "<https://my-store.myshopify.com.evil.example/orders.json>; rel=\"next\"",
       {kFirstUrl}},
      {"next over plain http",
       "<http://my-store.myshopify.com/orders.json>; rel=\"next\"",
       {kFirstUrl}},
      {"store slug spelled in capitals",
       std::string("<") + kNextUrl + ">; rel=\"next\"",
       {"https://My-Store.myshopify.com/admin/api/2024-01/"
        "orders.json?status=any&tag=cor-vane&limit=250",
        kNextUrl},
       "My-Store"},
      {"next host spelled in capitals",
       "<HTTPS://MY-STORE.MYSHOPIFY.COM/admin/api/2024-01/orders.json?page_info=p2>; "
       "rel=\"next\"",
       {kFirstUrl, "HTTPS://MY-STORE.MYSHOPIFY.COM/admin/api/2024-01/orders.json?page_info=p2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<RecordingTransport>();
    std::vector<HttpHeader> headers;
    if (c.link) headers.push_back({"Link", *c.link});
    transport->answer(page_of({1, 2}), headers);
    transport->answer(page_of({3}));
    const ShopifyRestClient client(c.shop, kToken, transport);

    const auto orders = client.fetch_tagged_orders("cor-vane", std::nullopt);

    std::vector<std::string> urls;
    for (const HttpRequest& request : transport->requests()) urls.push_back(request.url);
    EXPECT_EQ(urls, c.expected_urls);
    // The expected ids follow from whether the second page was fetched.
    const std::vector<std::string> expected_ids = c.expected_urls.size() == 2
                                                      ? std::vector<std::string>{"1", "2", "3"}
                                                      : std::vector<std::string>{"1", "2"};
    EXPECT_EQ(ids_of(orders), expected_ids);
  }
}

TEST_F(ShopifyRestClientTest, StopsAtTheFirstFailureKeepingEarlierPages) {
  // The header name is lower case here, and the second page is still requested, so Link is found
  // regardless of case.
  const std::vector<HttpHeader> next = {{"link", std::string("<") + kNextUrl + ">; rel=\"next\""}};
  // Each case scripts its own answers; where a second page is asked for, the first links to it.
  auto run = [&](const char* name, auto script, std::vector<std::string> expected_ids,
                 std::size_t expected_requests) {
    SCOPED_TRACE(name);
    auto transport = std::make_shared<RecordingTransport>();
    script(*transport);
    const ShopifyRestClient client("my-store", kToken, transport);
    EXPECT_EQ(ids_of(client.fetch_tagged_orders("cor-vane", std::nullopt)), expected_ids);
    EXPECT_EQ(transport->requests().size(), expected_requests);
  };
  // When the first request fails or is rejected, the walk makes no further requests and returns no
  // orders.
  run(
      "first request fails", [](RecordingTransport& t) { t.fail("connection refused"); }, {}, 1);
  run(
      "first request rejected", [](RecordingTransport& t) { t.answer_status(401); }, {}, 1);
  // A 429 on the second page is not retried. The walk stops after two requests, keeping order 1001
  // from the first page.
  run(
      "second page rate limited",
      [&](RecordingTransport& t) {
        t.answer(page_of({1001}), next);
        t.answer_status(429);
      },
      {"1001"}, 2);
  run(
      "second page not JSON",
      [&](RecordingTransport& t) {
        t.answer(page_of({1001}), next);
        t.answer("<html>busy</html>");
      },
      {"1001"}, 2);
  // A page whose "orders" is not an array contributes no orders, but its Link is still followed to
  // the next page.
  run(
      "page without an orders array still follows its link",
      [&](RecordingTransport& t) {
        t.answer(R"({"orders":{"id":1}})", next);
        t.answer(page_of({7}));
      },
      {"7"}, 2);
}

// A next URL equal to any URL already requested ends the walk. This covers a page linking to
// itself and a later page linking back to the first.
TEST_F(ShopifyRestClientTest, StopsAtANextLinkBackToAPageAlreadyRead) {
  // The first page links to `first_link`, every later page to `later_link`. The script is
  // longer than any correct walk needs, so a walk that loops shows as extra requests.
  struct Case {
    const char* name;
    const char* first_link;
    const char* later_link;
    std::vector<std::string> expected_urls;
  };
  const Case cases[] = {
      {"first page links to itself", kFirstUrl, kFirstUrl, {kFirstUrl}},
      {"second page links back to the first", kNextUrl, kFirstUrl, {kFirstUrl, kNextUrl}},
      {"second page links to itself", kNextUrl, kNextUrl, {kFirstUrl, kNextUrl}},
  };
  const auto next_link = [](const char* url) {
    return std::vector<HttpHeader>{{"Link", std::string("<") + url + ">; rel=\"next\""}};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<RecordingTransport>();
    transport->answer(page_of({1}), next_link(c.first_link));
    // Page k holds only order k, so the returned ids show exactly how many pages were read.
    for (int page = 2; page <= 6; ++page)
      transport->answer(page_of({page}), next_link(c.later_link));
    const ShopifyRestClient client("my-store", kToken, transport);

    const auto orders = client.fetch_tagged_orders("cor-vane", std::nullopt);

    std::vector<std::string> urls;
    for (const HttpRequest& request : transport->requests()) urls.push_back(request.url);
    EXPECT_EQ(urls, c.expected_urls);
    std::vector<std::string> expected_ids;
    for (std::size_t page = 1; page <= c.expected_urls.size(); ++page) {
      expected_ids.push_back(std::to_string(page));
    }
    EXPECT_EQ(ids_of(orders), expected_ids);
  }
}

// Each bad second page (truncated JSON, 100000 levels of nesting, out-of-range ids, a name the
// reader rejects, raw bytes including a NUL, an empty body) must leave only order 5 from the first
// page, with no crash. The bad page's own link is not followed.
TEST_F(ShopifyRestClientTest, BadPagesNeverCrashTheWalk) {
  const std::vector<HttpHeader> next = {{"Link", std::string("<") + kNextUrl + ">; rel=\"next\""}};
  const std::string bodies[] = {
      R"({"orders":[{"id":1,"customer":{"id":2})",
      std::string(100000, '[') + std::string(100000, ']'),
      R"({"orders":[{"id":1e400,"customer":{"id":2}},{"id":-18446744073709551617,"customer":{"id":2}}]})",
      "{\"orders\":[{\"id\":1,\"customer\":{\"id\":2,\"first_name\":\"\xC3\x28\"}}]}",
      std::string("\xFF\xFE\x00garbage", 10),  // the NUL and the bytes after it included
      "",
  };
  for (const std::string& body : bodies) {
    auto transport = std::make_shared<RecordingTransport>();
    transport->answer(page_of({5}), next);
    transport->answer(body, next);
    const ShopifyRestClient client("my-store", kToken, transport);
    EXPECT_EQ(ids_of(client.fetch_tagged_orders("cor-vane", std::nullopt)),
              std::vector<std::string>{"5"})
        << common::utf8_lossy(body.substr(0, 60));
  }
}

// Ids must be unsigned JSON integers, from 0 up to 18446744073709551615, and are returned as
// decimal text. A string, a negative number, a fraction or 18446744073709551616 rejects the whole
// order. So does a missing id, or a customer that is missing, null or not an object.
TEST(ShopifyOrderParsing, IdsMustBeUnsignedJsonIntegers) {
  struct Case {
    const char* order;
    std::optional<std::string> id;
    std::optional<std::string> customer_id;
  };
  const Case cases[] = {
      {R"({"id":1001,"customer":{"id":12345}})", "1001", "12345"},
      {R"({"id":0,"customer":{"id":18446744073709551615}})", "0", "18446744073709551615"},
      {R"({"id":"1001","customer":{"id":12345}})", std::nullopt, std::nullopt},
      {R"({"id":1001,"customer":{"id":"12345"}})", std::nullopt, std::nullopt},
      {R"({"id":-1,"customer":{"id":12345}})", std::nullopt, std::nullopt},
      {R"({"id":1001.5,"customer":{"id":12345}})", std::nullopt, std::nullopt},
      {R"({"id":18446744073709551616,"customer":{"id":1}})", std::nullopt, std::nullopt},
      {R"({"id":1001})", std::nullopt, std::nullopt},
      {R"({"id":1001,"customer":null})", std::nullopt, std::nullopt},
      {R"({"id":1001,"customer":[12345]})", std::nullopt, std::nullopt},
      {R"({"customer":{"id":12345}})", std::nullopt, std::nullopt},
      {R"([1001])", std::nullopt, std::nullopt},
      {R"(null)", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto order = parse_order(test_support::parsed_json(c.order));
    ASSERT_EQ(order.has_value(), c.id.has_value()) << c.order;
    if (!order) continue;
    EXPECT_EQ(order->id, *c.id) << c.order;
    EXPECT_EQ(order->customer_id, *c.customer_id) << c.order;
  }
}

TEST(ShopifyOrderParsing, OtherFieldsAreLenient) {
  struct Case {
    const char* fields;  // merged into an order with valid ids
    ShopifyOrder expected;
  };
  const Case cases[] = {
      {R"({"customer":{"id":2,"first_name":"Ada","last_name":"Lovelace","email":"ada@x.org"},
           "tags":"cor-vane","fulfillment_status":"fulfilled"})",
       {"1", "2", "Ada", "Lovelace", "ada@x.org", {"cor-vane"}, "fulfilled"}},
      {R"({"customer":{"id":2,"email":""},"fulfillment_status":null})",
       {"1", "2", "", "", std::nullopt, {}, std::nullopt}},
      {R"({"customer":{"id":2,"first_name":7,"last_name":null,"email":5},"tags":3,
           "fulfillment_status":""})",
       {"1", "2", "", "", std::nullopt, {}, std::nullopt}},
      {R"({"tags":" vip ,   ,cor-vane,"})",
       {"1", "2", "", "", std::nullopt, {"vip", "cor-vane"}, std::nullopt}},
      {R"({"tags":"\u00a0a\u3000, b c ,,"})",
       {"1", "2", "", "", std::nullopt, {"a", "b c"}, std::nullopt}},
      {R"({"fulfillment_status":"partial"})", {"1", "2", "", "", std::nullopt, {}, "partial"}},
  };
  for (const Case& c : cases) {
    // The base order supplies valid ids 1 and 2; cases that set "customer" repeat its id 2 so the
    // merged order stays valid.
    Json order = {{"id", 1}, {"customer", {{"id", 2}}}};
    order.update(test_support::parsed_json(c.fields));
    EXPECT_EQ(parse_order(order), std::optional<ShopifyOrder>(c.expected)) << c.fields;
  }
}

// Entries that fail parse_order, such as the string id "4" and the bare 7, are skipped while the
// rest keep their order. A missing, null or non-array "orders", or a top-level array, gives no
// orders.
TEST(ShopifyOrderParsing, PageKeepsParsableOrdersInOrder) {
  const auto page = test_support::parsed_json(
      R"({"orders":[{"id":3,"customer":{"id":1}},{"id":"4","customer":{"id":1}},
                    {"id":5,"customer":{"id":1}},7]})");
  EXPECT_EQ(ids_of(orders_from_page(page)), (std::vector<std::string>{"3", "5"}));
  for (const char* text : {R"({"orders":{"id":3}})", R"({})", R"([])", R"({"orders":null})"}) {
    EXPECT_TRUE(orders_from_page(test_support::parsed_json(text)).empty()) << text;
  }
}

// The header is split into comma-separated entries, and the first entry whose URL is inside angle
// brackets and whose rel is exactly "next" in quotes wins. A bare-URL entry is skipped, but a
// later valid entry is still used. Unquoted or capitalised rel values, reversed brackets or an
// unclosed bracket give none, while "<>" gives an empty URL rather than none.
TEST(ShopifyLinkHeader, NextPageUrlIsTheFirstUsableNextEntry) {
  struct Case {
    std::optional<std::string> header;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {R"(<https://a/p?x=1>; rel="next")", "https://a/p?x=1"},
      {R"(  <https://a/1>; rel="previous",   <https://a/2>; rel="next"  )", "https://a/2"},
      {R"(<https://a/1>; rel="next", <https://a/2>; rel="next")", "https://a/1"},
      {R"(https://a/1; rel="next", <https://a/2>; rel="next")", "https://a/2"},
      {R"(https://a/1; rel="next")", std::nullopt},
      {R"(<https://a/1>; rel=next)", std::nullopt},
      {R"(<https://a/1>; rel="NEXT")", std::nullopt},
      {R"(>https://a/1<; rel="next")", std::nullopt},
      {R"(<https://a/1; rel="next")", std::nullopt},
      {R"(<>; rel="next")", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_next_page_url(c.header), c.expected) << c.header.value_or("(none)");
  }
  // One entry is trimmed of tabs and newlines as well as spaces before its URL is read.
  EXPECT_EQ(next_page_link(" \t<u>; rel=\"next\"\n"), "u");
}

// Whitespace around a single JSON value is accepted. An empty body, markup, truncated JSON,
// duplicate keys, trailing text, 5000 levels of nesting and rejected byte sequences all fail. Each
// error starts with the fixed prefix, carries a reason after it, and is unchanged by
// common::utf8_lossy.
TEST(ShopifyResponseJson, ReadsTheWholeBodyOrSaysWhyNot) {
  HttpResponse response;
  response.body = " \n{\"a\":[1]}\t ";
  ASSERT_TRUE(response_json(response).has_value());
  EXPECT_EQ((*response_json(response))["a"][0], 1);

  const std::string bad_bodies[] = {
      "",
      "<html>",
      "{\"a\":1",
      "{\"a\":1,\"a\":2}",
      "{\"a\":1} trailing",
      std::string(5000, '['),
      "\"\xC3\x28\"",
      "\xFF\xFE{}",
  };
  for (const std::string& body : bad_bodies) {
    response.body = body;
    const auto result = response_json(response);
    ASSERT_FALSE(result.has_value()) << common::utf8_lossy(body.substr(0, 40));
    EXPECT_TRUE(result.error().starts_with("Failed to read JSON: ")) << result.error();
    EXPECT_GT(result.error().size(), std::string("Failed to read JSON: ").size());
    EXPECT_EQ(common::utf8_lossy(result.error()), result.error());
  }
}

// The store name becomes the subdomain of the fixed REST base path, which the first-page URL
// extends with orders.json.
TEST(ShopifyRestBaseUrl, IsTheStoreDomainWithTheFixedApiVersion) {
  const ShopifyRestClient client("acme", kToken, std::make_shared<RecordingTransport>());
  EXPECT_EQ(client.rest_base_url(), "https://acme.myshopify.com/admin/api/2024-01");
}

}  // namespace
}  // namespace integrations::shopify

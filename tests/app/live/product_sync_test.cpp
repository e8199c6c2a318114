/*
 * Tests product sync from GitHub product issues into the store. sync_products lists open
 * cv-product issues and writes each readable product before listing its sub-issue units. It then
 * removes stored products whose issues are no longer open and, when given a Shopify client,
 * fetches missing images and writes each one back to its issue through
 * write_product_image_to_issue. It returns the number of readable product issues, or an error
 * string when listing or a product write fails. The fixture scripts gh answers by exact argument
 * list and records Shopify HTTP requests, so each test checks the gh commands, requested URLs,
 * stored rows and log lines.
 */
#include "app/live/product_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/live/sync_fixtures.h"
#include "common/json.h"
#include "common/log.h"
#include "integrations/github/issue_bodies.h"
#include "test_support/recording_transport.h"
#include "test_support/scripted_runner.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using integrations::ProcessOutput;
using service::db::ProductRow;
using test_support::issue_list;
using test_support::product_body;
using test_support::query;
using test_support::QueryRows;
using test_support::sub_issue_list;
using test_support::unit_body;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The id comes from the text after the last "/" in the whole URL, cut at the first "?", and it
// must be all digits. For "12345?variant=1" the cut gives "12345". "?ref=a/b" puts the last "/"
// inside the query, which leaves "b" and fails. "#top" is not cut, so that id fails. Input with no
// "/" is taken whole, and an empty piece yields an empty id rather than nullopt.
TEST(ShopifyProductIdFromUrl, LastSegmentBeforeTheQuery) {
  struct Case {
    const char* url;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://admin.shopify.com/store/s/products/12345", "12345"},
      {"https://admin.shopify.com/store/s/products/12345?variant=1", "12345"},
      {"https://admin.shopify.com/store/s/products/abc", std::nullopt},
      {"https://admin.shopify.com/store/s/products/12a45", std::nullopt},
      {"https://admin.shopify.com/store/s/products/", ""},  // an empty piece passes
      {"https://admin.shopify.com/store/s/products/?x=1", ""},
      {"https://admin.shopify.com/store/s/products/12345#top", std::nullopt},
      {"https://shop/products/12345?ref=a/b", std::nullopt},  // the last "/" is in the query
      {"12345", "12345"},
      {"", ""},
      {"https://shop/products/ 12345", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shopify_product_id_from_url(c.url), c.expected) << c.url;
}

// Trailing arguments come in a different order from ProductRow's fields (image before
// shopify_url), so they are reordered here.
ProductRow product(std::string product_id, std::string name,
                   std::optional<std::string> shopify_url = std::nullopt,
                   std::optional<std::int64_t> issue = std::nullopt,
                   std::optional<std::string> image = std::nullopt) {
  return ProductRow{std::move(product_id), std::move(name), std::move(image),
                    std::move(shopify_url), issue};
}

class SyncProducts : public ::testing::Test {
 protected:
  using Answer = test_support::ScriptedRunner::Answer;

  // ok carries stdout because issue and sub-issue listings are read from it.
  static Answer ok(std::string out = "") { return ProcessOutput{0, std::move(out), ""}; }
  static Answer failed(std::string err) { return ProcessOutput{1, "", std::move(err)}; }

  // The runner matches the full argument list: open issues labelled cv-product, at most 1000, with
  // four JSON fields. Any change to these arguments leaves the call unanswered.
  void answer_list(Answer answer) {
    runner_->answer({"issue", "list", "--repo", "acme/ops", "--label", "cv-product", "--state",
                     "open", "--limit", "1000", "--json", "number,title,body,url"},
                    {std::move(answer)});
  }
  void answer_sub_issues(int number, Answer answer) {
    runner_->answer(
        {"api", "repos/acme/ops/issues/" + std::to_string(number) + "/sub_issues", "--paginate"},
        {std::move(answer)});
  }
  // An edit passes the new body through the body file, and the runner records its text as the
  // call's body.
  void answer_edit(int number, Answer answer) {
    runner_->answer({"issue", "edit", std::to_string(number), "--repo", "acme/ops", "--body-file",
                     test_support::kBodyFile},
                    {std::move(answer)});
  }

  void store_product(const ProductRow& row) { ASSERT_TRUE(store_->upsert_product(row)); }

  // A failed listing fails the test and yields an empty vector, so later comparisons report the
  // difference.
  std::vector<ProductRow> products() {
    auto listed = store_->list_products();
    EXPECT_TRUE(listed) << listed.error().to_debug();
    return listed.value_or(std::vector<ProductRow>());
  }

  // Ordered by serial id, with NULL columns as nullopt and the issue number as text.
  QueryRows units() {
    return query(*store_,
                 "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, "
                 "github_issue_number FROM serial_instances ORDER BY serial_id");
  }

  // The first two arguments of every gh run, joined by a blank.
  std::vector<std::string> gh_commands() const {
    // at() throws if any recorded call has fewer than two arguments.
    std::vector<std::string> commands;
    for (const auto& call : runner_->calls()) {
      commands.push_back(call.arguments.at(0) + " " + call.arguments.at(1));
    }
    return commands;
  }

  std::vector<std::string> requested_urls() const {
    std::vector<std::string> urls;
    for (const auto& request : transport_->requests()) urls.push_back(request.url);
    return urls;
  }

  std::shared_ptr<test_support::ScriptedRunner> runner_ =
      std::make_shared<test_support::ScriptedRunner>();
  integrations::github::GhIssuesClient issues_{
      .gh_path = "gh", .owner = "acme", .repo = "ops", .runner = runner_};
  std::shared_ptr<test_support::RecordingTransport> transport_ =
      std::make_shared<test_support::RecordingTransport>();
  // The transport records each request, so tests can check the URL, method and headers and feed
  // scripted responses in request order.
  integrations::shopify::ShopifyRestClient shopify_{"my-store", "shpat_secret", transport_};
  std::shared_ptr<service::db::SqliteStore> store_ = test_support::open_store();
  common::ScopedLogCapture log_;
};

// Two readable products give a count of 2. Each unit keeps the product id written in its own body,
// so SN-101 belongs to prod-1 even though issue 20 lists it.
TEST_F(SyncProducts, CopiesProductIssuesAndTheirUnits) {
  answer_list(ok(issue_list(
      {{10, "Widget", product_body("prod-1", "https://admin.shopify.com/store/s/products/1")},
       {20, "Gadget", product_body("prod-2")}})));
  answer_sub_issues(
      10, ok(sub_issue_list({{11, "SN-001", unit_body("SN-001", "prod-1", "Available")},
                             {12, "SN-002", unit_body("SN-002", "prod-1", "Delivered")}})));
  // A unit carries its own product id, whichever product issue lists it.
  answer_sub_issues(
      20, ok(sub_issue_list({{21, "SN-101", unit_body("SN-101", "prod-1", "Returned")}})));

  EXPECT_EQ(sync_products(issues_, *store_, nullptr), 2u);
  EXPECT_THAT(products(), ElementsAre(product("prod-2", "Gadget", std::nullopt, 20),
                                      product("prod-1", "Widget",
                                              "https://admin.shopify.com/store/s/products/1", 10)));
  EXPECT_EQ(units(),
            (QueryRows{{"SN-001", "prod-1", "Available", std::nullopt, std::nullopt, "11"},
                       {"SN-002", "prod-1", "Delivered", std::nullopt, std::nullopt, "12"},
                       {"SN-101", "prod-1", "Returned", std::nullopt, std::nullopt, "21"}}));
  // Without a Shopify client no image is fetched.
  EXPECT_THAT(transport_->requests(), IsEmpty());
  EXPECT_THAT(log_.lines(), IsEmpty());

  // A second run keeps the stored unit states.
  answer_sub_issues(
      10, ok(sub_issue_list({{11, "SN-001", unit_body("SN-001", "prod-1", "Returned")}})));
  EXPECT_EQ(sync_products(issues_, *store_, nullptr), 2u);
  EXPECT_EQ(units().at(0).at(2), "Available");
}

// Issue 10's body fails to parse, so it is skipped with the parser's own reason. Products whose
// issue numbers are absent from the readable issues (prod-1, prod-9) are removed, along with
// prod-1's unit. The product with no issue number stays.
TEST_F(SyncProducts, UnreadableProductIsSkippedAndItsStoredProductRemoved) {
  ASSERT_TRUE(store_->upsert_card(test_support::card("alice")));
  store_product(product("prod-1", "Old Widget", std::nullopt, 10));
  ASSERT_TRUE(store_->upsert_serial_instance({"SN-001", "prod-1", "Assigned", "alice", {}, 11}));
  store_product(product("prod-9", "Closed Gizmo", std::nullopt, 90));
  store_product(product("local", "Local Only"));
  answer_list(
      ok(issue_list({{10, "Old Widget", "not json"}, {20, "Gadget", product_body("prod-2")}})));
  answer_sub_issues(20, ok("[]"));

  EXPECT_EQ(sync_products(issues_, *store_, nullptr), 1u);
  EXPECT_THAT(products(), ElementsAre(product("prod-2", "Gadget", std::nullopt, 20),
                                      product("local", "Local Only")));
  EXPECT_THAT(units(), IsEmpty());
  // The expected reason is taken from the parser itself, so the test does not depend on its
  // wording.
  const auto unreadable = integrations::github::parse_product_issue_body("not json");
  ASSERT_FALSE(unreadable.has_value());
  const std::string reason = unreadable.error();
  EXPECT_THAT(log_.lines(),
              ElementsAre("Skipping product issue #10: " + reason,
                          "[sync] Removed stale product: Closed Gizmo (GH Issue no longer open)",
                          "[sync] Removed stale product: Old Widget (GH Issue no longer open)"));
}

// Unit-level failures are logged and skipped without dropping their product, so all three products
// count. A 404 becomes NotFound, and output that is not an array becomes a Transport error
// carrying the parse message.
TEST_F(SyncProducts, UnreadableUnitsAndFailedListingsAreLoggedWithoutPrefix) {
  answer_list(ok(issue_list({{10, "Widget", product_body("prod-1")},
                             {20, "Gadget", product_body("prod-2")},
                             {30, "Gizmo", product_body("prod-3")}})));
  answer_sub_issues(
      10, ok(sub_issue_list({{11, "bad", R"({"schema_version":"1"})"},
                             {12, "SN-002", unit_body("SN-002", "prod-1", "Available")}})));
  answer_sub_issues(20, failed("gh: Not Found (HTTP 404)\n"));
  answer_sub_issues(30, ok("not an array"));

  EXPECT_EQ(sync_products(issues_, *store_, nullptr), 3u);  // every product still counts
  EXPECT_EQ(units().size(), 1u);
  const auto unreadable =
      integrations::github::parse_product_unit_issue_body(R"({"schema_version":"1"})");
  ASSERT_FALSE(unreadable.has_value());
  const std::string reason = unreadable.error();
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Skipping unit issue #11: " + reason);
  EXPECT_EQ(lines[1], "Failed to list subissues for product #20: NotFound");
  EXPECT_THAT(
      lines[2],
      StartsWith(
          R"(Failed to list subissues for product #30: Transport("Failed to parse subissues response: )"));
}

// A failed listing returns an error and changes nothing: the stored product stays, no Shopify
// request is sent, and nothing is logged.
TEST_F(SyncProducts, UnlistableIssuesAreTheError) {
  store_product(product("prod-1", "Widget", std::nullopt, 10));
  answer_list(failed("connection reset\n"));
  EXPECT_EQ(sync_products(issues_, *store_, &shopify_),
            std::unexpected(std::string(
                R"(Failed to list cv-product issues: Transport("connection reset\n"))")));
  EXPECT_EQ(products().size(), 1u);
  EXPECT_THAT(transport_->requests(), IsEmpty());
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// The trigger aborts only prod-2's insert, and the raised message is returned as the error.
// Because each product is written before its sub-issues are listed, issue 20's sub-issues are
// never requested.
TEST_F(SyncProducts, FailedProductWriteStopsTheRun) {
  store_product(product("prod-9", "Stale", std::nullopt, 90));
  test_support::execute(*store_,
                        "CREATE TRIGGER refuse_prod_2 BEFORE INSERT ON products WHEN "
                        "NEW.product_id = 'prod-2' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  answer_list(ok(issue_list({{10, "Widget", product_body("prod-1")},
                             {20, "Gadget", product_body("prod-2")},
                             {30, "Gizmo", product_body("prod-3")}})));
  answer_sub_issues(10, ok("[]"));
  EXPECT_EQ(sync_products(issues_, *store_, &shopify_), std::unexpected(std::string("disk full")));
  // The first product was written; the stale product and the image step were not reached.
  EXPECT_THAT(products(), ElementsAre(product("prod-9", "Stale", std::nullopt, 90),
                                      product("prod-1", "Widget", std::nullopt, 10)));
  EXPECT_THAT(gh_commands(), ElementsAre("issue list", "api repos/acme/ops/issues/10/sub_issues"));
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Shopify responses are used in request order: 12345 gets two images and the first is kept, 222
// gets a 404, 333 gets unparsable text, and 444 gets an empty list, which stores nothing and logs
// nothing. Beta's non-numeric URL is logged without a request. Gamma already has an image and
// Hotel has no URL, so neither sends a request. Only Alpha has an issue, so only its body is
// edited.
TEST_F(SyncProducts, FillsInMissingImagesFromShopify) {
  answer_list(ok(issue_list(
      {{10, "Alpha",
        product_body("prod-a", "https://admin.shopify.com/store/s/products/12345?variant=1")}})));
  answer_sub_issues(10, ok("[]"));
  answer_edit(10, ok());
  store_product(product("prod-b", "Beta", "https://admin.shopify.com/store/s/products/abc"));
  store_product(product("prod-d", "Delta", "https://admin.shopify.com/store/s/products/222"));
  store_product(product("prod-e", "Echo", "https://admin.shopify.com/store/s/products/333"));
  store_product(product("prod-f", "Foxtrot", "https://admin.shopify.com/store/s/products/444"));
  store_product(product("prod-g", "Gamma", "https://admin.shopify.com/store/s/products/555",
                        std::nullopt, "https://cdn/g.png"));
  store_product(product("prod-h", "Hotel"));
  transport_->answer(
      R"({"product":{"images":[{"src":"https://cdn/a.png"},{"src":"https://cdn/b.png"}]}})");
  transport_->answer_status(404);
  transport_->answer("not json");
  transport_->answer(R"({"product":{"images":[]}})");

  EXPECT_EQ(sync_products(issues_, *store_, &shopify_), 1u);

  // The request URL is built from the store name, a fixed API version and the parsed numeric id,
  // and asks only for images.
  const std::string base = "https://my-store.myshopify.com/admin/api/2024-01/products/";
  EXPECT_THAT(requested_urls(),
              ElementsAre(base + "12345.json?fields=images", base + "222.json?fields=images",
                          base + "333.json?fields=images", base + "444.json?fields=images"));
  // Every request is a GET with exactly one header, the access-token header. The later loop checks
  // that the token never appears in a log line.
  for (const auto& request : transport_->requests()) {
    EXPECT_EQ(request.method, integrations::shopify::HttpMethod::Get);
    EXPECT_THAT(request.headers,
                ElementsAre(test_support::HttpHeader{"X-Shopify-Access-Token", "shpat_secret"}));
  }
  const auto unreadable = common::parse_json_strict("not json");
  ASSERT_FALSE(unreadable.has_value());
  const std::string read_error = "Failed to read JSON: " + unreadable.error();
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync] Auto-fetched Shopify image for product Alpha: https://cdn/a.png",
                          "[sync] Could not parse Shopify product_id from URL: "
                          "https://admin.shopify.com/store/s/products/abc (skipping image fetch)",
                          "[sync] Failed to fetch Shopify product images for prod-d: GET " + base +
                              "222.json?fields=images: status code 404",
                          "[sync] Failed to parse Shopify product JSON for prod-e: " + read_error));
  for (const std::string& line : log_.lines()) EXPECT_THAT(line, Not(HasSubstr("shpat_secret")));

  // Only Alpha gains a fetched image, and Gamma keeps the one it already had.
  for (const ProductRow& row : products()) {
    const std::optional<std::string> expected =
        row.name == "Alpha"   ? std::optional<std::string>("https://cdn/a.png")
        : row.name == "Gamma" ? std::optional<std::string>("https://cdn/g.png")
                              : std::nullopt;
    EXPECT_EQ(row.image_url, expected) << row.name;
  }
  const auto calls = runner_->calls();
  ASSERT_EQ(calls.size(), 3u);
  // The third gh call is Alpha's edit. Its body is two-space-indented JSON with keys in byte
  // order, and the Shopify URL keeps its query text.
  EXPECT_EQ(calls[2].body,
            "{\n"
            "  \"image_url\": \"https://cdn/a.png\",\n"
            "  \"product_id\": \"prod-a\",\n"
            "  \"schema_version\": 1,\n"
            "  \"shopify_product_url\": "
            "\"https://admin.shopify.com/store/s/products/12345?variant=1\"\n"
            "}");
}

// A failed issue edit is logged with the client's message, but the fetched image stays in the
// store and the product still counts.
TEST_F(SyncProducts, FailedIssueEditKeepsTheStoredImage) {
  answer_list(ok(issue_list(
      {{10, "Alpha", product_body("prod-a", "https://admin.shopify.com/store/s/products/1")}})));
  answer_sub_issues(10, ok("[]"));
  answer_edit(10, failed("HTTP 404: Not Found\n"));
  transport_->answer(R"({"product":{"images":[{"src":"https://cdn/a.png"}]}})");

  EXPECT_EQ(sync_products(issues_, *store_, &shopify_), 1u);
  EXPECT_EQ(products().at(0).image_url, "https://cdn/a.png");
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync] Auto-fetched Shopify image for product Alpha: https://cdn/a.png",
                          "[sync] Failed to update GH Issue #10 with image_url: Failed to update "
                          "issue #10 body: NotFound"));
}

// Called directly, a missing Shopify URL is written as JSON null, quotes in the product id are
// escaped, and a successful edit returns true.
TEST_F(SyncProducts, ImageBodyWithoutShopifyUrlWritesNull) {
  answer_edit(7, ok());
  EXPECT_TRUE(
      write_product_image_to_issue(issues_, 7, "prod-\"q\"", std::nullopt, "https://cdn/q.png"));
  ASSERT_EQ(runner_->calls().size(), 1u);
  EXPECT_EQ(runner_->calls()[0].body,
            "{\n"
            "  \"image_url\": \"https://cdn/q.png\",\n"
            "  \"product_id\": \"prod-\\\"q\\\"\",\n"
            "  \"schema_version\": 1,\n"
            "  \"shopify_product_url\": null\n"
            "}");
}

}  // namespace
}  // namespace app

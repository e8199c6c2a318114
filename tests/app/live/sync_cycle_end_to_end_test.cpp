// One sync cycle with every client present: the project rows, a real `gh` child process and
// one HTTPS transport behind both Shopify clients, from the order fetch through product and
// card issue synchronisation to the return states and the queued write-backs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/live/sync_cycle.h"
#include "app/live/sync_fixtures.h"
#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"
#include "integrations/shopify/graphql_client.h"
#include "test_support/fake_gh.h"
#include "test_support/scoped_env.h"
#include "test_support/store_access.h"
#include "test_support/temp_dir.h"

namespace app {
namespace {

using integrations::shopify::HttpMethod;
using service::db::CardRow;
using service::db::ProductRow;
using std::chrono::system_clock;
using test_support::customer_url;
using test_support::product_body;
using test_support::project_row;
using test_support::query;
using test_support::QueryRows;
using test_support::unit_body;

// 2026-03-15 09:30:00 UTC.
const system_clock::time_point kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 15} +
                                      std::chrono::hours{9} + std::chrono::minutes{30};
// The clock override below makes the cycle stamp each written card with this count of seconds, so
// the expected card rows set last_updated_at to it.
const std::int64_t kNowSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(kNow.time_since_epoch()).count();

// Written into the product issue body as shopify_product_url; the image request in kImageUrl names
// the same product number 555, and the stored product row ends up holding this URL.
constexpr const char* kWidgetUrl = "https://admin.shopify.com/store/mystore/products/555";
// A REST request that asks for the product's images only; its answer is the second one queued on
// the transport, after the orders page.
constexpr const char* kImageUrl =
    "https://mystore.myshopify.com/admin/api/2024-01/products/555.json?fields=images";
// Every GraphQL request, for returns and for tracking alike, goes to this one URL, so
// shopify_requests tells them apart by the id variable in each body.
constexpr const char* kGraphqlUrl = "https://mystore.myshopify.com/admin/api/2026-01/graphql.json";

// The card issue body of a card with one unit of "prod-1", as the cycle renders it.
std::string card_issue_body(const std::string& card_id, const std::string& serial_id,
                            const std::string& order_id) {
  // Keys come out sorted, with an empty recipient_key and a null status date; the issue created
  // for alice and the body queued for bob's issue #42 are both compared against this text, and
  // both show "Delivered" because each card's order is fulfilled.
  return "```json\n"
         "{\n"
         "  \"card_id\": \"" +
         card_id +
         "\",\n"
         "  \"product_refs\": [\n"
         "    {\n"
         "      \"product_id\": \"prod-1\",\n"
         "      \"serial_id\": \"" +
         serial_id +
         "\"\n"
         "    }\n"
         "  ],\n"
         "  \"recipient_key\": \"\",\n"
         "  \"schema_version\": 1,\n"
         "  \"shipment_status\": \"Delivered\",\n"
         "  \"shipment_status_date\": null,\n"
         "  \"shopify_order_id\": \"" +
         order_id +
         "\"\n"
         "}\n"
         "```";
}

// The outside world of one cycle: the project rows, a fake `gh` whose body files go to a
// temporary folder of its own, and one transport answering the Shopify REST and GraphQL
// requests in the order the cycle makes them.
class SyncCycleEndToEnd : public ::testing::Test {
 protected:
  // Runs after each test: every body file handed to the fake gh must have been deleted by then, so
  // a file left in the folder that TMPDIR names fails the test.
  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(tmp_.path())) << "a body file was left behind";
  }

  // Passes both the issues client and the GraphQL client, so the product sync, card issue sync and
  // return state steps all run after the ingest and the order fetch.
  std::expected<SyncOutcome, std::string> run() {
    return run_sync_cycle(store_, sources_.project.get(), sources_.shopify.get(), config_, &issues_,
                          &graphql_);
  }

  // The arguments of every gh run, the body file's path written as "<body-file>" after
  // checking that it named a file in the temporary folder.
  std::vector<std::vector<std::string>> gh_arguments() const {
    std::vector<std::vector<std::string>> runs;
    for (test_support::FakeGh::Call& call : gh_.calls()) {
      // Only the second-to-last argument is checked, so a run counts as having a body file only
      // when "--body-file" and its path close the argument list.
      if (call.arguments.size() >= 2 &&
          call.arguments[call.arguments.size() - 2] == "--body-file") {
        // The path differs on every run, so after checking that it lies directly in the temporary
        // folder it is replaced by a fixed placeholder that the expected lists can match.
        EXPECT_EQ(std::filesystem::path(call.arguments.back()).parent_path(), tmp_.path());
        call.arguments.back() = "<body-file>";
      }
      runs.push_back(std::move(call.arguments));
    }
    return runs;
  }

  // Method, URL and, for GraphQL requests, the "id" variable of every Shopify request.
  std::vector<std::string> shopify_requests() const {
    std::vector<std::string> requests;
    for (const auto& request : sources_.transport->requests()) {
      // Only GET is told apart; every other method is written as POST.
      std::string line = (request.method == HttpMethod::Get ? "GET " : "POST ") + request.url;
      // A request whose body is not strict JSON, as with the REST GETs here, gets no suffix; a
      // GraphQL body gets " id=" and its id variable, or "-" when it has none.
      if (auto body = common::parse_json_strict(request.body)) {
        line +=
            " id=" + common::json_string_or(common::find_json_pointer(*body, "/variables/id"), "-");
      }
      requests.push_back(std::move(line));
    }
    return requests;
  }

  // Ordered by serial_id so the comparison does not depend on the order in which the cycle inserts
  // units; the issue number comes back as text.
  QueryRows units() {
    return query(*store_,
                 "SELECT serial_id, product_id, state, assigned_card_id, github_issue_number "
                 "FROM serial_instances ORDER BY serial_id");
  }

  // Ordered by id, so in the order the notes were stored; synced_at stays empty for a note that
  // was not posted as an issue comment.
  QueryRows notes() {
    return query(*store_, "SELECT card_id, note_date, content, synced_at FROM notes ORDER BY id");
  }

  // Ordered by id, which is the order in which the cycle queued the edits; last_attempted_at stays
  // empty for edits not yet tried.
  QueryRows pending_edits() {
    return query(*store_,
                 "SELECT entity_type, entity_id, edit_type, payload, created_at, retry_count, "
                 "last_attempted_at FROM pending_edits ORDER BY id");
  }

  // Before the cycle: alice's card holds unit SN-001 and two unsynced notes but no issue;
  // bob's card has issue #42 and unit SN-002 and showed "In Transit".
  void store_cards_before() {
    ASSERT_TRUE(store_->upsert_card(alice_before_));
    ASSERT_TRUE(store_->upsert_card(bob_before_));
    // The issue number goes in through its own call after the upsert, so bob's card already has
    // issue #42 and the cycle queues a body update for it instead of creating an issue.
    ASSERT_TRUE(store_->set_card_issue_number("bob", 42));
    // alice's row has no Title, so her key comes from the last part of github_profile_url; bob's
    // comes from his Title. Both Shopify URLs carry the customer id that the orders page uses.
    sources_.project->answer({
        project_row("I1", {{"github_profile_url", "https://github.com/alice"},
                           {"Shopify Profile URL", customer_url("111")}}),
        project_row("I2", {{"Title", "bob"}, {"Shopify Profile URL", customer_url("222")}}),
    });
  }

  // Both cards start with the recipient's name equal to the card id, one order id and one
  // reference from prod-1 to the given unit.
  static CardRow card_before(const std::string& card_id, const std::string& order_id,
                             const std::string& serial_id) {
    CardRow row = test_support::card(card_id);
    row.recipient_name = card_id;
    row.shopify_order_id = order_id;
    row.product_names = {"Widget"};
    row.product_refs_json = product_refs_to_json({{"prod-1", serial_id}});
    return row;
  }

  // The log lines of the ingest and the order fetch of alice's and bob's orders.
  static std::vector<std::string> ingest_lines(int orders) {
    // Only the count in the last line depends on the argument; the other lines name the two
    // recipients that store_cards_before scripts and the ids 111 and 222 taken from their URLs.
    return {
        "[sync] Fetching GH Project rows for project_id=PVT_kwDOBH1234",
        "[sync] GH ingest: 2 recipients, 0 warnings",
        "[sync]   Recipient: key=alice "
        "shopify_url=Some(\"https://admin.shopify.com/store/mystore/customers/111\")",
        "[sync]   Recipient: key=bob "
        "shopify_url=Some(\"https://admin.shopify.com/store/mystore/customers/222\")",
        "[sync] Mapped recipient 'alice' \u2192 customer_id=111",
        "[sync] Mapped recipient 'bob' \u2192 customer_id=222",
        "[sync] Built customer-ID map with 2 entries from 2 GH recipients",
        "[sync] Fetched " + std::to_string(orders) + " Shopify orders tagged 'cor-vane'",
    };
  }

  // Declared first, so the fixed clock is in place before any other member is built and stays in
  // place for the whole test.
  common::ScopedClockOverride clock_{kNow};
  // The second note holds a line break, which the note comment renders as two quoted lines.
  const CardRow alice_before_ = [] {
    CardRow row = card_before("alice", "1001", "SN-001");
    row.notes = {{"2026-03-01", "first note"}, {"2026-03-02", "second\nnote"}};
    return row;
  }();
  // Starts as "In Transit"; the fulfilled order 1002 leaves the card "Delivered" after the cycle.
  const CardRow bob_before_ = [] {
    CardRow row = card_before("bob", "1002", "SN-002");
    row.shipment_status = "In Transit";
    return row;
  }();
  test_support::FakeGh gh_;  // made before TMPDIR points at the body files' folder
  // Must come before tmpdir_, whose initialiser reads this folder's path; the environment override
  // then lasts as long as the fixture.
  test_support::TempDir tmp_;
  test_support::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  // Owner "o" and repo "r" are what make "--repo o/r" and "repos/o/r/..." appear in the expected
  // gh arguments.
  const integrations::github::GhIssuesClient issues_{
      .gh_path = gh_.path(), .owner = "o", .repo = "r"};
  // Declared before graphql_, which shares this transport, so the REST and GraphQL answers come
  // off one queue in the order the test scripts them.
  test_support::SyncSources sources_;
  const integrations::shopify::ShopifyGraphqlClient graphql_{test_support::kShop, "shpat_token",
                                                             sources_.transport};
  std::shared_ptr<service::db::SqliteStore> store_ = test_support::open_store();
  AppConfig config_ = test_support::sync_config();
};

// Scripts every outside answer in the order the cycle asks for it, then checks the log, each gh
// run and Shopify request, the stored rows and the queued edits.
TEST_F(SyncCycleEndToEnd, EveryStepRunsInOrderAndLeavesItsWritesAndWriteBacks) {
  ASSERT_NO_FATAL_FAILURE(store_cards_before());
  // A product whose issue 90 is not among the open cv-product issues listed below, so product sync
  // removes it.
  ASSERT_TRUE(store_->upsert_product({"prod-9", "Retired Gizmo", std::nullopt, std::nullopt, 90}));

  // The one open cv-product issue, #10, whose body carries the product id and URL but no image.
  gh_.answer("issue-list",
             test_support::issue_list({{10, "Widget", product_body("prod-1", kWidgetUrl)}}));
  // The sub-issues of #10 become the units; their numbers 11 to 13 end up as each unit's issue
  // number, and SN-003, which names no card, stays unassigned.
  gh_.answer("api repos/o/r/issues/10/sub_issues",
             test_support::sub_issue_list({
                 {11, "SN-001", unit_body("SN-001", "prod-1", "Delivered", "alice")},
                 {12, "SN-002", unit_body("SN-002", "prod-1", "Return Initiated", "bob")},
                 {13, "SN-003", unit_body("SN-003", "prod-1", "Available")},
             }));
  // The create prints the new issue's URL, from which the cycle takes #77; the next answer is for
  // the id lookup that follows it.
  gh_.answer("issue-create", "https://github.com/o/r/issues/77\n");
  gh_.answer("api repos/o/r/issues/77", "987654\n");
  // Order 1003's customer 999 matches no recipient, so it becomes the one unassigned card of the
  // outcome and is never stored.
  sources_.transport->answer(test_support::orders_page({
      {1001, 111, "Alice", "A", "alice@example.com", "fulfilled"},
      {1002, 222, "Bob", "B", std::nullopt, "fulfilled"},
      {1003, 999, "Jane", "Doe", std::nullopt, std::nullopt},
  }));
  sources_.transport->answer(R"({"product":{"images":[{"src":"https://cdn/widget.png"}]}})");
  // Returns of order 1001: one open return moves SN-001 from Delivered to Return Initiated.
  sources_.transport->answer(test_support::returns_answer({{"gid://shopify/Return/1", "OPEN"}}));
  // Returns of order 1002; only the requested return is followed by a tracking query, whose
  // in-transit answer moves SN-002 on to Return In Transit.
  sources_.transport->answer(test_support::returns_answer(
      {{"gid://shopify/Return/2", "CLOSED"}, {"gid://shopify/Return/3", "REQUESTED"}}));
  sources_.transport->answer(test_support::tracking_answer({"IN_TRANSIT"}));

  common::ScopedLogCapture log;
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error();

  // Three orders are fetched, the unmatched one included.
  std::vector<std::string> lines = ingest_lines(3);
  lines.insert(lines.end(),
               {
                   "[sync] Removed stale product: Retired Gizmo (GH Issue no longer open)",
                   "[sync] Auto-fetched Shopify image for product Widget: https://cdn/widget.png",
                   "[sync] Product sync complete: 1 products synced",
                   "[sync] Queued UpdateCardBody for bob (issue #42)",
                   "[sync] Created cv-card issue #77 for alice",
                   "[sync] Card issue sync complete: 1 issues created",
                   "[sync_return_states] SN-001 Delivered -> Return Initiated",
                   "[sync_return_states] SN-002 Return Initiated -> Return In Transit",
               });
  EXPECT_EQ(log.lines(), lines);

  // The outside calls, in order.
  EXPECT_EQ(gh_arguments(),
            (std::vector<std::vector<std::string>>{
                {"issue", "list", "--repo", "o/r", "--label", "cv-product", "--state", "open",
                 "--limit", "1000", "--json", "number,title,body,url"},
                {"api", "repos/o/r/issues/10/sub_issues", "--paginate"},
                {"issue", "edit", "10", "--repo", "o/r", "--body-file", "<body-file>"},
                {"issue", "create", "--repo", "o/r", "--title", "alice - Widget SN-001 [#1001]",
                 "--label", "cv-card", "--body-file", "<body-file>"},
                {"api", "repos/o/r/issues/77", "--jq", ".id"},
                {"issue", "comment", "77", "--repo", "o/r", "--body-file", "<body-file>"},
                {"issue", "comment", "77", "--repo", "o/r", "--body-file", "<body-file>"},
            }));
  // calls[2] is the edit of product issue #10, calls[3] the card issue create, and calls[5] and
  // calls[6] the two note comments in note order.
  const std::vector<test_support::FakeGh::Call> calls = gh_.calls();
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[2].body,
            "{\n"
            "  \"image_url\": \"https://cdn/widget.png\",\n"
            "  \"product_id\": \"prod-1\",\n"
            "  \"schema_version\": 1,\n"
            "  \"shopify_product_url\": \"https://admin.shopify.com/store/mystore/products/555\"\n"
            "}");
  EXPECT_EQ(calls[3].body, card_issue_body("alice", "SN-001", "1001"));
  // A note comment is the cv-note tag, a blank line, then each line of the note quoted in italics.
  EXPECT_EQ(calls[5].body, "`cv-note`\n\n> _first note_");
  EXPECT_EQ(calls[6].body, "`cv-note`\n\n> _second_\n> _note_");
  // The unmatched order 1003 and the open and closed returns bring no request of their own.
  EXPECT_EQ(shopify_requests(),
            (std::vector<std::string>{
                std::string("GET ") + test_support::kOrdersUrl,
                std::string("GET ") + kImageUrl,
                std::string("POST ") + kGraphqlUrl + " id=gid://shopify/Order/1001",
                std::string("POST ") + kGraphqlUrl + " id=gid://shopify/Order/1002",
                std::string("POST ") + kGraphqlUrl + " id=gid://shopify/Return/3",
            }));

  // What the store holds afterwards.
  CardRow alice = alice_before_;
  // alice gains her customer id and email from order 1001 and issue #77 from the create; her notes
  // stay as they were.
  alice.shopify_customer_id = "111";
  alice.email = "alice@example.com";
  alice.shipment_status = "Delivered";
  alice.last_updated_at = kNowSeconds;
  alice.github_issue_number = 77;
  CardRow bob = bob_before_;
  bob.shopify_customer_id = "222";
  bob.shipment_status = "Delivered";
  bob.last_updated_at = kNowSeconds;
  bob.github_issue_number = 42;
  const auto cards = store_->list_cards();
  ASSERT_TRUE(cards) << cards.error().to_debug();
  EXPECT_EQ(*cards, (std::vector<CardRow>{alice, bob}));
  const auto products = store_->list_products();
  ASSERT_TRUE(products) << products.error().to_debug();
  // Product sync filled in the fetched image and kept issue #10; the stale prod-9 is gone.
  EXPECT_EQ(
      *products,
      (std::vector<ProductRow>{{"prod-1", "Widget", "https://cdn/widget.png", kWidgetUrl, 10}}));
  EXPECT_EQ(units(), (QueryRows{
                         {"SN-001", "prod-1", "Return Initiated", "alice", "11"},
                         {"SN-002", "prod-1", "Return In Transit", "bob", "12"},
                         {"SN-003", "prod-1", "Available", std::nullopt, "13"},
                     }));
  // Both notes were posted to issue #77, so each carries the clock's day as its synced date.
  EXPECT_EQ(notes(), (QueryRows{
                         {"alice", "2026-03-01", "first note", "2026-03-15"},
                         {"alice", "2026-03-02", "second\nnote", "2026-03-15"},
                     }));
  // The queued body update holds the rendered card body and bob's issue number as compact JSON.
  const std::string body_payload = common::to_compact_json(
      common::Json{{"body", card_issue_body("bob", "SN-002", "1002")}, {"issue_number", 42}});
  // Edits appear in queue order: bob's card body first, then one state update per changed unit,
  // each payload holding the unit's body as a JSON string and its sub-issue number; all are
  // stamped with the clock and untried.
  EXPECT_EQ(pending_edits(),
            (QueryRows{
                {"card", "bob", "UpdateCardBody", body_payload, "2026-03-15T09:30:00Z", "0",
                 std::nullopt},
                {"serial_instance", "SN-001", "UpdateUnitState",
                 R"({"body":"{\"assigned_card_id\":\"alice\",\"product_id\":\"prod-1\",)"
                 R"(\"serial_id\":\"SN-001\",\"state\":\"Return Initiated\"}","issue_number":11})",
                 "2026-03-15T09:30:00Z", "0", std::nullopt},
                {"serial_instance", "SN-002", "UpdateUnitState",
                 R"({"body":"{\"assigned_card_id\":\"bob\",\"product_id\":\"prod-1\",)"
                 R"(\"serial_id\":\"SN-002\",\"state\":\"Return In Transit\"}","issue_number":12})",
                 "2026-03-15T09:30:00Z", "0", std::nullopt},
            }));

  // What the cycle hands back: the unmatched order's card, never stored, and the recipients.
  ASSERT_EQ(outcome->unassigned_cards.size(), 1u);
  // The id is "unassigned:order:" followed by the order id, and the name joins the order's first
  // and last names.
  EXPECT_EQ(outcome->unassigned_cards[0].recipient_id, "unassigned:order:1003");
  EXPECT_EQ(outcome->unassigned_cards[0].unassigned_customer_name, "Jane Doe");
  // Each entry holds the recipient id, the name, the has_shopify_profile_url flag and the project
  // item id.
  EXPECT_EQ(outcome->recipients, (std::vector<RecipientListEntry>{
                                     {"alice", "alice", true, "I1"},
                                     {"bob", "bob", true, "I2"},
                                 }));
}

// The product listing, the card issue create and one returns query each fail; every failure is
// logged and the cycle still succeeds.
TEST_F(SyncCycleEndToEnd, FailuresOfTheLaterStepsAreLoggedAndTheCycleGoesOn) {
  ASSERT_NO_FATAL_FAILURE(store_cards_before());
  // The product and its units are stored beforehand, since the failed product listing brings none;
  // the return step then works from these rows.
  ASSERT_TRUE(store_->upsert_product({"prod-1", "Widget", std::nullopt, std::nullopt, 10}));
  ASSERT_TRUE(store_->upsert_serial_instance({"SN-001", "prod-1", "Delivered", "alice", {}, 11}));
  ASSERT_TRUE(store_->upsert_serial_instance({"SN-002", "prod-1", "Delivered", "bob", {}, 12}));
  // gh exits with status 1 and the error on stderr; the expected log shows the listing failure
  // reported as a Transport error, while the 401 of the create comes out as Unauthorized.
  gh_.answer("issue-list", "", "HTTP 502: Bad Gateway\n", 1);
  gh_.answer("issue-create", "", "HTTP 401: Unauthorized\n", 1);
  sources_.transport->answer(test_support::orders_page({
      {1001, 111, "Alice", "A", "alice@example.com", "fulfilled"},
      {1002, 222, "Bob", "B", std::nullopt, "fulfilled"},
  }));
  // The returns query for order 1001 gets status 500; the next answer, for order 1002, holds an
  // open return for bob's unit.
  sources_.transport->answer_status(500);
  sources_.transport->answer(test_support::returns_answer({{"gid://shopify/Return/3", "OPEN"}}));

  common::ScopedLogCapture log;
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error();

  // Both orders are fetched and matched.
  std::vector<std::string> lines = ingest_lines(2);
  lines.insert(lines.end(),
               {
                   "[sync] Product sync failed (non-fatal): Failed to list cv-product issues: "
                   "Transport(\"HTTP 502: Bad Gateway\\n\")",
                   "[sync] Queued UpdateCardBody for bob (issue #42)",
                   "[sync] Failed to create cv-card issue for alice: Unauthorized",
                   std::string("[sync_return_states] Failed to query returns for order 1001: "
                               "HTTP error: POST ") +
                       kGraphqlUrl + ": status code 500",
                   "[sync_return_states] SN-002 Delivered -> Return Initiated",
               });
  EXPECT_EQ(log.lines(), lines);

  const std::vector<std::vector<std::string>> runs = gh_arguments();
  ASSERT_EQ(runs.size(), 2u);  // no id lookup and no note comment after the failed create
  EXPECT_EQ(runs[0].at(1), "list");
  EXPECT_EQ(runs[1].at(1), "create");
  EXPECT_EQ(shopify_requests().size(), 3u);  // no image request without a product listing

  const auto cards = store_->list_cards();
  ASSERT_TRUE(cards) << cards.error().to_debug();
  ASSERT_EQ(cards->size(), 2u);
  // alice, listed first, keeps no issue number because the create failed.
  EXPECT_EQ((*cards)[0].github_issue_number, std::nullopt);
  EXPECT_EQ((*cards)[1].shipment_status, "Delivered");
  // No note comment ran, so both notes stay unsynced.
  EXPECT_EQ(notes(), (QueryRows{
                         {"alice", "2026-03-01", "first note", std::nullopt},
                         {"alice", "2026-03-02", "second\nnote", std::nullopt},
                     }));
  // SN-001 stays Delivered because its order's returns query failed; SN-002 moved on through bob's
  // order.
  EXPECT_EQ(units(), (QueryRows{
                         {"SN-001", "prod-1", "Delivered", "alice", "11"},
                         {"SN-002", "prod-1", "Return Initiated", "bob", "12"},
                     }));
  // Each queued edit as its entity id and edit type, in queue order.
  std::vector<std::string> queued;
  for (const auto& edit : pending_edits()) queued.push_back(*edit[1] + " " + *edit[2]);
  EXPECT_EQ(queued, (std::vector<std::string>{"bob UpdateCardBody", "SN-002 UpdateUnitState"}));
}

}  // namespace
}  // namespace app

/*
 * Tests the sync cycle's helper functions case by case, then run_sync_cycle against a scripted
 * project source, a recording Shopify transport, a fixed clock and a fresh SQLite store per
 * fixture. Each cycle test scripts the project rows and the orders page, runs one cycle, and
 * compares the log lines, the outside requests and the stored card and recipient rows. SQLite
 * triggers created through test_support::execute stand in for writers acting while the cycle runs
 * and for tables that refuse or spoil writes, so ordering and failure handling are pinned down
 * without threads. The product, card issue and return state steps need their clients and are left
 * out of the fixture's default run.
 */
#include "app/live/sync_cycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/live/sync_fixtures.h"
#include "common/clock.h"
#include "common/log.h"
#include "test_support/fake_gh.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using integrations::github::GhError;
using service::db::CardRow;
using service::db::RecipientRow;
using std::chrono::system_clock;
using test_support::customer_url;
using test_support::OrderJson;
using test_support::orders_page;
using test_support::project_row;

// Midnight of the fixed day; kNowSeconds is the value the cycle writes to last_updated_at under
// the clock override.
const system_clock::time_point kNow{std::chrono::sys_days{std::chrono::year{2026} / 3 / 15}};
const std::int64_t kNowSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(kNow.time_since_epoch()).count();

// Trailing slashes, a query and a fragment are cut off before the last segment is read; a bare
// number counts, while a segment holding any character other than an ASCII digit, or a number
// found only inside the query, gives none.
TEST(ExtractCustomerId, TakesTheLastAllDigitSegment) {
  const std::string page = "https://admin.shopify.com/store/mystore/customers/";
  struct Case {
    std::string url;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {page + "12345", "12345"},
      {page + "12345/", "12345"},
      {page + "12345//", "12345"},
      {page + "12345?link_source=search", "12345"},
      {page + "12345#x", "12345"},
      {page + "12345/?a=1#b", "12345"},
      {page, std::nullopt},
      {"", std::nullopt},
      {"not-a-url", std::nullopt},
      {"12345", "12345"},
      {page + "12345 ", std::nullopt},
      {page + "12a45", std::nullopt},
      {page + "\xD9\xA1\xD9\xA2", std::nullopt},  // Arabic-Indic digits are not ASCII digits
      {"https://example.com/?next=/customers/99", std::nullopt},
  };
  // The URL is printed with a failure so the failing case can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(extract_customer_id_from_shopify_profile_url(c.url), c.id) << c.url;
  }
}

// Only the exact lowercase values fulfilled, partial and restocked are mapped, and no value maps
// to Unfulfilled; anything else, empty or differently cased, comes back unchanged.
TEST(ShipmentStatusFromFulfillment, MapsTheKnownStatusesExactly) {
  struct Case {
    std::optional<std::string> fulfillment;
    std::string status;
  };
  const Case cases[] = {
      {std::nullopt, "Unfulfilled"},  {"fulfilled", "Delivered"},
      {"partial", "In Transit"},      {"restocked", "Returned"},
      {"Fulfilled", "Fulfilled"},     {"PARTIAL", "PARTIAL"},
      {"unfulfilled", "unfulfilled"}, {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shipment_status_from_fulfillment(c.fulfillment), c.status)
        << c.fulfillment.value_or("(none)");
  }
}

// The row from this cycle is merged with the row stored before it: stored references that carry a
// unit are appended unless the unit is already listed, stored names are appended unless present,
// and the stored notes replace the row's.
TEST(MergeWithStoredRow, KeepsStoredUnitsNamesAndNotes) {
  struct Case {
    const char* what;
    std::string row_refs;
    std::vector<std::string> row_names;
    std::string stored_refs;
    std::vector<std::string> stored_names;
    std::vector<ProductRef> merged;
    std::vector<std::string> names;
  };
  // p2's reference has no unit, so it is the one that every case built on this list drops.
  const std::string stored =
      R"([{"product_id":"p1","serial_id":"SN-001"},{"product_id":"p2","serial_id":null},)"
      R"({"product_id":"p3","serial_id":"SN-003"}])";
  // The fourth case shows that a reference without a unit is kept when the row itself carries it;
  // only stored references without a unit are dropped.
  const Case cases[] = {
      {"stored units kept, references without a unit dropped",
       "[]",
       {},
       stored,
       {"Widget", "Gadget"},
       {{"p1", "SN-001"}, {"p3", "SN-003"}},
       {"Widget", "Gadget"}},
      {"a unit the row carries is not added twice",
       R"([{"product_id":"p9","serial_id":"SN-001"}])",
       {"Gadget"},
       stored,
       {"Widget", "Gadget"},
       {{"p9", "SN-001"}, {"p3", "SN-003"}},
       {"Gadget", "Widget"}},
      {"a unit stored twice is kept once",
       "[]",
       {},
       R"([{"product_id":"p1","serial_id":"SN-1"},{"product_id":"p2","serial_id":"SN-1"}])",
       {"Widget", "Widget"},
       {{"p1", "SN-1"}},
       {"Widget"}},
      {"unreadable stored references count as none",
       R"([{"product_id":"p9","serial_id":null}])",
       {},
       "Widget",
       {},
       {{"p9", std::nullopt}},
       {}},
      {"unreadable row references count as none",
       "{",
       {},
       stored,
       {},
       {{"p1", "SN-001"}, {"p3", "SN-003"}},
       {}},
  };
  // A fresh pair of rows per case; the stored row always holds one note, which must end up on the
  // merged row.
  for (const Case& c : cases) {
    CardRow row = test_support::card("alice");
    row.product_refs_json = c.row_refs;
    row.product_names = c.row_names;
    CardRow before = test_support::card("alice");
    before.product_refs_json = c.stored_refs;
    before.product_names = c.stored_names;
    before.notes = {{"2026-01-01", "kept"}};

    // The merge both returns the merged references and writes them back into the row as JSON.
    EXPECT_EQ(merge_with_stored_row(row, before), c.merged) << c.what;
    EXPECT_EQ(row.product_refs_json, product_refs_to_json(c.merged)) << c.what;
    EXPECT_EQ(row.product_names, c.names) << c.what;
    EXPECT_EQ(row.notes, before.notes) << c.what;
  }
}

// run passes no GraphQL client and, unless a test hands one in, no issues client, so only the
// ingest, the order fetch and the card and recipient writes take place.
class SyncCycleTest : public ::testing::Test {
 protected:
  std::expected<SyncOutcome, std::string> run(
      const integrations::github::GhIssuesClient* issues = nullptr) {
    return run_sync_cycle(store_, sources_.project.get(), sources_.shopify.get(), config_, issues,
                          nullptr);
  }

  // A failed listing fails the test and yields an empty list, so the comparisons that follow still
  // run.
  std::vector<CardRow> cards() {
    auto listed = store_->list_cards();
    EXPECT_TRUE(listed) << listed.error().to_debug();
    return listed.value_or(std::vector<CardRow>());
  }
  std::vector<RecipientRow> recipients() {
    auto listed = store_->list_recipients();
    EXPECT_TRUE(listed) << listed.error().to_debug();
    return listed.value_or(std::vector<RecipientRow>());
  }

  // Built before the store and the sources and kept for the whole test, so every time the cycle
  // stamps is kNow.
  common::ScopedClockOverride clock_{kNow};
  std::shared_ptr<service::db::SqliteStore> store_ = test_support::open_store();
  test_support::SyncSources sources_;
  AppConfig config_ = test_support::sync_config();
};

TEST_F(SyncCycleTest, WholeCycleLogsEachStepAndWritesCardsAndRecipients) {
  // I1's key comes from its GitHub profile URL with the trailing slash dropped and lowered to
  // "alice"; I3's Shopify URL holds no customer id; I4 has neither Title nor profile URL and is
  // skipped with a warning.
  sources_.project->answer({
      project_row("I1", {{"github_profile_url", "https://github.com/Alice/"},
                         {"Shopify Profile URL", customer_url("111")},
                         {"discord_username", "alice"},
                         {"Purpose", "Demo"},
                         {"product_names", "Widget, Gadget"}}),
      project_row("I2", {{"Title", "Bob"}}),
      project_row("I3", {{"Title", "Carol"}, {"Shopify Profile URL", customer_url("")}}),
      project_row("I4", {{"Purpose", "Demo"}}),
  });
  // The whitespace around Jane's names is trimmed, and customer 999 matches no recipient, so her
  // order becomes an unassigned card.
  sources_.transport->answer(orders_page({
      {1001, 111, "Alice", "A", "alice@example.com", "fulfilled"},
      {1002, 999, "  Jane", "Doe \t", std::nullopt, std::nullopt},
  }));

  common::ScopedLogCapture log;
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error();

  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "[sync] Fetching GH Project rows for project_id=PVT_kwDOBH1234",
                             "[sync] GH ingest: 3 recipients, 1 warnings",
                             "[sync]   WARNING: item=I4 reason=missing Title and "
                             "github_profile_url \u2014 cannot derive recipient key",
                             "[sync]   Recipient: key=alice shopify_url=Some(\"https://"
                             "admin.shopify.com/store/mystore/customers/111\")",
                             "[sync]   Recipient: key=Bob shopify_url=None",
                             "[sync]   Recipient: key=Carol shopify_url=Some(\"https://"
                             "admin.shopify.com/store/mystore/customers/\")",
                             "[sync] Mapped recipient 'alice' \u2192 customer_id=111",
                             "[sync] WARNING: Could not extract customer ID from Shopify URL "
                             "for 'Carol': https://admin.shopify.com/store/mystore/customers/",
                             "[sync] Built customer-ID map with 1 entries from 3 GH recipients",
                             "[sync] Fetched 2 Shopify orders tagged 'cor-vane'",
                         }));
  // The project source is asked once, for the configured project.
  EXPECT_EQ(
      sources_.project->calls(),
      (std::vector<test_support::ScriptedProjectSource::Call>{{test_support::kProjectId, ""}}));
  // Without issues or GraphQL clients the orders page is the only Shopify request.
  ASSERT_EQ(sources_.transport->requests().size(), 1u);
  EXPECT_EQ(sources_.transport->requests()[0].url, test_support::kOrdersUrl);

  // Only alice's card is stored; the unassigned order's card is handed back in the outcome
  // instead.
  CardRow alice = test_support::card("alice");
  alice.recipient_name = "alice";
  alice.shopify_order_id = "1001";
  alice.shopify_customer_id = "111";
  alice.email = "alice@example.com";
  alice.shipment_status = "Delivered";
  alice.last_updated_at = kNowSeconds;
  EXPECT_EQ(cards(), std::vector<CardRow>{alice});

  // Jane's status is Unfulfilled because her order has no fulfillment status.
  RecipientCardSnapshot jane;
  jane.recipient_id = "unassigned:order:1002";
  jane.recipient_name = "Jane Doe";
  jane.shopify_customer_id = "999";
  jane.shopify_order_id = "1002";
  jane.shipment_status = "Unfulfilled";
  jane.last_updated_at = kNow;
  jane.is_unassigned = true;
  jane.unassigned_customer_name = "Jane Doe";
  EXPECT_EQ(outcome->unassigned_cards, std::vector<RecipientCardSnapshot>{jane});
  // Carol's URL is present yet holds no customer id, and her flag is false like Bob's, who has no
  // URL at all.
  EXPECT_EQ(outcome->recipients, (std::vector<RecipientListEntry>{
                                     {"alice", "alice", true, "I1"},
                                     {"Bob", "Bob", false, "I2"},
                                     {"Carol", "Carol", false, "I3"},
                                 }));

  // The project row's list "Widget, Gadget" is stored without the space after the comma.
  RecipientRow alice_row;
  alice_row.recipient_id = "alice";
  alice_row.github_item_id = "I1";
  alice_row.purpose = "Demo";
  alice_row.purpose_color = "#ffffff";
  alice_row.product_names = "Widget,Gadget";
  alice_row.discord_username = "alice";
  const std::vector<RecipientRow> stored = recipients();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[2], alice_row);  // ordered by id: "Bob", "Carol", "alice"
  EXPECT_EQ(stored[0].recipient_id, "Bob");
  EXPECT_EQ(stored[1].recipient_id, "Carol");
}

// Both URLs give 111, the second through a trailing slash; the map keeps one entry and the order
// goes to the first recipient.
TEST_F(SyncCycleTest, RecipientsSharingACustomerIdGiveItsOrdersToTheFirst) {
  sources_.project->answer({
      project_row("I1", {{"Title", "first"}, {"Shopify Profile URL", customer_url("111")}}),
      project_row("I2", {{"Title", "second"}, {"Shopify Profile URL", customer_url("111/")}}),
  });
  sources_.transport->answer(orders_page({{1001, 111, "A", "B", std::nullopt, std::nullopt}}));

  common::ScopedLogCapture log;
  auto outcome = run();
  ASSERT_TRUE(outcome) << outcome.error();

  const std::vector<std::string> lines = log.lines();
  // The log lines at indices 4 to 6 follow the fetch line, the ingest summary and the two
  // recipient lines.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 7),
            (std::vector<std::string>{
                "[sync] Mapped recipient 'first' \u2192 customer_id=111",
                "[sync] Mapped recipient 'second' \u2192 customer_id=111",
                "[sync] Built customer-ID map with 1 entries from 2 GH recipients",
            }));
  const std::vector<CardRow> stored = cards();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].card_id, "first");
  EXPECT_TRUE(outcome->unassigned_cards.empty());
  // Both recipients report a usable profile URL even though only the first gets the order.
  EXPECT_TRUE(outcome->recipients[0].has_shopify_profile_url);
  EXPECT_TRUE(outcome->recipients[1].has_shopify_profile_url);
}

TEST_F(SyncCycleTest, OrdersMergeWithTheRowFromBeforeTheCycleKeepingNotesAndIssue) {
  // The stored row has an older order, a reference without a unit, two names, two notes of which
  // one gets synced below, and issue #42.
  CardRow before = test_support::card("alice");
  before.shopify_order_id = "900";
  before.product_refs_json =
      R"([{"product_id":"p1","serial_id":"SN-001"},{"product_id":"p2","serial_id":null}])";
  before.product_names = {"Widget", "Gadget"};
  before.notes = {{"2026-01-01", "synced note"}, {"2026-01-02", "open note"}};
  ASSERT_TRUE(store_->upsert_card(before));
  ASSERT_TRUE(store_->set_card_issue_number("alice", 42));
  const auto unsynced = store_->list_unsynced_notes("alice");
  ASSERT_TRUE(unsynced) << unsynced.error().to_debug();
  ASSERT_EQ(unsynced->size(), 2u);
  // Marks the first note synced so the test can check that the card write leaves sync marks alone.
  ASSERT_TRUE(store_->mark_note_synced((*unsynced)[0].rowid, "2026-01-03"));

  sources_.project->answer(
      {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
  // Two orders for the same customer; the card ends with the later one's order id and status,
  // "partial" mapping to In Transit.
  sources_.transport->answer(orders_page({
      {1001, 111, "A", "B", std::nullopt, "fulfilled"},
      {1002, 111, "A", "B", std::nullopt, "partial"},
  }));
  common::ScopedLogCapture quiet;
  ASSERT_TRUE(run());

  CardRow expected = test_support::card("alice");
  expected.recipient_name = "alice";
  expected.shopify_order_id = "1002";  // the last order's scalar fields stay
  expected.shopify_customer_id = "111";
  expected.shipment_status = "In Transit";
  expected.last_updated_at = kNowSeconds;
  // p2's reference had no unit and is dropped, while the stored unit stays.
  expected.product_refs_json = R"([{"product_id":"p1","serial_id":"SN-001"}])";
  expected.product_names = {"Widget", "Gadget"};
  expected.notes = before.notes;
  expected.github_issue_number = 42;
  EXPECT_EQ(cards(), std::vector<CardRow>{expected});

  // The sync mark of the first note survives the cycle's write, so only the open note is still
  // unsynced.
  const auto still_unsynced = store_->list_unsynced_notes("alice");
  ASSERT_TRUE(still_unsynced) << still_unsynced.error().to_debug();
  ASSERT_EQ(still_unsynced->size(), 1u);
  EXPECT_EQ((*still_unsynced)[0].content, "open note");
}

TEST_F(SyncCycleTest, NoteSavedWhileTheCycleRunsSurvivesTheCardWrite) {
  CardRow before = test_support::card("alice");
  before.notes = {{"2026-01-01", "old note"}};
  ASSERT_TRUE(store_->upsert_card(before));
  // Stands for a note worker saving a note after the cycle read the stored cards: the note
  // goes in as the cycle's write of the card begins.
  test_support::execute(*store_,
                        "CREATE TRIGGER note_meanwhile AFTER UPDATE ON cards BEGIN "
                        "INSERT INTO notes (card_id, note_date, content) "
                        "VALUES (NEW.card_id, '2026-03-15', 'saved meanwhile'); END;");
  sources_.project->answer(
      {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
  sources_.transport->answer(orders_page({{1001, 111, "A", "B", std::nullopt, std::nullopt}}));
  common::ScopedLogCapture quiet;
  ASSERT_TRUE(run());
  // Both the stored note and the one the trigger inserted during the cycle's card update remain,
  // so the write does not replace the notes with those it read earlier.
  const auto notes = store_->list_notes_for_card("alice");
  ASSERT_TRUE(notes) << notes.error().to_debug();
  EXPECT_EQ(*notes, (std::vector<service::db::NoteEntry>{{"2026-01-01", "old note"},
                                                         {"2026-03-15", "saved meanwhile"}}));
}

// Fields a project row lacks are handled two ways: the Discord user id and avatar fields keep
// their stored values, while purpose and discord_username are cleared.
TEST_F(SyncCycleTest, RecipientWriteKeepsStoredDiscordIdAndAvatarWhenNewOnesAreNone) {
  RecipientRow stored;
  stored.recipient_id = "alice";
  stored.github_item_id = "old";
  stored.purpose = "Old purpose";
  stored.discord_username = "old-name";
  stored.discord_user_id = "uid-1";
  stored.avatar_hash = "hash-1";
  stored.avatar_gh_sha = "sha-1";
  ASSERT_TRUE(store_->upsert_recipient(stored));

  sources_.project->answer({project_row("I1", {{"Title", "alice"}, {"product_names", "W"}})});
  common::ScopedLogCapture quiet;
  ASSERT_TRUE(run());
  // After the first run: the item id is replaced by I1, purpose and username are gone, and the id
  // and avatar fields are kept.
  RecipientRow kept;
  kept.recipient_id = "alice";
  kept.github_item_id = "I1";
  kept.purpose_color = "#ffffff";
  kept.product_names = "W";
  kept.discord_user_id = "uid-1";
  kept.avatar_hash = "hash-1";
  kept.avatar_gh_sha = "sha-1";
  EXPECT_EQ(recipients(), std::vector<RecipientRow>{kept});

  // Second run: the row now carries a new user id and avatar hash, which replace the stored ones;
  // avatar_gh_sha, still absent, is kept, and product_names, now absent, becomes empty.
  sources_.project->answer({project_row(
      "I1", {{"Title", "alice"}, {"discord_user_id", "uid-2"}, {"avatar_hash", "hash-2"}})});
  ASSERT_TRUE(run());
  const std::vector<RecipientRow> replaced = recipients();
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].discord_user_id, "uid-2");
  EXPECT_EQ(replaced[0].avatar_hash, "hash-2");
  EXPECT_EQ(replaced[0].avatar_gh_sha, "sha-1");
  EXPECT_EQ(replaced[0].product_names, "");
}

// For each kind of GhError the cycle fails with the error's debug form, logs it after the fetch
// line, and writes nothing.
TEST_F(SyncCycleTest, IngestFailureIsLoggedAndReturnedInDebugFormWithNothingWritten) {
  struct Case {
    GhError error;
    std::string debug;
  };
  const Case cases[] = {
      {GhError::unauthorized(), "Unauthorized"},
      {GhError::not_found(), "NotFound"},
      {GhError::transport("gh: \"boom\"\n"), R"(Transport("gh: \"boom\"\n"))"},
  };
  // Queued once for all cases; the ingest failure stops each cycle before any order fetch, so it
  // is never requested.
  sources_.transport->answer(orders_page({{1001, 111, "A", "B", std::nullopt, std::nullopt}}));
  for (const Case& c : cases) {
    sources_.project->fail(c.error);
    common::ScopedLogCapture log;
    EXPECT_EQ(run(), std::unexpected("GitHub ingest failed: " + c.debug));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[sync] Fetching GH Project rows for project_id=PVT_kwDOBH1234",
                               "[sync] GitHub ingest FAILED: " + c.debug,
                           }));
  }
  EXPECT_TRUE(cards().empty());
  EXPECT_TRUE(recipients().empty());
  EXPECT_TRUE(sources_.transport->requests().empty());
}

// A missing project source is refused before anything is logged or fetched.
TEST_F(SyncCycleTest, WithoutAProjectSourceNothingHappens) {
  common::ScopedLogCapture log;
  EXPECT_EQ(run_sync_cycle(store_, nullptr, sources_.shopify.get(), config_, nullptr, nullptr),
            std::unexpected("No GitHub client available"));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(sources_.transport->requests().empty());
  EXPECT_TRUE(cards().empty());
  EXPECT_TRUE(recipients().empty());
}

// Without a Shopify client the order count is zero, so no card is written, while the recipient
// from the project row is.
TEST_F(SyncCycleTest, WithoutAShopifyClientOnlyRecipientsAreWritten) {
  sources_.project->answer(
      {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
  common::ScopedLogCapture log;
  auto outcome = run_sync_cycle(store_, sources_.project.get(), nullptr, config_, nullptr, nullptr);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(log.lines().back(), "[sync] Fetched 0 Shopify orders tagged 'cor-vane'");
  EXPECT_TRUE(outcome->unassigned_cards.empty());
  EXPECT_TRUE(cards().empty());
  EXPECT_EQ(recipients().size(), 1u);
}

// A trigger refuses inserts into one table at a time; the failed write is logged in the store
// error's debug form and the other table is still written.
TEST_F(SyncCycleTest, WriteFailuresAreLoggedAndTheCycleGoesOn) {
  struct Case {
    std::string table;
    std::string logged;
    std::size_t cards;
    std::size_t recipients;
  };
  const std::vector<Case> cases = {
      {"cards",
       "[sync] SQLite write error for card alice: DbError { code: 19, extended_code: 1811, "
       "message: \"cards refused\" }",
       0, 1},
      {"recipients",
       "[sync] SQLite recipient write error for alice: DbError { code: 19, extended_code: "
       "1811, message: \"recipients refused\" }",
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // A fresh store per case, so the trigger made for the previous table is gone; the fixture's
    // sources are reused and scripted again below.
    store_ = test_support::open_store();
    // A trigger makes every insert into the table fail while the rest still goes in.
    test_support::execute(*store_, "CREATE TRIGGER refuse BEFORE INSERT ON " + c.table +
                                       " BEGIN SELECT RAISE(ABORT, '" + c.table +
                                       " refused'); END;");
    sources_.project->answer(
        {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
    sources_.transport->answer(orders_page({{1001, 111, "A", "B", std::nullopt, std::nullopt}}));
    common::ScopedLogCapture log;
    ASSERT_TRUE(run());
    EXPECT_THAT(log.lines(), ::testing::Contains(c.logged));
    EXPECT_EQ(cards().size(), c.cards);
    EXPECT_EQ(recipients().size(), c.recipients);
  }
}

// Stands for the operator taking unit SN-B off bob's card while the cycle writes alice's:
// the cycle's write of bob's card must not put the unit back.
TEST_F(SyncCycleTest, ARemovalCommittedWhileTheCycleWritesIsNotUndone) {
  // Each card lists its own unit, assigned to it, before the cycle runs.
  ASSERT_TRUE(store_->upsert_product({"p1", "Widget", std::nullopt, std::nullopt, std::nullopt}));
  for (const std::string name : {"alice", "bob"}) {
    const std::string serial = name == "alice" ? "SN-A" : "SN-B";
    CardRow stored = test_support::card(name);
    stored.product_refs_json = product_refs_to_json({{"p1", serial}});
    ASSERT_TRUE(store_->upsert_card(stored));
    ASSERT_TRUE(store_->upsert_serial_instance(
        {serial, "p1", "Assigned", name, "2026-01-01T00:00:00Z", std::nullopt}));
  }
  // Fires when the cycle updates alice's card, emptying bob's references and freeing SN-B as the
  // operator's removal would; this only stands for a concurrent removal because alice's card is
  // written before bob's.
  test_support::execute(*store_,
                        "CREATE TRIGGER removal_meanwhile AFTER UPDATE ON cards "
                        "WHEN NEW.card_id = 'alice' BEGIN "
                        "UPDATE cards SET product_refs_json = '[]' WHERE card_id = 'bob'; "
                        "UPDATE serial_instances SET state = 'Available', "
                        "assigned_card_id = NULL, assigned_at = NULL WHERE serial_id = 'SN-B'; "
                        "END;");
  sources_.project->answer(
      {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}}),
       project_row("I2", {{"Title", "bob"}, {"Shopify Profile URL", customer_url("222")}})});
  sources_.transport->answer(orders_page({{1001, 111, "A", "B", std::nullopt, std::nullopt},
                                          {1002, 222, "C", "D", std::nullopt, std::nullopt}}));
  common::ScopedLogCapture quiet;
  ASSERT_TRUE(run());

  // bob's card keeps the removal instead of the unit the cycle read before the removal.
  const std::vector<CardRow> stored = cards();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].product_refs_json, product_refs_to_json({{"p1", "SN-A"}}));
  EXPECT_EQ(stored[1].product_refs_json, "[]");
}

// A card row whose update time is text, which no card read can take.
constexpr const char* kUnreadableCard =
    "INSERT INTO cards (card_id, last_updated_at) VALUES ('zed', 'not a number')";

// The unreadable 'zed' row makes the read of stored cards fail, so no card is written and alice's
// row stays exactly as stored, while the recipient is still written.
TEST_F(SyncCycleTest, UnreadableStoredCardsStopTheCardWritesButNotTheCycle) {
  CardRow before = test_support::card("alice");
  before.shopify_order_id = "900";
  before.product_refs_json = product_refs_to_json({{"p1", "SN-001"}});
  before.product_names = {"Widget"};
  ASSERT_TRUE(store_->upsert_card(before));
  test_support::execute(*store_, kUnreadableCard);
  sources_.project->answer(
      {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
  sources_.transport->answer(orders_page({{1001, 111, "A", "B", std::nullopt, "fulfilled"}}));
  common::ScopedLogCapture log;
  ASSERT_TRUE(run());

  EXPECT_THAT(log.lines(),
              ::testing::Contains("[sync] Failed to read stored cards, no card written "
                                  "(non-fatal): DbError { code: 20, extended_code: 20, message: "
                                  "\"column 11 cannot be read as integer\" }"));
  const auto alice = store_->get_card("alice");
  ASSERT_TRUE(alice) << alice.error().to_debug();
  EXPECT_EQ(*alice, before);
  EXPECT_EQ(recipients().size(), 1u);
}

TEST_F(SyncCycleTest, EditsAreQueuedWhenTheCardsCannotBeReadBackAfterTheWrites) {
  // alice's card already has issue #42 and shows In Transit, while her fulfilled order makes it
  // Delivered; the trigger spoils the cards only after the card writes, so only the read-back
  // fails.
  CardRow before = test_support::card("alice");
  before.recipient_name = "alice";
  before.shopify_order_id = "1001";
  before.shopify_customer_id = "111";
  before.shipment_status = "In Transit";
  ASSERT_TRUE(store_->upsert_card(before));
  ASSERT_TRUE(store_->set_card_issue_number("alice", 42));
  // Makes the cards unreadable once the recipients are written, after the card writes.
  test_support::execute(*store_, std::string("CREATE TRIGGER spoil AFTER INSERT ON recipients "
                                             "BEGIN ") +
                                     kUnreadableCard + "; END;");
  test_support::FakeGh gh;
  // Answers the product listing with no issues, so product sync has nothing to do.
  gh.answer("issue-list", "[]");
  // Positional fields: the gh path, the owner and the repo.
  const integrations::github::GhIssuesClient issues{gh.path(), "owner", "repo"};
  sources_.project->answer(
      {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
  sources_.transport->answer(orders_page({{1001, 111, "A", "B", std::nullopt, "fulfilled"}}));
  common::ScopedLogCapture log;
  ASSERT_TRUE(run(&issues));

  EXPECT_THAT(log.lines(),
              ::testing::Contains(
                  "[sync] Failed to read stored cards after the writes, edits queued from the "
                  "rows written (non-fatal): DbError { code: 20, extended_code: 20, message: "
                  "\"column 11 cannot be read as integer\" }"));
  EXPECT_THAT(log.lines(),
              ::testing::Contains("[sync] Queued UpdateCardBody for alice (issue #42)"));
  // The one queued edit comes from the rows the cycle wrote rather than from the failed read-back.
  EXPECT_EQ(test_support::query(*store_, "SELECT entity_id, edit_type FROM pending_edits"),
            (test_support::QueryRows{{"alice", "UpdateCardBody"}}));
}

// With an issues client, a recipient and no orders, product sync is the last step that logs
// anything.
TEST_F(SyncCycleTest, IssuesClientRunsTheWriteBackStepsAndLogsTheirResults) {
  test_support::FakeGh gh;
  gh.answer("issue-list", "[]");
  const integrations::github::GhIssuesClient issues{gh.path(), "owner", "repo"};
  sources_.project->answer({project_row("I1", {{"Title", "alice"}})});
  common::ScopedLogCapture log;
  ASSERT_TRUE(run(&issues));
  EXPECT_EQ(log.lines().back(), "[sync] Product sync complete: 0 products synced");
}

TEST_F(SyncCycleTest, ReturnStepSeesTheMergedUnitsOfRecipientCards) {
  // The stored card lists SN-001, which the cycle's merge keeps, so the return step asks about
  // alice's order.
  CardRow before = test_support::card("alice");
  before.product_refs_json = R"([{"product_id":"p1","serial_id":"SN-001"}])";
  ASSERT_TRUE(store_->upsert_card(before));
  ASSERT_TRUE(store_->upsert_product({"p1", "Widget", std::nullopt, std::nullopt, std::nullopt}));
  ASSERT_TRUE(store_->upsert_serial_instance(
      {"SN-001", "p1", "Delivered", "alice", std::nullopt, std::nullopt}));
  sources_.project->answer(
      {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
  sources_.transport->answer(orders_page({
      {1001, 111, "A", "B", std::nullopt, "fulfilled"},
      {1002, 999, "C", "D", std::nullopt, std::nullopt},
  }));
  // A transport of its own for GraphQL, so its requests are counted apart from the orders page.
  auto graphql_transport = std::make_shared<test_support::RecordingTransport>();
  // One open return for order 1001, which moves SN-001 from Delivered to Return Initiated.
  graphql_transport->answer(
      R"({"data":{"order":{"returns":{"nodes":[{"id":"gid://shopify/Return/7","status":"OPEN",)"
      R"("name":"#R1","returnLineItems":{"nodes":[]}}]}}}})");
  const integrations::shopify::ShopifyGraphqlClient graphql(test_support::kShop, "shpat_token",
                                                            graphql_transport);

  common::ScopedLogCapture log;
  ASSERT_TRUE(run_sync_cycle(store_, sources_.project.get(), sources_.shopify.get(), config_,
                             nullptr, &graphql));
  // Only the recipient card carries a unit, so only its order is asked about.
  const auto requests = graphql_transport->requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request body names order 1001 in its Shopify global id form.
  EXPECT_NE(requests[0].body.find("gid://shopify/Order/1001"), std::string::npos);
  EXPECT_THAT(log.lines(),
              ::testing::Contains("[sync_return_states] SN-001 Delivered -> Return Initiated"));
  const auto unit = store_->get_serial_instance("SN-001");
  ASSERT_TRUE(unit) << unit.error().to_debug();
  ASSERT_TRUE(unit->has_value());
  // The new state is written to the store, not only logged.
  EXPECT_EQ((*unit)->state, "Return Initiated");
}

// The secret is written under the configured reference followed by the suffix shown in the key; a
// reference with nothing stored under it resolves to none.
TEST(ResolveShopifyToken, ReadsTheSecretUnderTheReferenceAndNoneWithoutOne) {
  const auto credentials = std::make_shared<service::security::InProcessCredentialStore>();
  ASSERT_TRUE(credentials->write_generic("wincred:shopify/token.corvane",
                                         {'s', 0, 'h', 0, 'p', 0, 'a', 0, 't', 0}));
  const service::security::WindowsCredentialManager manager(credentials);
  AppConfig config = test_support::sync_config();
  config.shopify_secret_ref = "wincred:shopify/token";
  // The bytes stored above come back as the token text this assertion names.
  EXPECT_EQ(resolve_shopify_token(config, manager), "shpat");
  config.shopify_secret_ref = "wincred:shopify/missing-token";
  EXPECT_EQ(resolve_shopify_token(config, manager), std::nullopt);
}

}  // namespace
}  // namespace app

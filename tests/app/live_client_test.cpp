/*
 * Tests LiveClient, which reads cards from its own in-memory store and runs sync cycles against
 * the scripted project and order sources held in the fixture's SyncSources. The fixture fixes the
 * clock, captures log lines and wires the sources before any refresh runs. A cycle ingests project
 * rows and order pages. It then lists that cycle's unassigned order cards after the stored cards.
 * The tests check card order, the join with recipient rows, the failure texts, and that only one
 * cycle runs at a time.
 */
#include "app/live_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <string>
#include <thread>
#include <vector>

#include "app/live/snapshots.h"
#include "app/live/sync_fixtures.h"
#include "common/clock.h"
#include "common/log.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using service::db::CardRow;
using service::db::RecipientRow;
using test_support::customer_url;
using test_support::orders_page;
using test_support::project_row;

// Reduces snapshots to their ids in order, so a test can check both membership and order with one
// comparison.
std::vector<std::string> ids(const std::vector<RecipientCardSnapshot>& cards) {
  std::vector<std::string> out;
  for (const RecipientCardSnapshot& card : cards) out.push_back(card.recipient_id);
  return out;
}

TEST(RecipientListEntry, DebugForm) {
  EXPECT_EQ(to_debug(RecipientListEntry{"alice", "alice", true, "I\"1"}),
            R"(RecipientListEntry { recipient_key: "alice", display_name: "alice", )"
            R"(has_shopify_profile_url: true, github_item_id: "I\"1" })");
}

class LiveClientTest : public ::testing::Test {
 protected:
  // The third source is left null; refreshes only need the project and shop sources.
  LiveClientTest() { client_.set_sync_sources(sources_.project, sources_.shopify, nullptr); }

  // Alice with customer 111; orders of customer 999 stay unassigned.
  void script_one_cycle(std::uint64_t first_order) {
    // The project row links alice to customer 111 through the customer id inside her profile URL.
    sources_.project->answer(
        {project_row("I1", {{"Title", "alice"}, {"Shopify Profile URL", customer_url("111")}})});
    // first_order belongs to customer 111 and is fulfilled, so it lands on alice's card.
    // first_order + 1 belongs to 999, which has no recipient, so it becomes the card
    // unassigned:order:<first_order + 1> (1002 when first_order is 1001).
    sources_.transport->answer(orders_page({
        {first_order, 111, "A", "B", std::nullopt, "fulfilled"},
        {first_order + 1, 999, "Jane", "Doe", std::nullopt, std::nullopt},
    }));
  }

  // Declared before client_, so the fixed clock and the log capture are built before the client
  // and outlive it.
  common::ScopedClockOverride clock_{std::chrono::system_clock::time_point(std::chrono::hours(1))};
  common::ScopedLogCapture log_;  // keeps the cycles' lines out of the test output
  // value() throws if the in-memory client cannot be created, which fails the test while the
  // fixture is being built.
  LiveClient client_ = LiveClient::new_in_memory(test_support::sync_config()).value();
  test_support::SyncSources sources_;
};

TEST_F(LiveClientTest, NewClientHasNoCardsAndEachClientItsOwnStore) {
  EXPECT_TRUE(client_.fetch_card_snapshots().empty());
  const auto other = LiveClient::new_in_memory(test_support::sync_config());
  ASSERT_TRUE(other) << other.error();
  // Each new_in_memory call gets a distinct store, while repeated store() calls on one client
  // return the same store.
  EXPECT_NE(other->store(), client_.store());
  EXPECT_EQ(client_.store(), client_.store());
}

TEST_F(LiveClientTest, StoredCardsAreJoinedWithTheirRecipientsAndUnassignedRowsLeftOut) {
  service::db::SqliteStore& store = *client_.store();
  CardRow r1 = test_support::card("r1");
  r1.recipient_name = "User_r1";
  r1.recipient_id = std::nullopt;
  CardRow r2 = test_support::card("r2");
  CardRow stray = test_support::card("unassigned:order:5");
  stray.is_unassigned = true;
  // The rows are inserted as r2, stray, r1, so getting r1 then r2 back shows the fetch orders the
  // cards itself rather than keeping insertion order.
  for (const CardRow& row : {r2, stray, r1}) ASSERT_TRUE(store.upsert_card(row));
  RecipientRow recipient;
  recipient.recipient_id = "r1";
  recipient.discord_user_id = "uid-1";
  recipient.purpose = "Demo";
  recipient.product_names = "Widget,Gadget";
  ASSERT_TRUE(store.upsert_recipient(recipient));

  const std::vector<RecipientCardSnapshot> cards = client_.fetch_card_snapshots();
  // The row marked unassigned is left out of the stored cards. r1's recipient row supplies
  // discord_user_id and purpose, and its comma-joined product names come back as a list.
  ASSERT_EQ(ids(cards), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(cards[0].recipient_name, "User_r1");
  EXPECT_EQ(cards[0].discord_user_id, "uid-1");
  EXPECT_EQ(cards[0].purpose, "Demo");
  EXPECT_EQ(cards[0].recipient_product_names, (std::vector<std::string>{"Widget", "Gadget"}));
  // r2 has no recipient row, so its snapshot is just the plain conversion of its card row.
  EXPECT_EQ(cards[1], card_row_to_snapshot(r2));
}

TEST_F(LiveClientTest, RefreshWithoutAProjectSourceFails) {
  client_.set_sync_sources(nullptr, sources_.shopify, nullptr);
  // The missing project source is reported before any request reaches the order transport.
  EXPECT_EQ(client_.refresh_all(), std::unexpected("No GitHub client available"));
  EXPECT_TRUE(sources_.transport->requests().empty());
}

TEST_F(LiveClientTest, RefreshKeepsTheCycleUnassignedCardsAfterTheStoredOnes) {
  script_one_cycle(1001);
  ASSERT_TRUE(client_.refresh_all());
  std::vector<RecipientCardSnapshot> cards = client_.fetch_card_snapshots();
  // The fulfilled order gives alice the status "Delivered". The unassigned card's customer name
  // joins the order's first and last name.
  ASSERT_EQ(ids(cards), (std::vector<std::string>{"alice", "unassigned:order:1002"}));
  EXPECT_FALSE(cards[0].is_unassigned);
  EXPECT_EQ(cards[0].shipment_status, "Delivered");
  EXPECT_TRUE(cards[1].is_unassigned);
  EXPECT_EQ(cards[1].unassigned_customer_name, "Jane Doe");

  // The next cycle's unassigned cards replace the last ones; refresh_recipient runs it too.
  script_one_cycle(2001);
  ASSERT_TRUE(client_.refresh_recipient("alice"));
  EXPECT_EQ(ids(client_.fetch_card_snapshots()),
            (std::vector<std::string>{"alice", "unassigned:order:2002"}));

  // A failed cycle keeps the last cycle's unassigned cards.
  sources_.project->fail(integrations::github::GhError::not_found());
  // The failed ingest reports the error kind in its text. The three project calls in total show
  // that each of the three refreshes reached the ingest once.
  EXPECT_EQ(client_.refresh_all(), std::unexpected("GitHub ingest failed: NotFound"));
  EXPECT_EQ(ids(client_.fetch_card_snapshots()),
            (std::vector<std::string>{"alice", "unassigned:order:2002"}));
  EXPECT_EQ(sources_.project->calls().size(), 3u);
}

TEST_F(LiveClientTest, SecondRefreshWhileACycleRunsIsRefused) {
  script_one_cycle(1001);
  // hold keeps the project source blocked inside its call until release, so the first cycle stays
  // running on the other thread.
  sources_.project->hold();
  std::expected<void, std::string> first;
  std::thread running([&] { first = client_.refresh_all(); });
  // Waiting for the first call ensures the refusals below happen while the cycle is mid-ingest,
  // not before it has started.
  sources_.project->wait_for_calls(1);  // the first cycle is inside the ingest

  // Both kinds of refresh are refused at once, without calling the project source, so the call
  // count stays at one.
  EXPECT_EQ(client_.refresh_all(), std::unexpected("A sync cycle is already running"));
  EXPECT_EQ(client_.refresh_recipient("alice"), std::unexpected("A sync cycle is already running"));
  EXPECT_EQ(sources_.project->calls().size(), 1u);

  sources_.project->release();
  // Joined before first is read, since the thread writes it.
  running.join();
  EXPECT_TRUE(first);

  // Once the cycle is over, the next refresh runs.
  script_one_cycle(2001);
  EXPECT_TRUE(client_.refresh_all());
  EXPECT_EQ(sources_.project->calls().size(), 2u);
}

}  // namespace
}  // namespace app

/*
 * Tests the conversions between a live RecipientCard, a RecipientCardSnapshot and a stored
 * CardRow. map_snapshot copies the card and stamps the clock's current time. snapshot_to_card_row
 * keeps only card-level fields, encodes product references as a JSON array and stores last-updated
 * as whole seconds. card_row_to_snapshot decodes these back, and its with-recipient variant also
 * fills recipient fields from a RecipientRow. A clock override fixes the current time so that
 * stamps compare exactly.
 */
#include "app/live/snapshots.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.h"

namespace app {
namespace {

using service::db::CardRow;
using service::db::NoteEntry;
using service::db::RecipientRow;
using std::chrono::system_clock;

// One fixed instant serves both as the clock override and as the expected stamp.
const system_clock::time_point kNow{std::chrono::sys_days{std::chrono::year{2026} / 3 / 15}};

// partial_data is checked separately because the expected snapshot leaves it at its default, which
// shows that the flag is copied in both values.
TEST(MapSnapshot, CopiesTheCardAndStampsTheCurrentTime) {
  common::ScopedClockOverride clock(kNow);
  RecipientCard card;
  card.recipient_id = "r1";
  card.recipient_name = "Alice";
  card.discord_username = "alice#1234";
  card.discord_user_id = "uid-999";
  card.shopify_customer_id = "cust-1";
  card.shopify_order_id = "order-1";
  card.shipment_status = "Shipped";
  card.shipment_status_date = "2026-03-01";
  card.notes = {{"2026-03-02", "Test note"}};
  card.product_names = {"Widget"};

  RecipientCardSnapshot expected;
  expected.recipient_id = "r1";
  expected.recipient_name = "Alice";
  expected.discord_username = "alice#1234";
  expected.discord_user_id = "uid-999";
  expected.shopify_customer_id = "cust-1";
  expected.shopify_order_id = "order-1";
  expected.shipment_status = "Shipped";
  expected.shipment_status_date = "2026-03-01";
  expected.product_names = {"Widget"};
  expected.notes = {{"2026-03-02", "Test note"}};
  expected.last_updated_at = kNow;
  EXPECT_EQ(map_snapshot(card), expected);

  card.partial_data = true;
  EXPECT_TRUE(map_snapshot(card).partial_data);
}

// recipient_id becomes card_id, references become a JSON array with null for a missing serial, and
// recipient-level fields are dropped: discord ids, purpose, its colour, vision values and both
// recipient product lists.
TEST(SnapshotToCardRow, CarriesTheCardFieldsAndLeavesTheRecipientFields) {
  RecipientCardSnapshot snapshot;
  snapshot.recipient_id = "r1";
  snapshot.recipient_name = "Alice";
  snapshot.discord_username = "alice";
  snapshot.discord_user_id = "uid";
  snapshot.shopify_customer_id = "cust-1";
  snapshot.shopify_order_id = "order-1";
  snapshot.email = "a@example.com";
  snapshot.shipment_status = "Delivered";
  snapshot.shipment_status_date = "2026-03-01";
  snapshot.product_names = {"Widget", "Gadget"};
  snapshot.product_refs = {{"p1", "SN-01"}, {"p2", std::nullopt}};
  snapshot.notes = {{"2026-03-02", "n"}};
  snapshot.partial_data = true;
  snapshot.is_unassigned = true;
  snapshot.unassigned_customer_name = "Jane";
  snapshot.purpose = "Demo";
  snapshot.purpose_color = "#4a7cff";
  snapshot.vision_rx_od = "-1.0";
  snapshot.vision_rx_os = "-1.5";
  snapshot.recipient_product_names = {"Lens"};
  snapshot.recipient_product_shopify_urls = {"https://x"};

  CardRow expected;
  expected.card_id = "r1";
  expected.recipient_name = "Alice";
  expected.shopify_order_id = "order-1";
  expected.shopify_customer_id = "cust-1";
  expected.email = "a@example.com";
  expected.shipment_status = "Delivered";
  expected.shipment_status_date = "2026-03-01";
  expected.partial_data = true;
  expected.is_unassigned = true;
  expected.unassigned_customer_name = "Jane";
  expected.product_names = {"Widget", "Gadget"};
  expected.product_refs_json =
      R"([{"product_id":"p1","serial_id":"SN-01"},{"product_id":"p2","serial_id":null}])";
  expected.notes = {{"2026-03-02", "n"}};
  EXPECT_EQ(snapshot_to_card_row(snapshot), expected);
}

// Trace: 12700 ms truncates to 12 s, the epoch itself stores 0, any instant before the epoch
// stores nothing even when only 300 ms early, and no time stores nothing.
TEST(SnapshotToCardRow, LastUpdatedIsWholeSecondsAndNoneBeforeTheEpoch) {
  struct Case {
    std::optional<system_clock::time_point> at;
    std::optional<std::int64_t> stored;
  };
  const system_clock::time_point epoch;
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {epoch + std::chrono::milliseconds(12700), 12},
      {epoch, 0},
      {epoch - std::chrono::milliseconds(300), std::nullopt},
      {epoch - std::chrono::seconds(5), std::nullopt},
  };
  for (const Case& c : cases) {
    RecipientCardSnapshot snapshot;
    snapshot.last_updated_at = c.at;
    EXPECT_EQ(snapshot_to_card_row(snapshot).last_updated_at, c.stored);
  }
}

// card_id, not the row's recipient_id, supplies the snapshot's recipient id, the stored 12 becomes
// a 12-second time point, and the issue number is not carried. With a recipient, "Lens, Frame," is
// split on commas with spaces trimmed and the empty tail dropped, and an empty URL string gives an
// empty list.
TEST(CardRowToSnapshot, JoinsTheRowWithItsRecipient) {
  CardRow row;
  row.card_id = "r1";
  row.recipient_id = "ignored";
  row.recipient_name = "User_r1";
  row.shopify_order_id = "order-1";
  row.shopify_customer_id = "cust-1";
  row.email = "a@example.com";
  row.shipment_status = "Delivered";
  row.shipment_status_date = "2026-03-01";
  row.partial_data = true;
  row.unassigned_customer_name = "Jane";
  row.last_updated_at = 12;
  row.product_names = {"Widget"};
  row.product_refs_json =
      R"([{"product_id":"abc","serial_id":"HMD-001"},{"product_id":"def","serial_id":null}])";
  row.notes = {{"2026-03-02", "n"}};
  row.github_issue_number = 7;

  RecipientRow recipient;
  recipient.recipient_id = "r1";
  recipient.discord_username = "alice";
  recipient.discord_user_id = "uid";
  recipient.purpose = "Demo";
  recipient.purpose_color = "#4a7cff";
  recipient.vision_rx_od = "-1.0";
  recipient.vision_rx_os = "-1.5";
  recipient.product_names = "Lens, Frame,";
  recipient.product_shopify_urls = "";

  RecipientCardSnapshot bare;
  bare.recipient_id = "r1";
  bare.recipient_name = "User_r1";
  bare.shopify_customer_id = "cust-1";
  bare.shopify_order_id = "order-1";
  bare.email = "a@example.com";
  bare.shipment_status = "Delivered";
  bare.shipment_status_date = "2026-03-01";
  bare.product_names = {"Widget"};
  bare.product_refs = {{"abc", "HMD-001"}, {"def", std::nullopt}};
  bare.notes = {{"2026-03-02", "n"}};
  bare.partial_data = true;
  bare.unassigned_customer_name = "Jane";
  bare.last_updated_at = system_clock::time_point(std::chrono::seconds(12));
  EXPECT_EQ(card_row_to_snapshot(row), bare);

  RecipientCardSnapshot joined = bare;
  joined.discord_username = "alice";
  joined.discord_user_id = "uid";
  joined.purpose = "Demo";
  joined.purpose_color = "#4a7cff";
  joined.vision_rx_od = "-1.0";
  joined.vision_rx_os = "-1.5";
  joined.recipient_product_names = {"Lens", "Frame"};
  EXPECT_EQ(card_row_to_snapshot_with_recipient(row, &recipient), joined);
}

// References that are not a JSON array decode to no references without an error, while product
// names are kept. A missing name gives an empty string and a missing timestamp gives nullopt.
TEST(CardRowToSnapshot, UnreadableReferencesAndMissingNameGiveEmptyValues) {
  CardRow row;
  row.card_id = "r1";
  row.product_refs_json = "Widget";
  row.product_names = {"Widget"};
  const RecipientCardSnapshot snapshot = card_row_to_snapshot(row);
  EXPECT_EQ(snapshot.recipient_name, "");
  EXPECT_TRUE(snapshot.product_refs.empty());
  EXPECT_EQ(snapshot.product_names, std::vector<std::string>{"Widget"});
  EXPECT_EQ(snapshot.last_updated_at, std::nullopt);
}

// Only card-level fields are set, and the timestamp is already whole seconds, so nothing is lost
// on the way to a row and back.
TEST(CardRowToSnapshot, RoundTripsTheCardFields) {
  RecipientCardSnapshot snapshot;
  snapshot.recipient_id = "r1";
  snapshot.recipient_name = "Alice";
  snapshot.shopify_order_id = "order-1";
  snapshot.product_refs = {{"p1", "SN-01"}, {"p2", std::nullopt}};
  snapshot.notes = {NoteEntry{"2026-03-02", "n"}};
  snapshot.last_updated_at = system_clock::time_point(std::chrono::seconds(1775556000));
  EXPECT_EQ(card_row_to_snapshot(snapshot_to_card_row(snapshot)), snapshot);
}

}  // namespace
}  // namespace app

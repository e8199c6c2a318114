/*
 * Tests the JSON text of ProductRef lists, the debug text of card records, and the default bodies
 * of DashboardActionClient. The writer emits compact objects with product_id before serial_id and
 * null for an absent serial. The reader accepts that form back, tolerates a missing serial, keys
 * in any order and extra keys, and rejects every other shape. MinimalClient overrides only the
 * three required operations, so the remaining defaults can be called through a base reference.
 */
#include "app/service_client.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ProductRefJson, WritesCompactFieldOrderedObjects) {
  const std::vector<ProductRef> refs = {{"p1", "SN-01"}, {"p2", std::nullopt}};
  const std::string text = product_refs_to_json(refs);
  EXPECT_EQ(text,
            R"([{"product_id":"p1","serial_id":"SN-01"},{"product_id":"p2","serial_id":null}])");
  // Round trip: reading the written text back gives an equal list.
  EXPECT_EQ(product_refs_from_json(text), refs);
  EXPECT_EQ(product_refs_to_json({}), "[]");
}

TEST(ProductRefJson, ReaderAcceptsAbsentSerialAndIgnoresOtherKeys) {
  // "def" lists serial_id first and carries the unknown key "x" with an array value, which is
  // skipped. "g" omits serial_id, which reads the same as null.
  auto refs = product_refs_from_json(
      R"([{"product_id":"abc","serial_id":"HMD-001"},{"serial_id":null,"product_id":"def","x":[1]},{"product_id":"g"}])");
  ASSERT_TRUE(refs.has_value()) << refs.error();
  const std::vector<ProductRef> expected = {
      {"abc", "HMD-001"}, {"def", std::nullopt}, {"g", std::nullopt}};
  EXPECT_EQ(*refs, expected);
}

TEST(ProductRefJson, ReaderRejectsOtherShapes) {
  // Each text breaks exactly one rule, so each case shows that rule is checked on its own. The
  // duplicate key fails even though both values are valid strings.
  const char* bad[] = {
      "",                                          // not JSON
      "{}",                                        // not an array
      "[1]",                                       // not objects
      R"([{"serial_id":"s"}])",                    // no product id
      R"([{"product_id":5}])",                     // product id not a string
      R"([{"product_id":"a","serial_id":3}])",     // serial id neither string nor null
      R"([{"product_id":"a","product_id":"b"}])",  // duplicated key
  };
  // Streaming the text names which case was wrongly accepted.
  for (const char* text : bad) EXPECT_FALSE(product_refs_from_json(text).has_value()) << text;
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Supplies only the operations without a default body.
class MinimalClient : public DashboardActionClient {
 public:
  std::vector<RecipientCardSnapshot> fetch_card_snapshots() const override { return {}; }
  std::expected<void, std::string> refresh_all() const override { return {}; }
  std::expected<void, std::string> refresh_recipient(std::string_view) const override { return {}; }
};

TEST(CardRecordDebugForm, NamesEachFieldInOrder) {
  // Texts are quoted, with inner quotes and the newline escaped.
  EXPECT_EQ(to_debug(service::db::NoteEntry{"2026-01-01", "say \"hi\"\n"}),
            R"(NoteEntry { date: "2026-01-01", content: "say \"hi\"\n" })");
  // An optional field prints as Some around the quoted text, or as bare None when absent.
  EXPECT_EQ(to_debug(ProductRef{"p1", "SN-1"}),
            R"(ProductRef { product_id: "p1", serial_id: Some("SN-1") })");
  EXPECT_EQ(to_debug(ProductRef{"p2", std::nullopt}),
            R"(ProductRef { product_id: "p2", serial_id: None })");

  RecipientCardSnapshot card;
  card.recipient_id = "r1";
  card.recipient_name = "Alice";
  card.shopify_order_id = "1001";
  card.product_names = {"Widget", "Gadget"};
  card.product_refs = {{"p1", "SN-1"}};
  card.notes = {{"2026-01-01", "x"}};
  // The time is given in whole seconds since the epoch, and the debug form prints it as a UTC
  // timestamp with a Z suffix.
  card.last_updated_at = std::chrono::system_clock::time_point(std::chrono::seconds(1773532800));
  card.is_unassigned = true;
  card.purpose_color = "#ffffff";
  // Every field appears in declaration order, unset optionals as None and empty lists as [], so
  // adding or reordering a RecipientCardSnapshot field changes this expected text.
  EXPECT_EQ(to_debug(card),
            "RecipientCardSnapshot { recipient_id: \"r1\", recipient_name: \"Alice\", "
            "discord_username: None, discord_user_id: None, shopify_customer_id: None, "
            "shopify_order_id: Some(\"1001\"), email: None, shipment_status: None, "
            "shipment_status_date: None, product_names: [\"Widget\", \"Gadget\"], "
            "product_refs: [ProductRef { product_id: \"p1\", serial_id: Some(\"SN-1\") }], "
            "notes: [NoteEntry { date: \"2026-01-01\", content: \"x\" }], partial_data: false, "
            "last_updated_at: Some(2026-03-15T00:00:00Z), is_unassigned: true, "
            "unassigned_customer_name: None, purpose: None, purpose_color: Some(\"#ffffff\"), "
            "vision_rx_od: None, vision_rx_os: None, recipient_product_names: [], "
            "recipient_product_shopify_urls: [] }");
}

TEST(DashboardActionClient, DefaultBodiesSucceedWithoutEffect) {
  const MinimalClient concrete;
  const DashboardActionClient& client = concrete;
  // The add_item default returns an empty string, the other actions report success, the catalog
  // search is empty and the summary is absent.
  EXPECT_EQ(client.add_item("p", "n", std::nullopt, std::nullopt), "");
  EXPECT_TRUE(client.remove_item("i"));
  EXPECT_TRUE(client.rename_item("i", "n"));
  EXPECT_TRUE(client.save_note("p", "n"));
  EXPECT_TRUE(client.search_item_catalog("q").empty());
  EXPECT_EQ(client.fetch_recipient_summary("r"), std::nullopt);
}

}  // namespace
}  // namespace app

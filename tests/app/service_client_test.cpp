#include "app/service_client.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ProductRefJson, WritesCompactFieldOrderedObjects) {
  const std::vector<ProductRef> refs = {{"p1", "SN-01"}, {"p2", std::nullopt}};
  const std::string text = product_refs_to_json(refs);
  EXPECT_EQ(text,
            R"([{"product_id":"p1","serial_id":"SN-01"},{"product_id":"p2","serial_id":null}])");
  EXPECT_EQ(product_refs_from_json(text), refs);
  EXPECT_EQ(product_refs_to_json({}), "[]");
}

TEST(ProductRefJson, ReaderAcceptsAbsentSerialAndIgnoresOtherKeys) {
  auto refs = product_refs_from_json(
      R"([{"product_id":"abc","serial_id":"HMD-001"},{"serial_id":null,"product_id":"def","x":[1]},{"product_id":"g"}])");
  ASSERT_TRUE(refs.has_value()) << refs.error();
  const std::vector<ProductRef> expected = {
      {"abc", "HMD-001"}, {"def", std::nullopt}, {"g", std::nullopt}};
  EXPECT_EQ(*refs, expected);
}

TEST(ProductRefJson, ReaderRejectsOtherShapes) {
  const char* bad[] = {
      "",                                          // not JSON
      "{}",                                        // not an array
      "[1]",                                       // not objects
      R"([{"serial_id":"s"}])",                    // no product id
      R"([{"product_id":5}])",                     // product id not a string
      R"([{"product_id":"a","serial_id":3}])",     // serial id neither string nor null
      R"([{"product_id":"a","product_id":"b"}])",  // duplicated key
  };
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

TEST(DashboardActionClient, DefaultBodiesSucceedWithoutEffect) {
  const MinimalClient concrete;
  const DashboardActionClient& client = concrete;
  EXPECT_EQ(client.add_item("p", "n", std::nullopt, std::nullopt), "");
  EXPECT_TRUE(client.remove_item("i"));
  EXPECT_TRUE(client.rename_item("i", "n"));
  EXPECT_TRUE(client.save_note("p", "n"));
  EXPECT_TRUE(client.search_item_catalog("q").empty());
  EXPECT_EQ(client.fetch_recipient_summary("r"), std::nullopt);
}

}  // namespace
}  // namespace app

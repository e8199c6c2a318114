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

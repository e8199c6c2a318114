#include "common/json.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Json, StrictReaderRejectsDuplicateKeysAtAnyDepth) {
  EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":2})").has_value());
  EXPECT_FALSE(parse_json_strict(R"([{"x":{"k":1,"k":1}}])").has_value());
  const auto error = parse_json_strict(R"({"a":1,"a":2})").error();
  EXPECT_NE(error.find("duplicate key \"a\""), std::string::npos) << error;
  // The same key in sibling objects is fine.
  EXPECT_TRUE(parse_json_strict(R"([{"k":1},{"k":2}])").has_value());
}

TEST(Json, StrictReaderBuildsTheValueTree) {
  auto value = parse_json_strict(R"( {"b":[1,-2,3.5,"x",null,true],"a":{"c":{}}} )");
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ((*value)["b"][1], -2);
  EXPECT_EQ((*value)["b"][3], "x");
  EXPECT_TRUE((*value)["a"]["c"].is_object());
  EXPECT_EQ(to_compact_json(*value), R"({"a":{"c":{}},"b":[1,-2,3.5,"x",null,true]})");
}

TEST(Json, StrictReaderRejectsBadInput) {
  const std::string too_deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  const std::string deep_ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  const std::string very_deep = std::string(1'000'000, '[');
  const char* bad[] = {"", "{", "[1,]", "{\"a\":1} x", "\"\xFF\"", "nul"};
  for (const char* text : bad) EXPECT_FALSE(parse_json_strict(text).has_value()) << text;
  EXPECT_FALSE(parse_json_strict(too_deep).has_value());
  EXPECT_FALSE(parse_json_strict(very_deep).has_value());
  EXPECT_TRUE(parse_json_strict(deep_ok).has_value());
}

TEST(Json, WritersOrderKeysByByteAndReplaceInvalidUtf8) {
  Json value = Json::object();
  value["b"] = 1;
  value["B"] = nullptr;
  value["\xC3\xA9"] = Json::array();
  value["a"] = "q\"\n\x01";
  EXPECT_EQ(to_compact_json(value),
            "{\"B\":null,\"a\":\"q\\\"\\n\\u0001\",\"b\":1,\"\xC3\xA9\":[]}");
  EXPECT_EQ(to_pretty_json(Json{{"k", Json::array({1})}, {"e", Json::object()}}),
            "{\n  \"e\": {},\n  \"k\": [\n    1\n  ]\n}");
  EXPECT_EQ(to_compact_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace common

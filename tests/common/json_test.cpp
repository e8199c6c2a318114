/*
 * Tests the strict JSON reader and the writers. The reader rejects duplicate keys at any depth,
 * nesting past kMaxJsonDepth, trailing text, invalid UTF-8 and raw NUL bytes. The writers order
 * keys by byte for Json and by insertion for OrderedJson, and replace invalid UTF-8 with U+FFFD.
 * find_json_pointer resolves pointer strings without throwing. JsonFieldReader reads typed fields
 * and keeps the first error.
 */
#include "common/json.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Json, StrictReaderRejectsDuplicateKeysAtAnyDepth) {
  EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":2})").has_value());
  EXPECT_FALSE(parse_json_strict(R"([{"x":{"k":1,"k":1}}])").has_value());
  const auto duplicate = parse_json_strict(R"({"a":1,"a":2})");
  ASSERT_FALSE(duplicate.has_value());
  const std::string& error = duplicate.error();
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
  // Keys come out sorted (a before b) whatever the input order, and 3.5 keeps its fraction.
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

TEST(Json, BothReadersRejectARawNulAnywhere) {
  using namespace std::string_view_literals;
  // A NUL after a whole value, before one, inside an array and inside a string. The last
  // text used to read as {"a":1}, its duplicate key behind the NUL never seen.
  const std::string_view texts[] = {
      "1\0"sv,      "[]\0"sv,      "[] \0 "sv,   "\0[]"sv,
      "[1,\0 2]"sv, "[\"a\0\"]"sv, "[1]\0[2]"sv, "{\"a\":1}\0{\"a\":1,\"a\":2} junk"sv,
  };
  for (const std::string_view text : texts) {
    // Shows the failing text, with its NUL bytes, in any failure message.
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    const auto value = parse_json_strict(text);
    // gtest evaluates the streamed message only when the check fails, so *value is dereferenced
    // only when a value was wrongly produced.
    EXPECT_FALSE(value.has_value()) << to_compact_json(*value);
    EXPECT_FALSE(parse_json_array_sequence_strict(text).has_value());
  }
  const auto value = parse_json_strict("[1]  \0"sv);
  ASSERT_FALSE(value.has_value());
  // The offset counts from zero: "[1]" and two spaces take indexes 0 to 4, putting the NUL at 5.
  EXPECT_EQ(value.error(), "unexpected NUL byte at byte 5");
}

TEST(Json, WritersOrderKeysByByteAndReplaceInvalidUtf8) {
  Json value = Json::object();
  value["b"] = 1;
  value["B"] = nullptr;
  value["\xC3\xA9"] = Json::array();
  value["a"] = "q\"\n\x01";
  EXPECT_EQ(to_compact_json(value),
            "{\"B\":null,\"a\":\"q\\\"\\n\\u0001\",\"b\":1,\"\xC3\xA9\":[]}");
  // The pretty form indents two spaces per level and writes an empty container on one line.
  EXPECT_EQ(to_pretty_json(Json{{"k", Json::array({1})}, {"e", Json::object()}}),
            "{\n  \"e\": {},\n  \"k\": [\n    1\n  ]\n}");
  // The invalid byte is replaced by the three-byte replacement sequence rather than rejected.
  EXPECT_EQ(to_compact_json(Json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

TEST(Json, OrderedWritersKeepInsertionOrder) {
  OrderedJson value = OrderedJson::object();
  value["state"] = "Active";
  value["archived_at"] = nullptr;
  value["b"] = OrderedJson::object();
  EXPECT_EQ(to_compact_json(value), R"({"state":"Active","archived_at":null,"b":{}})");
  EXPECT_EQ(to_pretty_json(value),
            "{\n  \"state\": \"Active\",\n  \"archived_at\": null,\n  \"b\": {}\n}");
  EXPECT_EQ(to_pretty_json(OrderedJson::object()), "{}");
  EXPECT_EQ(to_compact_json(OrderedJson("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

TEST(Json, PointerFindsNestedValuesAndNeverThrows) {
  const auto parsed =
      parse_json_strict(R"({"a":{"b":[10,{"c":"x"}]},"s/t":1,"m~n":2,"":3,"n":null,"k":"v"})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const Json& value = *parsed;
  struct Case {
    const char* pointer;
    const Json* expected;
  };
  // "" is the whole document and "/" is the empty key. ~1 and ~0 stand for / and ~. An index must
  // be plain decimal, with no leading zero, no "-" and within range. Stepping into a string or
  // null, an unknown escape, a bare "~" or a missing leading slash all give null.
  const Case cases[] = {
      {"", &value},
      {"/a/b/0", &value["a"]["b"][0]},
      {"/a/b/1/c", &value["a"]["b"][1]["c"]},
      {"/s~1t", &value["s/t"]},
      {"/m~0n", &value["m~n"]},
      {"/", &value[""]},
      {"/n", &value["n"]},
      {"/a/b/2", nullptr},
      {"/a/b/01", nullptr},
      {"/a/b/-", nullptr},
      {"/a/b/1x", nullptr},
      {"/a/b/99999999999999999999999", nullptr},
      {"/a/x", nullptr},
      {"/k/0", nullptr},
      {"/n/x", nullptr},
      {"/m~2n", nullptr},
      {"/m~", nullptr},
      {"a", nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_json_pointer(value, c.pointer), c.expected) << c.pointer;

  EXPECT_EQ(json_string_or(find_json_pointer(value, "/k"), "none"), "v");
  // The fallback is used alike for null, for a non-string value and for a null pointer.
  EXPECT_EQ(json_string_or(find_json_pointer(value, "/n"), "none"), "none");
  EXPECT_EQ(json_string_or(find_json_pointer(value, "/a"), ""), "");
  EXPECT_EQ(json_string_or(nullptr, "none"), "none");
}

// The record reader keeps the first failure's reason; reads after a failure give empty
// values.
TEST(Json, FieldReaderReadsRecordsStrictly) {
  struct Read {
    std::uint32_t n;
    std::string s;
    std::optional<std::string> o;
    bool operator==(const Read&) const = default;
  };
  const auto u32_error = "invalid type for field \"n\": expected an unsigned 32-bit integer";
  struct Case {
    const char* json;
    Read read;
    std::optional<std::string> error;
  };
  // u32 accepts 4294967295 but rejects a string, -1, 1.5 and 4294967296. In the "s":null case, o
  // holds "y" yet reads as nullopt because it is read after the failure.
  const Case cases[] = {
      {R"({"n":7,"s":"x","o":"y","extra":[1]})", {7, "x", "y"}, std::nullopt},
      {R"({"n":4294967295,"s":"","o":null})", {4294967295u, "", std::nullopt}, std::nullopt},
      {R"({"n":7,"s":"x"})", {7, "x", std::nullopt}, std::nullopt},
      {R"([])", {}, "invalid type: expected an object"},
      {R"({"s":"x","o":"y"})", {}, "missing field \"n\""},
      {R"({"n":"7","s":"x"})", {}, u32_error},
      {R"({"n":-1,"s":"x"})", {}, u32_error},
      {R"({"n":1.5,"s":"x"})", {}, u32_error},
      {R"({"n":4294967296,"s":"x"})", {}, u32_error},
      {R"({"n":7,"s":null,"o":"y"})",
       {7, "", std::nullopt},
       "invalid type for field \"s\": expected a string"},
      {R"({"n":7,"s":"x","o":2})",
       {7, "x", std::nullopt},
       "invalid type for field \"o\": expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto parsed = parse_json_strict(c.json);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    JsonFieldReader reader(*parsed);
    Read read;
    // Reads run in the fixed order n, s, o, which decides which failure is kept and which later
    // values come back empty.
    read.n = reader.u32("n");
    read.s = reader.text("s");
    read.o = reader.optional_text("o");
    EXPECT_EQ(reader.error(), c.error);
    EXPECT_TRUE(read == c.read);
  }
}

}  // namespace
}  // namespace common

/*
 * Tests the debug-text helpers. debug_quote quotes and escapes a text. debug_optional,
 * debug_variant, debug_list, debug_bool and debug_struct assemble Some(x), Name(x), [a, b], bare
 * booleans and Name { k: v } from parts the caller has already formatted.
 */
#include "common/debug_form.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(DebugForm, QuotesAndEscapesTexts) {
  struct Case {
    std::string text;
    const char* debug;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"esc\x1b del\x7f", "\"esc\\u{1b} del\\u{7f}\""},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
      {"nel\xC2\x85 csi\xC2\x9B nbsp\xC2\xA0", "\"nel\\u{85} csi\\u{9b} nbsp\xC2\xA0\""},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_quote(c.text), c.debug);
}

TEST(DebugForm, OptionalsAndVariants) {
  EXPECT_EQ(debug_optional(std::optional<std::string>()), "None");
  EXPECT_EQ(debug_optional(std::optional<std::string>("x")), "Some(\"x\")");
  EXPECT_EQ(debug_optional(std::optional<int>(7), [](int v) { return std::to_string(v); }),
            "Some(7)");
  EXPECT_EQ(debug_variant("Transport", debug_quote("boom")), "Transport(\"boom\")");
}

TEST(DebugForm, ListsAndRecords) {
  EXPECT_EQ(debug_list(std::vector<std::string>()), "[]");
  EXPECT_EQ(debug_list(std::vector<std::string>{"a", "b\"c"}), "[\"a\", \"b\\\"c\"]");
  EXPECT_EQ(debug_list(std::vector<int>{1, 2}, [](int v) { return std::to_string(v); }), "[1, 2]");
  EXPECT_EQ(debug_bool(true), "true");
  EXPECT_EQ(debug_bool(false), "false");
  EXPECT_EQ(debug_struct("Empty", {}), "Empty {}");
  // debug_struct inserts values as given, so a text field must be quoted by the caller first.
  EXPECT_EQ(debug_struct("Pair", {{"a", "1"}, {"b", debug_quote("x")}}), "Pair { a: 1, b: \"x\" }");
}

}  // namespace
}  // namespace common

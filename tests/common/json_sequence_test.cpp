/*
 * Tests parse_json_array_sequence_strict. It reads one or more JSON arrays separated only by
 * optional JSON white space and returns all their elements joined in order. Any other top-level
 * value, separator or trailing text is rejected.
 */
#include "common/json.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Json, ArraySequenceJoinsPagesInOrder) {
  struct Case {
    const char* text;
    const char* joined;
  };
  const Case cases[] = {
      {"[]", "[]"},
      {" [1,2] \n", "[1,2]"},
      {"[1][2,3]", "[1,2,3]"},
      {"[{\"a\":1}]\r\n\t [] [\"x\"][null]", "[{\"a\":1},\"x\",null]"},
  };
  for (const Case& c : cases) {
    auto elements = parse_json_array_sequence_strict(c.text);
    ASSERT_TRUE(elements.has_value()) << c.text << ": " << elements.error();
    EXPECT_EQ(to_compact_json(Json(*elements)), c.joined) << c.text;
  }
}

TEST(Json, ArraySequenceRejectsAnythingButArrays) {
  // Commas between arrays, a vertical tab (not JSON white space) and invalid UTF-8 inside a string
  // all fail.
  const char* bad[] = {"",        "  ",       "{}",
                       "[1] {}",  "[1] x",    "[1][2",
                       "[1],[2]", "[1] 2",    "[{\"k\":1,\"k\":2}]",
                       "null",    "[1]\v[2]", "[\"\xFF\"]"};
  for (const char* text : bad) {
    EXPECT_FALSE(parse_json_array_sequence_strict(text).has_value()) << text;
  }
  // A duplicate key inside a later array is still caught, and the error names the key.
  const auto duplicate = parse_json_array_sequence_strict("[1] [{\"k\":1,\"k\":2}]");
  ASSERT_FALSE(duplicate.has_value());
  const std::string& error = duplicate.error();
  EXPECT_NE(error.find("duplicate key \"k\""), std::string::npos) << error;
}

}  // namespace
}  // namespace common

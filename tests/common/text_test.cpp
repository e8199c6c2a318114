/*
 * Tests the Unicode text helpers against the ICU property: full lowercase mapping, uppercasing the
 * first code point, and trimming, splitting and collapsing by Unicode white space. It also covers
 * ASCII-only lowering, substring search on lowered text, and code-point counting. Invalid UTF-8 is
 * read as U+FFFD rather than rejected.
 */
#include "common/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>

namespace common {
namespace {

TEST(Text, LowerCaseUsesFullUnicodeMapping) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Hello World", "hello world"},
      {"\xC3\x89"
       "CLAIR",
       "\xC3\xA9"
       "clair"},                  // ÉCLAIR
      {"\xC4\xB0", "i\xCC\x87"},  // İ -> i + combining dot above
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ, final sigma
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
}

TEST(Text, UpperCaseOfFirstCodePoint) {
  EXPECT_EQ(upper_first_code_point("alice"), "A");
  EXPECT_EQ(upper_first_code_point("\xC3\x9F"
                                   "x"),
            "SS");  // ß
  EXPECT_EQ(upper_first_code_point("\xC3\xA9t\xC3\xA9"), "\xC3\x89");
  EXPECT_EQ(upper_first_code_point(""), "");
  EXPECT_EQ(upper_first_code_point("1a"), "1");
  EXPECT_EQ(upper_first_code_point("Zed"), "Z");
}

TEST(Text, WhiteSpaceTrimAndSplitUseUnicodeWhiteSpace) {
  // U+00A0 no-break space and U+3000 ideographic space are white space; U+200B is not.
  EXPECT_EQ(trim_white_space("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"
                             "a"),
            "\xE2\x80\x8B"
            "a");
  EXPECT_EQ(trim_white_space(" \n "), "");
  const auto words = split_white_space("  one\xC2\xA0two\n three ");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], "one");
  EXPECT_EQ(words[1], "two");
  EXPECT_EQ(words[2], "three");
}

TEST(Text, WhiteSpaceAgreesWithTheUnicodeProperty) {
  // Every code point below 0x3100 is compared with ICU's u_isUWhiteSpace, which covers U+3000 and
  // the C1 controls.
  for (char32_t c = 0; c < 0x3100; ++c) {
    EXPECT_EQ(is_white_space(c), static_cast<bool>(u_isUWhiteSpace(static_cast<UChar32>(c))))
        << static_cast<std::uint32_t>(c);
  }
  EXPECT_TRUE(is_white_space(0x85));   // NEL
  EXPECT_FALSE(is_white_space(0x1F));  // a control, not white space
}

TEST(Text, AsciiLowerCaseLeavesOtherBytes) {
  EXPECT_EQ(to_lower_ascii("AbZ-\xC3\x89"), "abz-\xC3\x89");  // É stays
  EXPECT_EQ(to_lower_ascii(""), "");
}

TEST(Text, LowerFullContains) {
  EXPECT_TRUE(lower_full_contains("Alice", "ali"));
  EXPECT_TRUE(lower_full_contains("Alice", ""));
  EXPECT_FALSE(lower_full_contains("Alice", "ALI"));  // the needle is taken as lowered
  EXPECT_FALSE(lower_full_contains("Al", "ali"));
  EXPECT_TRUE(
      lower_full_contains("\xC3\x89"
                          "CLAIR",
                          "\xC3\xA9"
                          "cl"));  // ÉCLAIR
  // Only case is folded, not accents, so a plain letter does not match its accented form.
  EXPECT_FALSE(lower_full_contains("Eclair", "\xC3\xA9"));
}

TEST(Text, FirstCodePoint) {
  EXPECT_EQ(first_code_point("bob"), U'b');
  EXPECT_EQ(first_code_point("\xC3\xA9t\xC3\xA9"), U'\u00E9');
  EXPECT_EQ(first_code_point("\xFF"
                             "a"),
            U'\uFFFD');
  EXPECT_EQ(first_code_point(""), std::nullopt);
}

TEST(Text, CollapseWhiteSpaceStopsPastTheLimit) {
  struct Case {
    const char* in;
    std::size_t limit;
    const char* out;
  };
  // Output stops once it holds limit + 1 code points. With limit 2, "ab cd" gives "ab ", and three
  // two-byte code points with limit 1 give two of them.
  const Case cases[] = {
      {"  one \t two\n\xC2\xA0three ", 100, "one two three"},
      {" \n ", 10, ""},
      {"ab cd", 5, "ab cd"},
      {"ab cd", 4, "ab cd"},  // limit + 1 code points
      {"ab cd", 2, "ab "},    // the blank is the third code point
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 1, "\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(collapse_white_space(c.in, c.limit), c.out) << c.in;
}

TEST(Text, InvalidUtf8IsReplacedNotTrusted) {
  EXPECT_EQ(utf8_lossy("ok"), "ok");
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated multi-byte sequence yields a single replacement, not one per byte.
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence: one replacement
  EXPECT_EQ(to_lower_full("A\xFF"), "a\xEF\xBF\xBD");
  // The invalid byte counts as one code point, so a, the two-byte code point and the bad byte give
  // 3.
  EXPECT_EQ(code_point_count("a\xC3\xA9\xFF"), 3u);
  // The prefix length is in bytes: two two-byte code points give 4. Asking for more code points
  // than the text holds gives its whole length.
  EXPECT_EQ(code_point_prefix_length("\xC3\xA9\xC3\xA9x", 2), 4u);
  EXPECT_EQ(code_point_prefix_length("ab", 5), 2u);
}

}  // namespace
}  // namespace common

/*
 * Checks conversion between UTF-8 and UTF-16: valid text survives a round trip, and malformed
 * input in either direction is rejected as a whole, never repaired.
 */
#include "common/utf16.h"

#include <gtest/gtest.h>

#include <vector>

namespace common {
namespace {

using namespace std::string_literals;

TEST(Utf16, Utf8RoundTripsThroughUtf16) {
  // The s suffix keeps the embedded NUL, so the round trip must carry it instead of stopping
  // there.
  const std::string text = "a\0é€\U0001F600\U0010FFFF"s;
  auto wide = utf8_to_utf16(text);
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, u"a\0é€\U0001F600\U0010FFFF"s);
  std::vector<std::uint8_t> bytes;
  // Each unit is split into two bytes, low byte first, to form the little-endian input that the
  // reverse conversion reads.
  for (char16_t unit : *wide) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  EXPECT_EQ(utf16le_to_utf8(bytes), text);
}

TEST(Utf16, RejectsInvalidUtf8) {
  for (const char* text : {"\xFF", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                           "\xE2\x82", "\x80", "a\xC3"}) {
    EXPECT_FALSE(utf8_to_utf16(text)) << testing::PrintToString(text);
  }
}

TEST(Utf16, RejectsOddLengthAndUnpairedSurrogates) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {0x61},                    // odd length
      {0x00, 0xD8},              // high surrogate at the end
      {0x00, 0xD8, 0x61, 0x00},  // high surrogate before a plain unit
      {0x00, 0xDC, 0x61, 0x00},  // low surrogate first
  };
  for (const auto& bytes : bad) EXPECT_FALSE(utf16le_to_utf8(bytes));
}

}  // namespace
}  // namespace common

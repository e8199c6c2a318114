/*
 * Unicode helpers over UTF-8 string views. They decode with ICU's U8_NEXT and U8_PREV macros and
 * use ICU for the white-space property and for root-locale case mapping. Several take an ASCII
 * fast path that skips ICU when every byte is below 0x80. An invalid sequence decodes to a
 * negative value, counts as one code point and is never white space; utf8_lossy and
 * first_code_point turn it into U+FFFD. Results that are string_views point into the caller's
 * text.
 */
#include "common/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace common {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Reads the code point at `offset` and advances past it; an invalid sequence reads as a
// negative value and is skipped as one maximal subpart.
UChar32 next_code_point(std::string_view text, std::size_t& offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  auto i = static_cast<int32_t>(offset);
  UChar32 c = 0;
  // U8_NEXT advances i by at least one byte and sets c negative for an invalid sequence, so each
  // caller's loop always moves forward.
  U8_NEXT(bytes, i, length, c);
  offset = static_cast<std::size_t>(i);
  return c;
}

// Advances `offset` past one code point (or one invalid sequence), with ASCII handled inline.
inline void skip_code_point(std::string_view text, std::size_t& offset) {
  // text[offset] requires offset < text.size(); every caller checks this before the call.
  if (static_cast<unsigned char>(text[offset]) < 0x80) {
    ++offset;
  } else {
    next_code_point(text, offset);
  }
}

bool is_ascii_white_space(char32_t code_point) {
  return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20;
}

// Whether the code point at `offset` is white space (an invalid sequence is not); advances
// `offset` past it. ASCII is decided without the property table.
bool white_space_at(std::string_view text, std::size_t& offset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  if (byte < 0x80) {
    ++offset;
    return is_ascii_white_space(byte);
  }
  const UChar32 c = next_code_point(text, offset);
  // u_isUWhiteSpace tests the Unicode White_Space property; the c >= 0 check keeps invalid
  // sequences out.
  return c >= 0 && u_isUWhiteSpace(c);
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t start = offset;
    if (next_code_point(text, offset) < 0) {
      // Each maximal invalid subpart becomes one U+FFFD (EF BF BD), so "a\xFFb" gives "a", U+FFFD,
      // "b".
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(start, offset - start));
    }
  }
  return out;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool all_ascii_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool lower_full_contains(std::string_view text, std::string_view lowered_needle) {
  if (lowered_needle.empty()) return true;
  // ASCII text is compared byte by byte and only the haystack is lowered, so the needle must
  // already be lower-case. Non-ASCII text is fully lowered first, and its byte length may change.
  if (is_ascii(text)) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::search(text.begin(), text.end(), lowered_needle.begin(), lowered_needle.end(),
                       [&](char a, char b) { return lower(a) == b; }) != text.end();
  }
  return to_lower_full(text).find(lowered_needle) != std::string::npos;
}

std::optional<char32_t> first_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t offset = 0;
  const UChar32 c = next_code_point(text, offset);
  // An invalid first sequence reads as U+FFFD rather than failing.
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

std::string to_lower_full(std::string_view text) {
  if (is_ascii(text)) return to_lower_ascii(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale applies no language-specific rules, such as Turkish dotless i.
  return to_utf8(unicode.toLower(icu::Locale::getRoot()));
}

std::string upper_first_code_point(std::string_view text) {
  if (text.empty()) return {};
  // Only the first code point is returned, upper-cased. Full mapping may lengthen it: ß gives
  // "SS".
  if (static_cast<unsigned char>(text[0]) < 0x80) {
    const char c = text[0];
    return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  std::size_t offset = 0;
  UChar32 c = next_code_point(text, offset);
  if (c < 0) c = 0xFFFD;
  icu::UnicodeString unicode(c);
  return to_utf8(unicode.toUpper(icu::Locale::getRoot()));
}

bool is_white_space(char32_t code_point) {
  // ASCII white space is TAB to CR and SPACE; only other code points need the property table.
  if (code_point < 0x80) return is_ascii_white_space(code_point);
  return u_isUWhiteSpace(static_cast<UChar32>(code_point));
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const UChar32 c = next_code_point(text, next);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    begin = next;
  }
  std::size_t end = text.size();
  // Walks back from the end with U8_PREV, bounded below by begin so it never steps into the part
  // already trimmed at the front.
  while (end > begin) {
    auto i = static_cast<int32_t>(end);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int32_t>(begin), i, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    end = static_cast<std::size_t>(i);
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t offset = 0;
  std::size_t word_start = std::string_view::npos;
  while (offset < text.size()) {
    const std::size_t start = offset;
    const UChar32 c = next_code_point(text, offset);
    // Invalid sequences count as word characters and stay inside words.
    const bool space = c >= 0 && is_white_space(static_cast<char32_t>(c));
    if (space && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, start - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  // A word still open at the end runs to the end of the text.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

// Drops leading and trailing white space and joins words with one space. max_code_points counts
// output code points, the joining spaces included, and the loops stop once count exceeds it. The
// reserve allows four bytes for each code point.
std::string collapse_white_space(std::string_view text, std::size_t max_code_points) {
  std::string out;
  out.reserve(std::min(text.size(), max_code_points * 4 + 4));
  std::size_t count = 0;
  std::size_t offset = 0;
  while (offset < text.size() && count <= max_code_points) {
    std::size_t next = offset;
    if (white_space_at(text, next)) {
      offset = next;
      continue;
    }
    if (!out.empty()) {
      out += ' ';
      if (++count > max_code_points) break;
    }
    // Copy the whole run up to the next white space (or the limit) at once.
    std::size_t end = offset;
    // count is checked before each code point is copied, so the run ends at the next white space
    // or once the limit is passed.
    while (end < text.size() && count <= max_code_points) {
      next = end;
      if (white_space_at(text, next)) break;
      end = next;
      ++count;
    }
    out.append(text.substr(offset, end - offset));
    offset = end;
  }
  return out;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  // ASCII bytes are counted inline and each invalid sequence counts once; "é" (C3 A9) counts 1.
  for (std::size_t offset = 0; offset < text.size(); ++count) skip_code_point(text, offset);
  return count;
}

std::size_t code_point_prefix_length(std::string_view text, std::size_t count) {
  std::size_t offset = 0;
  // Gives the byte length of the first count code points, clamped at the end of the text; "é1"
  // with a count of 1 gives 2.
  for (std::size_t i = 0; i < count && offset < text.size(); ++i) skip_code_point(text, offset);
  return offset;
}

}  // namespace common

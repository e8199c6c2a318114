// Unicode text helpers over UTF-8: case mapping and white space, as every case-insensitive
// match, trim and split of the core uses them. Texts compare byte by byte elsewhere; nothing
// here depends on the process locale. Invalid UTF-8 input is read as U+FFFD where a code
// point is needed. All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// `text` with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal ill-formed
// subpart, as the Unicode standard recommends); valid text is returned unchanged.
std::string utf8_lossy(std::string_view text);

// The Unicode full lower-case mapping of `text` (context-free root rules plus final sigma),
// so "İ" becomes "i" followed by U+0307 and "ÉCLAIR" becomes "éclair".
std::string to_lower_full(std::string_view text);

// `text` with the ASCII letters A to Z lowered to a to z; every other byte is unchanged, so
// the result has the same length in bytes.
std::string to_lower_ascii(std::string_view text);

// Whether every byte of `text` is an ASCII digit 0 to 9 (true for the empty text).
bool all_ascii_digits(std::string_view text);

// Whether `lowered_needle` occurs in `to_lower_full(text)` as a contiguous substring; the
// needle must already be lower-cased by the caller. The empty needle occurs in every text.
// ASCII texts are searched in place without building the lower-cased copy.
bool lower_full_contains(std::string_view text, std::string_view lowered_needle);

// The first code point of `text` (U+FFFD when it starts with an invalid sequence), or
// none when `text` is empty.
std::optional<char32_t> first_code_point(std::string_view text);

// The Unicode full upper-case mapping of the first code point of `text` (so "ß" gives "SS"),
// or the empty text when `text` is empty. Only the first code point is read.
std::string upper_first_code_point(std::string_view text);

// Whether `code_point` has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without the Unicode white space at its start and end.
std::string_view trim_white_space(std::string_view text);

// The non-empty runs of `text` between Unicode white space, in order.
std::vector<std::string_view> split_white_space(std::string_view text);

// The non-empty runs of `text` between Unicode white space joined by one blank each (so runs
// of white space collapse and both ends are trimmed). Stops early once the result holds
// more than `max_code_points` code points: a longer result is cut to `max_code_points` + 1,
// which tells the caller that the whole text is longer without reading all of it.
std::string collapse_white_space(std::string_view text, std::size_t max_code_points);

// The number of code points of `text` (an invalid sequence counts as one).
std::size_t code_point_count(std::string_view text);

// The byte length of the first `count` code points of `text` (all of it when shorter).
std::size_t code_point_prefix_length(std::string_view text, std::size_t count);

}  // namespace common

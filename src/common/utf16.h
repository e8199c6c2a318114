// UTF-8 <-> UTF-16 conversion for platform calls that speak UTF-16 (the Windows credential
// store). Written without ICU so that it builds on every platform the core targets. All
// functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace common {

// `text` as UTF-16 code units. Fails, with a description, when `text` is not valid UTF-8
// (overlong forms, surrogates and values past U+10FFFF are invalid).
[[nodiscard]] std::expected<std::u16string, std::string> utf8_to_utf16(std::string_view text);

// The UTF-8 text of `bytes` read as UTF-16 little-endian. Fails when the byte count is odd
// or a surrogate is unpaired; the description tells nothing of the content (which may be a
// secret), not even its length or the failing position.
[[nodiscard]] std::expected<std::string, std::string> utf16le_to_utf8(
    std::span<const std::uint8_t> bytes);

}  // namespace common

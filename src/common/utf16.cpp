/*
 * Converts between UTF-8 and UTF-16 by hand: utf8_to_utf16 decodes each UTF-8 sequence to a code
 * point and re-encodes it as one unit or a surrogate pair, while utf16le_to_utf8 pairs surrogates
 * back into code points and hands each to append_utf8. Both stop at the first bad input with an
 * error text and return no partial result.
 */
#include "common/utf16.h"

namespace common {
namespace {

// Writes one code point in the shortest UTF-8 form for its range; callers pass only values already
// known to be at most U+10FFFF.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::expected<std::u16string, std::string> utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Each code point takes at least as many UTF-8 bytes as UTF-16 units, so the byte count bounds
  // the result.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      c = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      c = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      c = lead & 0x07;
      smallest = 0x10000;
    } else {
      // A continuation byte, or a byte from 0xF8 up, cannot start a sequence.
      return std::unexpected("invalid UTF-8 at byte " + std::to_string(i));
    }
    // Checked before the loop below reads the continuation bytes, so a sequence cut off at the end
    // never reads past the text.
    if (text.size() - i < length) {
      return std::unexpected("truncated UTF-8 at byte " + std::to_string(i));
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::unexpected("invalid UTF-8 at byte " + std::to_string(i));
      }
      c = (c << 6) | (next & 0x3F);
    }
    // smallest rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (c < smallest || c > 0x10FFFF || is_high_surrogate(c) || is_low_surrogate(c)) {
      return std::unexpected("invalid UTF-8 at byte " + std::to_string(i));
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, giving the pair D83D DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return out;
}

std::expected<std::string, std::string> utf16le_to_utf8(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 2 != 0) {
    return std::unexpected("UTF-16 data has an odd number of bytes");
  }
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t k) -> char32_t { return bytes[2 * k] | (bytes[2 * k + 1] << 8); };
  for (std::size_t k = 0; k < units; ++k) {
    char32_t c = unit_at(k);
    if (is_high_surrogate(c) && k + 1 < units && is_low_surrogate(unit_at(k + 1))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(k + 1) - 0xDC00);
      ++k;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      return std::unexpected("UTF-16 data has an unpaired surrogate");
    }
    append_utf8(out, c);
  }
  return out;
}

}  // namespace common

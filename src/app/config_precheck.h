// The pre-check of a configuration text, run before the TOML parser sees it: a scan that
// keeps from the parser the texts it cannot take safely.
//
// The parser recurses once per table level, so a text with a deep key or deep nesting can
// overflow the stack; and it mishandles a non-ASCII character in a few places (an
// unreachable branch of its white-space test). The scan follows TOML's structure just far
// enough to find both, without parsing. Pure and thread-safe; no state, no log line.
#pragma once

#include <cstddef>
#include <string_view>

namespace app {

// Bounds of the texts the pre-check lets through. A real configuration is a few hundred
// bytes of undotted top-level keys; the bounds leave it ample room while keeping the parser
// far within a 1 MiB stack: the deepest text they let through nests under 300 tables and
// parses within 256 KiB of stack even in an unoptimised build.
inline constexpr std::size_t kMaxConfigTextBytes = 1 << 20;  // the whole text, in bytes
inline constexpr int kMaxConfigKeySegments = 16;  // dotted segments of one key or table header
inline constexpr int kMaxConfigNesting = 16;      // brackets and braces open at once

// Whether the TOML parser may be handed `text`. False for a text past a bound above, and
// for a text holding a non-ASCII character where the parser mishandles one: outside strings
// and comments (where TOML allows none; a quote that follows bare value text, as in
// `x = 1."é"`, opens no string, and a leading UTF-8 byte order mark is skipped), and in a
// multi-line basic string right after a backslash or as the first character after a
// line-ending backslash and the white space it removes. Non-ASCII text anywhere else in
// strings and comments passes. True says nothing of whether `text` is valid TOML: on a text
// the parser rejects, the scan need only agree with it up to the parser's first error.
// Never crashes and uses a fixed amount of stack, whatever `text` holds.
[[nodiscard]] bool toml_parser_can_take(std::string_view text);

}  // namespace app

// JSON reading and writing shared by every JSON form of the core.
//
// Reading is strict: a key given twice in one object fails the read (a peer's duplicated
// key must not silently win or lose), and so does nesting deeper than 128 levels. Writing
// goes through nlohmann::json values, whose objects are maps ordered by key, so keys come
// out in ascending byte order; records written in their field order instead (the archive
// file, product reference lists) are built as `OrderedJson`, whose objects keep their
// members in insertion order. All functions are pure and thread-safe. Headers that only
// declare functions over JSON values include common/json_fwd.h instead, which names the two
// value types without pulling in their definitions.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_fwd.h"

namespace common {

// The deepest nesting of arrays and objects `parse_json_strict` accepts.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses the whole of `text` as one JSON value (white space around it allowed). The error
// is a human-readable text: the parser's message (with its byte position), "duplicate key
// \"k\"", "recursion limit exceeded" or "unexpected NUL byte at byte N". Invalid UTF-8
// inside strings fails the read, as does a raw NUL byte anywhere.
[[nodiscard]] std::expected<Json, std::string> parse_json_strict(std::string_view text);

// The value that the JSON pointer `pointer` (RFC 6901: "" is the whole value, "/a/0/b"
// walks an object key, an array index and a key; "~1" stands for "/" and "~0" for "~")
// names inside `value`, or nullptr when any step is missing, names a member of a value that
// is neither object nor array, or is not a plain decimal index of an array. Never throws.
// The result points into `value` and lives as long as it does, unchanged.
const Json* find_json_pointer(const Json& value, std::string_view pointer);

// The text of `value` when it points at a JSON string, else `fallback` (also for nullptr),
// so `json_string_or(find_json_pointer(v, "/name"), "")` reads an optional string field.
std::string json_string_or(const Json* value, std::string_view fallback);

// Compact form: no blanks, no line breaks. Invalid UTF-8 in strings is written as U+FFFD.
std::string to_compact_json(const Json& value);
std::string to_compact_json(const OrderedJson& value);

// Pretty form with two-blank indentation, "key": value with one blank after the colon,
// empty arrays and objects as [] and {}. Invalid UTF-8 is written as U+FFFD.
std::string to_pretty_json(const Json& value);
std::string to_pretty_json(const OrderedJson& value);

// Reads the fields of one JSON object as a record, by the rules every strict record reader
// of the core shares: a required key that is missing, or a value of the wrong JSON type,
// fails the read; an optional key that is missing or null gives none; keys the record does
// not know are ignored (a key given twice is refused earlier, by `parse_json_strict`). Only
// the first failure's reason is kept, such as "missing field \"k\"" or "invalid type for
// field \"k\": expected a string"; once the read has failed, every further read gives an
// empty value. Not thread-safe; `value` must outlive the reader.
class JsonFieldReader {
 public:
  // A `value` that is not an object fails the read at once: "invalid type: expected an
  // object".
  explicit JsonFieldReader(const Json& value);

  // A required string.
  std::string text(std::string_view key);
  // A string that may be missing or null.
  std::optional<std::string> optional_text(std::string_view key);
  // A required unsigned integer of at most 32 bits (not a negative, fractional or larger
  // number, nor a string of digits).
  std::uint32_t u32(std::string_view key);

  // The first failure's reason; none while every read succeeded.
  const std::optional<std::string>& error() const { return error_; }

 private:
  const Json* find(std::string_view key, bool required);
  void fail(std::string reason);

  const Json& object_;
  std::optional<std::string> error_;
};

// Parses `text` as one or more top-level JSON arrays written back to back, separated only
// by JSON white space (as paginated listings print one array per page), and returns their
// elements joined in order. Each array is read as strictly as `parse_json_strict` reads a
// value. Anything else (no array at all, a value that is not an array, text after the last
// array, a truncated array) fails with a human-readable text.
[[nodiscard]] std::expected<std::vector<Json>, std::string> parse_json_array_sequence_strict(
    std::string_view text);

}  // namespace common

#include "app/config_precheck.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The index just past the string whose opening quote or apostrophe is `text[start]`; the
// text's size when the string runs to the end, and the index of the line feed that cuts a
// single-line string short (the parser fails the text at either). None when a multi-line
// basic string holds a non-ASCII character where the parser tests for white space: right
// after a backslash, or first after a line-ending backslash and the blanks and line ends it
// removes.
std::optional<std::size_t> string_end(std::string_view text, std::size_t start) {
  const char quote = text[start];
  const bool basic = quote == '"';
  const bool multi_line = text.substr(start, 3) == std::string(3, quote);
  std::size_t i = start + (multi_line ? 3 : 1);
  while (i < text.size()) {
    const char c = text[i];
    if (c == quote) {
      if (!multi_line) return i + 1;
      // Three quotes close the string; up to two more before them belong to its value.
      const std::size_t run_end = std::min(text.find_first_not_of(quote, i), text.size());
      if (run_end - i >= 3) return run_end;
      i = run_end;
    } else if (c == '\\' && basic) {
      if (!multi_line) {
        i += 2;
        continue;
      }
      const std::size_t next = std::min(text.find_first_not_of(" \t\r\n", i + 1), text.size());
      if (next < text.size() && !is_ascii(text[next])) return std::nullopt;
      i = next == i + 1 ? next + 1 : next;
    } else if (c == '\n' && !multi_line) {
      return i;
    } else {
      ++i;
    }
  }
  return text.size();
}

// Where the scanner stands outside strings and comments.
enum class Expect {
  kKey,      // the start of a key segment: a quote here opens a key string
  kKeyRest,  // the rest of a key: bare characters, dots, then `=` or a header's `]`
  kValue,    // the start of a value: a quote here opens a value string
  kNothing,  // inside or after a bare value, or past an error: a quote here opens nothing
};

}  // namespace

// Follows TOML's structure just far enough to know where a string may open: the parser
// reads a bare value (a number or a date) on until white space, `,`, `]`, `}` or `#`,
// through any quote, so a quote past the start of a key or value is bare text.
bool toml_parser_can_take(std::string_view text) {
  if (text.size() > kMaxConfigTextBytes) return false;
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  Expect expect = Expect::kKey;
  std::string open;  // 'h' per table header bracket, '[' per array, '{' per inline table
  int segments = 1;  // of the key being read
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool quote = c == '"' || c == '\'';
    if (quote && (expect == Expect::kKey || expect == Expect::kValue)) {
      const std::optional<std::size_t> end = string_end(text, i);
      if (!end) return false;
      expect = expect == Expect::kKey ? Expect::kKeyRest : Expect::kNothing;
      i = *end;
      continue;
    }
    if (c == '#') {
      i = std::min(text.find('\n', i), text.size());
      continue;
    }
    if (!is_ascii(c)) return false;
    ++i;
    const bool in_header = !open.empty() && open.back() == 'h';
    if (c == ' ' || c == '\t' || c == '\r') {
      continue;
    } else if (c == '\n') {
      if (open.empty()) {
        expect = Expect::kKey;
        segments = 1;
      }
    } else if (c == '.' && expect == Expect::kKeyRest) {
      if (++segments > kMaxConfigKeySegments) return false;
      expect = Expect::kKey;
    } else if (c == '=' && expect == Expect::kKeyRest && !in_header) {
      expect = Expect::kValue;
    } else if ((c == '[' && expect == Expect::kKey && (open.empty() || in_header)) ||
               ((c == '[' || c == '{') && expect == Expect::kValue)) {
      if (open.size() == static_cast<std::size_t>(kMaxConfigNesting)) return false;
      open += expect == Expect::kKey ? 'h' : c;
      expect = c == '[' && expect == Expect::kValue ? Expect::kValue : Expect::kKey;
      segments = 1;
    } else if (c == ']' || c == '}') {
      if (!open.empty()) open.pop_back();
      expect = Expect::kNothing;
    } else if (c == ',' && !open.empty() && open.back() != 'h') {
      expect = open.back() == '[' ? Expect::kValue : Expect::kKey;
      segments = 1;
    } else if (quote) {
      expect = Expect::kNothing;
    } else if (expect == Expect::kKey) {
      expect = Expect::kKeyRest;
    } else if (expect == Expect::kValue) {
      expect = Expect::kNothing;
    }
  }
  return true;
}

}  // namespace app

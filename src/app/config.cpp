#include "app/config.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "common/known_folders.h"
#include "common/utf16.h"

namespace app {
namespace {

// One field of the record with its TOML key.
struct TextField {
  std::string_view key;
  std::string AppConfig::*member;
};
struct OptionalField {
  std::string_view key;
  std::optional<std::string> AppConfig::*member;
};

constexpr TextField kTextFields[] = {
    {"shopify_store_slug", &AppConfig::shopify_store_slug},
    {"shopify_secret_ref", &AppConfig::shopify_secret_ref},
    {"github_project_node_id", &AppConfig::github_project_node_id},
};
constexpr OptionalField kOptionalFields[] = {
    {"github_project_url", &AppConfig::github_project_url},
    {"discord_bot_secret_ref", &AppConfig::discord_bot_secret_ref},
    {"discord_guild_id", &AppConfig::discord_guild_id},
};

// Appends `key = "value"` and a line feed. Non-ASCII text stays as it is; quotes,
// backslashes and control characters are escaped by toml++'s writer.
std::expected<void, std::string> append_line(std::string& out, std::string_view key,
                                             const std::string& value) {
  if (!common::utf8_to_utf16(value)) {
    return std::unexpected("failed to serialize config: " + std::string(key) +
                           " is not valid UTF-8");
  }
  std::ostringstream line;
  line << key << " = "
       << toml::toml_formatter{toml::value<std::string>(value),
                               toml::format_flags::allow_unicode_strings}
       << '\n';
  out += line.str();
  return {};
}

// Reads the string under `key` into `out` (none when the key is absent). False when the key
// holds anything but a string.
bool read_string(const toml::table& table, std::string_view key, std::optional<std::string>& out) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return true;
  const toml::value<std::string>* text = node->as_string();
  if (text == nullptr) return false;
  out = text->get();
  return true;
}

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

// Whether `text` lies within the bounds and holds no non-ASCII character where the parser
// mishandles one (see the header). Follows TOML's structure just far enough to know where a
// string may open: the parser reads a bare value (a number or a date) on until white space,
// `,`, `]`, `}` or `#`, through any quote, so a quote past the start of a key or value is
// bare text. On a text the parser rejects it need only agree up to the parser's first error.
bool parser_can_take(std::string_view text) {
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

}  // namespace

bool AppConfig::is_complete() const {
  return !shopify_store_slug.empty() && !github_project_node_id.empty();
}

std::optional<std::filesystem::path> config_path() {
  auto folder = common::roaming_app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / "CORvane" / "config.toml";
}

std::expected<std::string, std::string> config_to_toml(const AppConfig& config) {
  std::string out;
  for (const TextField& field : kTextFields) {
    auto appended = append_line(out, field.key, config.*field.member);
    if (!appended) return std::unexpected(appended.error());
  }
  for (const OptionalField& field : kOptionalFields) {
    const std::optional<std::string>& value = config.*field.member;
    if (!value) continue;
    auto appended = append_line(out, field.key, *value);
    if (!appended) return std::unexpected(appended.error());
  }
  return out;
}

std::optional<AppConfig> load_config_from_string(std::string_view text) {
  if (!parser_can_take(text)) return std::nullopt;
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  AppConfig config;
  for (const TextField& field : kTextFields) {
    std::optional<std::string> value;
    if (!read_string(table, field.key, value)) return std::nullopt;
    config.*field.member = std::move(value).value_or("");
  }
  for (const OptionalField& field : kOptionalFields) {
    if (!read_string(table, field.key, config.*field.member)) return std::nullopt;
  }
  if (!table.contains("shopify_store_slug") || !table.contains("github_project_node_id")) {
    return std::nullopt;
  }
  return config;
}

}  // namespace app

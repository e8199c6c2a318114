/*
 * Converts between `AppConfig` and its TOML text through two tables that pair each TOML key with a
 * pointer to the member it fills, so writing and reading walk the same keys in the same order.
 * `config_to_toml` emits every text field and only the optional fields that hold a value, each
 * through `append_line`, which rejects invalid UTF-8. `load_config_from_string` first runs the
 * pre-check, then parses the text and reads each key, requiring a string wherever the key is
 * present. It then requires the slug and node-id keys to exist. `config_path` builds the file
 * location from the roaming application-data folder.
 */
#include "app/config.h"

#include <toml++/toml.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "app/config_precheck.h"
#include "common/known_folders.h"
#include "common/utf16.h"

namespace app {
namespace {

// One field of the record with its TOML key.
struct TextField {
  std::string_view key;
  // A pointer to a data member, so one loop over the table can read or write every field of a
  // given record.
  std::string AppConfig::*member;
};
struct OptionalField {
  std::string_view key;
  std::optional<std::string> AppConfig::*member;
};

// The order of this table is the order of the lines in the serialized text.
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
[[nodiscard]] std::expected<void, std::string> append_line(std::string& out, std::string_view key,
                                                           const std::string& value) {
  // The UTF-16 conversion serves only as a UTF-8 validity test; its result is discarded.
  if (!common::utf8_to_utf16(value)) {
    return std::unexpected("failed to serialize config: " + std::string(key) +
                           " is not valid UTF-8");
  }
  std::ostringstream line;
  // The formatter writes the value as a quoted TOML basic string, e.g. a"b gives `key = "a\"b"`;
  // allow_unicode_strings keeps non-ASCII characters as they are rather than as escapes.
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
  // An absent key is not an error and leaves `out` unchanged, so an optional member stays none.
  if (node == nullptr) return true;
  const toml::value<std::string>* text = node->as_string();
  // A present key of another type, e.g. `shopify_store_slug = 5`, makes the whole load fail.
  if (text == nullptr) return false;
  out = text->get();
  return true;
}

}  // namespace

bool AppConfig::is_complete() const {
  // Only emptiness is tested, so a slug of " " counts as complete.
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
  if (!toml_parser_can_take(text)) return std::nullopt;
  toml::table table;
  try {
    // toml::parse reports bad text by throwing parse_error, which the catch turns into none.
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  AppConfig config;
  for (const TextField& field : kTextFields) {
    std::optional<std::string> value;
    if (!read_string(table, field.key, value)) return std::nullopt;
    // An absent text field becomes the empty string here; whether the key was required is checked
    // further down.
    config.*field.member = std::move(value).value_or("");
  }
  for (const OptionalField& field : kOptionalFields) {
    // The optional member is filled directly, so an absent key stays none while `key = ""` gives
    // an empty string.
    if (!read_string(table, field.key, config.*field.member)) return std::nullopt;
  }
  // Only the keys' presence is tested, so `shopify_store_slug = ""` loads, and `is_complete` then
  // answers false.
  if (!table.contains("shopify_store_slug") || !table.contains("github_project_node_id")) {
    return std::nullopt;
  }
  return config;
}

}  // namespace app

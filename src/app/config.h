// The configuration record of the dashboard core and its TOML text.
//
// The record names the Shopify store, the credential-store references of the secrets (never
// the secrets themselves), the GitHub Project that lists the recipients, and two optional
// Discord settings. Reading and writing the file is the caller's business; this module
// gives its path, its text and the parse of that text. All functions are pure apart from
// `config_path`'s folder lookup, and thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Values are kept exactly as supplied (no trimming, no case folding). An optional field
// present with the empty text is distinct from an absent one.
struct AppConfig {
  std::string shopify_store_slug;      // required in the text, e.g. "my-store"
  std::string shopify_secret_ref;      // empty when absent, e.g. "wincred:shopify/token"
  std::string github_project_node_id;  // required in the text, e.g. "PVT_kwDOBH1234"
  std::optional<std::string> github_project_url;
  std::optional<std::string> discord_bot_secret_ref;
  std::optional<std::string> discord_guild_id;

  // Whether the store slug and the project node id are both non-empty (blanks count).
  bool is_complete() const;

  bool operator==(const AppConfig&) const = default;
};

// <roaming application-data folder>/CORvane/config.toml, or none when the folder cannot be
// determined. Creates nothing.
std::optional<std::filesystem::path> config_path();

// The TOML text of `config`: one `key = "value"` line per field that has a value, in field
// order, each ending in a line feed; the three text fields always, absent optional fields
// never. Values are TOML basic strings, with quotes, backslashes and control characters
// escaped, so every value reads back unchanged. Fails with "failed to serialize config:
// {reason}" when a value is not valid UTF-8 (TOML cannot hold it).
[[nodiscard]] std::expected<std::string, std::string> config_to_toml(const AppConfig& config);

// The record held by the top-level table of the TOML document `text`, or none when `text`
// is not a TOML document (a key given twice included), a field's key holds anything but a
// string, or `shopify_store_slug` or `github_project_node_id` is missing. Other keys are
// ignored. No error detail is kept.
//
// Without parsing it, gives none for a text the pre-check refuses (`toml_parser_can_take` in
// app/config_precheck.h: past a size, key-depth or nesting bound, or holding a non-ASCII
// character where the parser mishandles one). Never crashes, aborts or overflows the stack,
// whatever `text` holds.
std::optional<AppConfig> load_config_from_string(std::string_view text);

}  // namespace app

// Reads recipients from the rows of a GitHub Project: derives each recipient's key,
// copies its fields and reports rows from which no key can be derived. Pure functions of
// their input; thread-safe; they cannot fail.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace integrations {

// The web host a profile URL must name, followed by "/", to give a recipient key.
inline constexpr std::string_view kGithubWebHost = "github.com";

// One item of a GitHub Project: its id and its field values by field name. A field the item
// does not have is absent from the map.
struct ProjectRow {
  std::string item_id;
  std::map<std::string, std::string> fields;
};

// A recipient read from one row.
struct ProjectRecipient {
  std::string github_item_id;
  std::optional<std::string> discord_username;  // "discord_username", unchanged
  std::optional<std::string> discord_user_id;   // "discord_user_id", unchanged
  std::optional<std::string> avatar_hash;       // "avatar_hash", unchanged
  std::optional<std::string> avatar_gh_sha;     // "avatar_gh_sha", unchanged
  std::string recipient_key;
  std::optional<std::string> shopify_profile_url;  // "Shopify Profile URL"; none when blank
  std::optional<std::string> purpose;              // "Purpose"; none when blank
  std::optional<std::string> purpose_color;        // always set: colour of "Purpose_color"
  std::optional<std::string> vision_rx_od;         // "Vision Rx - OD"; none when blank
  std::optional<std::string> vision_rx_os;         // "Vision Rx - OS"; none when blank
  std::vector<std::string> product_names;          // "product_names", comma-separated
  std::vector<std::string> product_shopify_urls;   // "product_shopify_urls", comma-separated

  bool operator==(const ProjectRecipient&) const = default;
};

// A row that gave no recipient.
struct IngestWarning {
  std::string item;  // the row's item id
  std::string reason;

  bool operator==(const IngestWarning&) const = default;
};

struct RecipientReadResult {
  std::vector<ProjectRecipient> recipients;  // in the order of the rows
  std::vector<IngestWarning> warnings;       // in the order of the rows
};

// Reads every row. The key is the last path segment of "github_profile_url" (trimmed,
// ASCII letters lower-cased, trailing slashes removed) when that value holds
// "github.com/"; otherwise the trimmed "Title" when it is not blank; otherwise the row
// gives the warning "missing Title and github_profile_url — cannot derive recipient key".
// Rows sharing a key are all kept.
RecipientReadResult read_recipient_rows(const std::vector<ProjectRow>& rows);

// The pieces of `text` between commas, trimmed of white space, empty ones dropped; the
// empty list for no value.
std::vector<std::string> split_comma_list(const std::optional<std::string>& text);

// The display colour ("#" and six lower-case hex digits) of a purpose colour name such as
// "BLUE"; names compare exactly; "#ffffff" for any other text.
std::string purpose_color_hex(std::string_view name);

}  // namespace integrations

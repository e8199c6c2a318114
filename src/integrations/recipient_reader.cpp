/*
 * Turns the items of a GitHub Project into recipient records, reporting items from which no key
 * can be derived. Each row first goes through `recipient_key`, which tries the profile URL and
 * then the Title; a row with no key becomes a warning and is skipped. Otherwise `field`,
 * `unchanged` and `unless_blank` copy its values, `split_comma_list` splits the list fields and
 * `purpose_color_hex` maps the colour name.
 */
#include "integrations/recipient_reader.h"

#include <utility>

#include "common/text.h"

namespace integrations {
namespace {

constexpr std::string_view kMissingKeyReason =
    "missing Title and github_profile_url \xE2\x80\x94 cannot derive recipient key";

// Returns a pointer into the row's map, valid only while `row` lives; null means the field is
// absent.
const std::string* field(const ProjectRow& row, const std::string& name) {
  const auto it = row.fields.find(name);
  return it == row.fields.end() ? nullptr : &it->second;
}

std::optional<std::string> unchanged(const ProjectRow& row, const std::string& name) {
  const std::string* value = field(row, name);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Blankness is judged on the trimmed text, but the value is returned untrimmed: "  x " stays "  x
// ", while "   " gives no value.
std::optional<std::string> unless_blank(const ProjectRow& row, const std::string& name) {
  const std::string* value = field(row, name);
  if (value == nullptr || common::trim_white_space(*value).empty()) return std::nullopt;
  return *value;
}

std::optional<std::string> key_from_profile_url(const std::string& url) {
  std::string text = common::to_lower_ascii(common::trim_white_space(url));
  if (text.empty() || text.find(std::string(kGithubWebHost) + "/") == std::string::npos) {
    return std::nullopt;
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  const std::size_t slash = text.rfind('/');
  std::string key = slash == std::string::npos ? text : text.substr(slash + 1);
  if (key.empty()) return std::nullopt;
  return key;
}

// A profile URL that yields no key falls through to the Title, and the Title is returned trimmed.
std::optional<std::string> recipient_key(const ProjectRow& row) {
  if (const std::string* url = field(row, "github_profile_url")) {
    if (auto key = key_from_profile_url(*url)) return key;
  }
  if (const std::string* title = field(row, "Title")) {
    const std::string_view trimmed = common::trim_white_space(*title);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace

RecipientReadResult read_recipient_rows(const std::vector<ProjectRow>& rows) {
  RecipientReadResult result;
  for (const ProjectRow& row : rows) {
    std::optional<std::string> key = recipient_key(row);
    if (!key) {
      // The row gives no recipient; reading goes on with the next row.
      result.warnings.push_back({row.item_id, std::string(kMissingKeyReason)});
      continue;
    }
    // A missing "Purpose_color" and an unknown name both end up as "#ffffff".
    const std::string* color = field(row, "Purpose_color");
    result.recipients.push_back(ProjectRecipient{
        .github_item_id = row.item_id,
        .discord_username = unchanged(row, "discord_username"),
        .discord_user_id = unchanged(row, "discord_user_id"),
        .avatar_hash = unchanged(row, "avatar_hash"),
        .avatar_gh_sha = unchanged(row, "avatar_gh_sha"),
        .recipient_key = std::move(*key),
        .shopify_profile_url = unless_blank(row, "Shopify Profile URL"),
        .purpose = unless_blank(row, "Purpose"),
        .purpose_color = color ? purpose_color_hex(*color) : std::string("#ffffff"),
        .vision_rx_od = unless_blank(row, "Vision Rx - OD"),
        .vision_rx_os = unless_blank(row, "Vision Rx - OS"),
        .product_names = split_comma_list(unchanged(row, "product_names")),
        .product_shopify_urls = split_comma_list(unchanged(row, "product_shopify_urls")),
    });
  }
  return result;
}

// Splits at each comma and trims every piece; the last piece is taken when find returns npos. For
// example " a, ,b," gives "a" and "b", the blank and trailing pieces being dropped.
std::vector<std::string> split_comma_list(const std::optional<std::string>& text) {
  std::vector<std::string> items;
  if (!text) return items;
  std::string_view rest = *text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = common::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

std::string purpose_color_hex(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kColors[] = {
      {"BLUE", "#4a7cff"}, {"GREEN", "#4caf50"}, {"YELLOW", "#f0c030"}, {"ORANGE", "#f0a030"},
      {"RED", "#e05050"},  {"PINK", "#e060a0"},  {"PURPLE", "#9060e0"}, {"GRAY", "#8a92a8"},
  };
  // A linear exact match, so case matters: "BLUE" gives "#4a7cff" but "blue" falls through to
  // "#ffffff".
  for (const auto& [color_name, hex] : kColors) {
    if (color_name == name) return std::string(hex);
  }
  return "#ffffff";
}

}  // namespace integrations

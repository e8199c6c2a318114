/*
 * Tests the configuration's text form and its location. Writing gives one quoted line per written
 * value, and every record reads back equal. Text that is not UTF-8 is refused when writing and
 * when reading, and only the top-level table is read. Incomplete or mistyped texts give no config,
 * and completeness needs two non-empty fields.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include "test_support/minimal_config.h"

#ifndef _WIN32
#include "test_support/roaming_folder.h"
#endif

namespace app {
namespace {

using namespace std::string_literals;

using test_support::minimal_config;

TEST(ConfigToml, WritesOneBasicStringLinePerValue) {
  // Only the three required keys appear here, in a fixed order, each value in double quotes.
  EXPECT_EQ(config_to_toml(minimal_config()),
            "shopify_store_slug = \"my-store\"\n"
            "shopify_secret_ref = \"wincred:shopify/token\"\n"
            "github_project_node_id = \"PVT_kwDOBH1234\"\n");

  AppConfig full = minimal_config();
  full.shopify_secret_ref = "";
  full.github_project_url = "https://github.com/orgs/acme/projects/7";
  full.discord_bot_secret_ref = "wincred:discord/bot";
  full.discord_guild_id = "";
  // A field set to an empty string still gets its own line, and all six keys keep one fixed order.
  EXPECT_EQ(config_to_toml(full),
            "shopify_store_slug = \"my-store\"\n"
            "shopify_secret_ref = \"\"\n"
            "github_project_node_id = \"PVT_kwDOBH1234\"\n"
            "github_project_url = \"https://github.com/orgs/acme/projects/7\"\n"
            "discord_bot_secret_ref = \"wincred:discord/bot\"\n"
            "discord_guild_id = \"\"\n");
}

TEST(ConfigToml, EveryRecordReadsBackEqual) {
  AppConfig empty_optionals{"my-store", "", "PVT_kwDOBH9999", "", "", ""};
  // The s suffix keeps the embedded NUL, which a plain literal would cut off. Quotes, backslashes,
  // line breaks and control characters must all survive the round trip.
  AppConfig awkward{
      "say \"hi\"",          "C:\\creds\\token",  "line1\nline2\r\n\ttab", "nul\0and\x01\x1f\x7f"s,
      "'single' \"\"\" '''", " blanks  ÉCLAIR 😀 "};
  // The empty record reads back too, so loading checks that keys are present and hold strings, not
  // that the values are non-empty.
  for (const AppConfig& config : {minimal_config(), empty_optionals, awkward, AppConfig{}}) {
    auto text = config_to_toml(config);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(load_config_from_string(*text), config) << *text;
  }
}

TEST(ConfigToml, ValueThatIsNotUtf8IsNotWritten) {
  AppConfig config = minimal_config();
  config.discord_guild_id = "\xFF";
  // The message names the offending field, and no text is returned.
  EXPECT_EQ(config_to_toml(config),
            std::unexpected("failed to serialize config: discord_guild_id is not valid UTF-8"));
}

TEST(ConfigToml, ReadsTheDocumentsTopLevelTable) {
  auto config = load_config_from_string(
      "\nshopify_store_slug = \"my-store\"\n"
      "shopify_secret_ref = \"wincred:shopify/token\"\n"
      "github_project_node_id = \"PVT_kwDOBH1234\"\n");
  EXPECT_EQ(config, minimal_config());

  // Accepted here are a literal string, a multi-line string whose leading newline is dropped, and
  // an unknown key. Only top-level keys fill the record, so the integer under [section] is
  // ignored.
  auto other_forms = load_config_from_string(
      "# comment\n"
      "github_project_node_id = 'PVT_x'  # literal string\n"
      "shopify_store_slug = \"\"\"\nmulti\"\"\"\n"
      "unknown = 5\n"
      "[section]\n"
      "discord_guild_id = 7\n");
  EXPECT_EQ(other_forms, (AppConfig{"multi", "", "PVT_x", {}, {}, {}}));
}

TEST(ConfigToml, RejectedTexts) {
  // Each text fails for one reason: it is empty or malformed, misses a required key, repeats a
  // key, gives a field a non-string value or a table, or holds a value that is not UTF-8.
  const char* rejected[] = {
      "",
      "this is not [valid toml = at all !!!",
      "shopify_store_slug = \"my-store\"\n",
      "github_project_node_id = \"PVT\"\n",
      "shopify_store_slug = \"a\"\ngithub_project_node_id = \"PVT\"\nshopify_store_slug = \"b\"\n",
      "shopify_store_slug = \"a\"\ngithub_project_node_id = 1234\n",
      "shopify_store_slug = \"a\"\ngithub_project_node_id = \"PVT\"\nshopify_secret_ref = true\n",
      "shopify_store_slug = \"a\"\ngithub_project_node_id = \"PVT\"\ndiscord_guild_id = 42\n",
      "shopify_store_slug = \"a\"\ngithub_project_node_id = \"PVT\"\ngithub_project_url = []\n",
      "shopify_store_slug = \"a\"\ngithub_project_node_id = \"PVT\"\n[discord_guild_id]\n",
      "shopify_store_slug = \"\xFF\"\ngithub_project_node_id = \"PVT\"\n",
  };
  for (const char* text : rejected) {
    EXPECT_EQ(load_config_from_string(text), std::nullopt) << text;
  }
}

TEST(AppConfig, CompleteWhenSlugAndNodeIdAreNonEmpty) {
  EXPECT_TRUE(minimal_config().is_complete());
  // A single blank counts as non-empty, since the check does not trim.
  EXPECT_TRUE((AppConfig{" ", "", " ", {}, {}, {}}).is_complete());
  AppConfig no_slug = minimal_config();
  no_slug.shopify_store_slug.clear();
  EXPECT_FALSE(no_slug.is_complete());
  AppConfig no_node = minimal_config();
  no_node.github_project_node_id.clear();
  EXPECT_FALSE(no_node.is_complete());
}

// On Windows the roaming folder comes from the shell, not from the environment; the
// Windows known-folder tests cover it there.
#ifndef _WIN32
TEST(ConfigPath, UnderTheRoamingFolder) {
  {
    test_support::ScopedRoamingFolder roaming;
    EXPECT_EQ(config_path(), roaming.path() / "CORvane" / "config.toml");
    // Asking for the path does not create the application's folder.
    EXPECT_FALSE(std::filesystem::exists(roaming.path() / "CORvane"));
  }
  // Without a roaming folder there is no path.
  test_support::ScopedRoamingFolder unset(test_support::ScopedRoamingFolder::kUnset);
  EXPECT_EQ(config_path(), std::nullopt);
}
#endif

}  // namespace
}  // namespace app

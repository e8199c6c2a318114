#include "app/config.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "test_support/roaming_folder.h"
#endif

namespace app {
namespace {

using namespace std::string_literals;

AppConfig minimal() {
  return AppConfig{"my-store", "wincred:shopify/token", "PVT_kwDOBH1234", {}, {}, {}};
}

TEST(ConfigToml, WritesOneBasicStringLinePerValue) {
  EXPECT_EQ(config_to_toml(minimal()),
            "shopify_store_slug = \"my-store\"\n"
            "shopify_secret_ref = \"wincred:shopify/token\"\n"
            "github_project_node_id = \"PVT_kwDOBH1234\"\n");

  AppConfig full = minimal();
  full.shopify_secret_ref = "";
  full.github_project_url = "https://github.com/orgs/acme/projects/7";
  full.discord_bot_secret_ref = "wincred:discord/bot";
  full.discord_guild_id = "";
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
  AppConfig awkward{
      "say \"hi\"",          "C:\\creds\\token",  "line1\nline2\r\n\ttab", "nul\0and\x01\x1f\x7f"s,
      "'single' \"\"\" '''", " blanks  ÉCLAIR 😀 "};
  for (const AppConfig& config : {minimal(), empty_optionals, awkward, AppConfig{}}) {
    auto text = config_to_toml(config);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(load_config_from_string(*text), config) << *text;
  }
}

TEST(ConfigToml, ValueThatIsNotUtf8IsNotWritten) {
  AppConfig config = minimal();
  config.discord_guild_id = "\xFF";
  EXPECT_EQ(config_to_toml(config),
            std::unexpected("failed to serialize config: discord_guild_id is not valid UTF-8"));
}

TEST(ConfigToml, ReadsTheDocumentsTopLevelTable) {
  auto config = load_config_from_string(
      "\nshopify_store_slug = \"my-store\"\n"
      "shopify_secret_ref = \"wincred:shopify/token\"\n"
      "github_project_node_id = \"PVT_kwDOBH1234\"\n");
  EXPECT_EQ(config, minimal());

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

// The text `config_to_toml` writes for `minimal()`: what follows it decides the outcome.
const std::string kComplete =
    "shopify_store_slug = \"my-store\"\n"
    "shopify_secret_ref = \"wincred:shopify/token\"\n"
    "github_project_node_id = \"PVT_kwDOBH1234\"\n";

// `segments` bare segments "a" joined by dots.
std::string dotted(int segments) {
  std::string key = "a";
  for (int i = 1; i < segments; ++i) key += ".a";
  return key;
}

// `depth` arrays, each the only element of the one around it.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ConfigToml, NonAsciiTextInStringsAndCommentsReadsAsWritten) {
  struct Case {
    std::string text;
    AppConfig expected;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF# Réglages — ünïcödé 😀\r\n"
       "shopify_store_slug = \"boutique-été\"  # magasin ✓\r\n"
       "shopify_secret_ref = 'wincred:shopify/jeton✓'\r\n"
       "github_project_node_id = \"PVT_\\u00e9\\U0001F600 ß\"\r\n",
       {"boutique-été", "wincred:shopify/jeton✓", "PVT_é😀 ß", {}, {}, {}}},
      {"github_project_node_id = \"\"\"\nPVT_\\\n   kw€ \\\"ü\\\" \"\"\"\n"
       "shopify_store_slug = '''\nmagasin\n« été »'''\n"
       "\"clé\" = \"ключ\"\n"
       "discord_guild_id = \"\"\n"
       "[\"réglages\"]\n"
       "\"nom\" = [\"Ça\", 'va', { \"clé\" = \"ü\" }]  # fin\n"
       "site.\"clé\" . 'ü' = 1.5\n",
       {"magasin\n« été »", "", "PVT_kw€ \"ü\" ", {}, {}, ""}},
      {"\tshopify_store_slug\t=\t\"s\"\t# é\n"
       "# \"\"\" ''' not a string é\n"
       "github_project_url = \"\"\"é\"\"\"\"\n"
       "github_project_node_id = \"#ünot a comment\"\n",
       {"s", "", "#ünot a comment", "é\"", {}, {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_config_from_string(c.text), c.expected) << c.text;
  }
}

// Texts the TOML parser must never see: deep keys overflow its stack, a stray non-ASCII
// character reaches an unreachable branch of its white-space test, and "[" before a line end
// and "a=[}" trip its debug assertions. Each follows a complete record, so only the hostile
// tail can make the text fail.
TEST(ConfigToml, HostileTextsGiveNone) {
  struct Case {
    std::string name;
    std::string tail;
  };
  std::string over_size = "#";
  over_size.resize(kMaxConfigTextBytes - kComplete.size() + 1, 'x');
  const Case cases[] = {
      {"deep dotted key", dotted(40000) + " = 1\n"},
      {"deep table header", "[" + dotted(40000) + "]\n"},
      {"key past the segment bound", dotted(kMaxConfigKeySegments + 1) + " = 1\n"},
      {"header past the segment bound", "[[" + dotted(kMaxConfigKeySegments + 1) + "]]\n"},
      {"arrays past the nesting bound", "x = " + nested_arrays(kMaxConfigNesting + 1) + "\n"},
      {"lone é", "é"},
      {"é as a header", "[é]\n"},
      {"é as a value", "x = é\n"},
      {"é quoted after a number, which the parser reads on", "x = 1.\"é\"\n"},
      {"é after a backslash in a multi-line string", "x = \"\"\"\\é\"\"\"\n"},
      {"é after a backslash and a blank", "x = \"\"\"a\\ é\"\"\"\n"},
      {"é first after a line-ending backslash", "x = \"\"\"a\\\n\r\n \té\"\"\"\n"},
      {"[ at the end", "["},
      {"[ on the last line", "[\n"},
      {"array closed by a brace", "a=[}"},
      {"text past the size bound", over_size},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_config_from_string(kComplete + c.tail), std::nullopt) << c.name;
  }
}

TEST(ConfigToml, TextsAtTheBoundsRead) {
  std::string deepest = "[" + dotted(kMaxConfigKeySegments) + "]\nx = ";
  for (int i = 0; i < kMaxConfigNesting; ++i) deepest += "{" + dotted(kMaxConfigKeySegments) + "=";
  deepest += "1" + std::string(kMaxConfigNesting, '}') + "\n";
  std::string at_size = "#";
  at_size.resize(kMaxConfigTextBytes - kComplete.size(), 'x');
  const std::string tails[] = {
      dotted(kMaxConfigKeySegments) + " = 1\n",
      "x = " + nested_arrays(kMaxConfigNesting) + "\n",
      deepest,
      at_size,
  };
  for (const std::string& tail : tails) {
    EXPECT_EQ(load_config_from_string(kComplete + tail), minimal()) << tail.substr(0, 80);
  }
}

TEST(AppConfig, CompleteWhenSlugAndNodeIdAreNonEmpty) {
  EXPECT_TRUE(minimal().is_complete());
  EXPECT_TRUE((AppConfig{" ", "", " ", {}, {}, {}}).is_complete());
  AppConfig no_slug = minimal();
  no_slug.shopify_store_slug.clear();
  EXPECT_FALSE(no_slug.is_complete());
  AppConfig no_node = minimal();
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
    EXPECT_FALSE(std::filesystem::exists(roaming.path() / "CORvane"));
  }
  test_support::ScopedRoamingFolder unset(test_support::ScopedRoamingFolder::kUnset);
  EXPECT_EQ(config_path(), std::nullopt);
}
#endif

}  // namespace
}  // namespace app

#include "app/config_precheck.h"

#include <gtest/gtest.h>

#include <string>

#include "app/config.h"
#include "test_support/minimal_config.h"

// The pre-check seen through `load_config_from_string`: what it keeps from the parser, and
// what it lets through.
namespace app {
namespace {

using test_support::minimal_config;

// The text `config_to_toml` writes for `minimal_config()`: what follows it decides the outcome.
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
    EXPECT_EQ(load_config_from_string(kComplete + tail), minimal_config()) << tail.substr(0, 80);
  }
}

}  // namespace
}  // namespace app

/*
 * Tests read_recipient_rows, which turns each project row (an item id plus a map of field names to
 * text) into either one ProjectRecipient or one IngestWarning, and its helpers purpose_color_hex
 * and split_comma_list. The tables show how the key is chosen. A github_profile_url containing a
 * "github.com/" host gives the last path segment after trailing slashes are dropped, with only
 * ASCII letters lowered. Otherwise the trimmed Title is used, and when neither yields text the row
 * gets the shared warning. Rows are read one by one in input order, so one bad row does not stop
 * the rest.
 */
#include "integrations/recipient_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace integrations {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The one warning text every keyless row gets; tests pair it with that row's item id.
const std::string kWarning =
    "missing Title and github_profile_url \xE2\x80\x94 cannot derive recipient key";

// Worked example from the first case: the URL is trimmed of spaces and the newline, the host
// matches regardless of case, the trailing slash is dropped and "AdaLovelace" is lowered to
// "adalovelace". The query in the second case stays part of the key and is lowered too. The third
// case shows that a usable URL wins over a Title, and "github.com/ada///" shows that a missing
// scheme and repeated slashes still give "ada".
TEST(RecipientReader, KeyDerivationTable) {
  struct Case {
    std::map<std::string, std::string> fields;
    std::optional<std::string> key;  // none: the row gives a warning
  };
  const Case cases[] = {
      {{{"github_profile_url", "  https://GitHub.com/AdaLovelace/ \n"}}, "adalovelace"},
      {{{"github_profile_url", "https://github.com/ada?tab=Repos"}}, "ada?tab=repos"},
      {{{"github_profile_url", "https://github.com/Ada"}, {"Title", "Someone Else"}}, "ada"},
      {{{"github_profile_url", "github.com/ada///"}}, "ada"},
      {{{"github_profile_url", "https://gitlab.com/ada"}, {"Title", "  Ada L. \t"}}, "Ada L."},
      {{{"github_profile_url", "https://github.com/"}, {"Title", "T"}}, "github.com"},
      {{{"github_profile_url", "https://github.com"}, {"Title", "T"}}, "T"},
      {{{"github_profile_url", "   "}, {"Title", "T"}}, "T"},
      {{{"Title", "\xC3\x89mile"}}, "\xC3\x89mile"},
      // Only A to Z are lowered: capitals beyond ASCII (É, Ä, İ, Greek, Cyrillic, full-width)
      // stay as they are beside the lowered ASCII letters.
      {{{"github_profile_url", "https://github.com/\xC3\x89MILE-\xC3\x84NNE"}},
       "\xC3\x89mile-\xC3\x84nne"},
      {{{"github_profile_url", "https://github.com/\xC4\xB0Z"}}, "\xC4\xB0z"},
      {{{"github_profile_url", "https://github.com/\xCE\xA3\xCE\xA9-AB"}}, "\xCE\xA3\xCE\xA9-ab"},
      {{{"github_profile_url", "https://github.com/\xD0\x94\xD0\x96Ok"}}, "\xD0\x94\xD0\x96ok"},
      {{{"github_profile_url", "https://github.com/\xEF\xBC\xA1Z"}}, "\xEF\xBC\xA1z"},
      {{{"github_profile_url", ""}}, std::nullopt},
      {{{"github_profile_url", "https://gitlab.com/ada"}, {"Title", " \xE2\x80\x83 "}},
       std::nullopt},
      {{{"title", "lower-case field name"}}, std::nullopt},
      {{}, std::nullopt},
  };
  // Each case runs as a one-row input, so its outcome is exactly one recipient with no warnings or
  // exactly one warning with no recipients. It is never both.
  for (const Case& c : cases) {
    const auto result = read_recipient_rows({ProjectRow{"item-1", c.fields}});
    if (c.key) {
      ASSERT_EQ(result.recipients.size(), 1u) << *c.key;
      EXPECT_EQ(result.recipients[0].recipient_key, *c.key);
      EXPECT_THAT(result.warnings, IsEmpty());
    } else {
      EXPECT_THAT(result.recipients, IsEmpty());
      EXPECT_THAT(result.warnings, ElementsAre(IngestWarning{"item-1", kWarning}));
    }
  }
}

// Rows i1 and i5 derive the same key "ada" and both are kept, so the reader does not merge
// duplicate keys. The warnings for i2 (empty URL) and i4 (no fields) appear in row order while
// reading continues past them.
TEST(RecipientReader, KeepsRowOrderAndReadsOnAfterAWarning) {
  const auto result = read_recipient_rows({
      {"i1", {{"Title", "ada"}}},
      {"i2", {{"github_profile_url", ""}}},
      {"i3", {{"Title", "bob"}}},
      {"i4", {}},
      {"i5", {{"Title", "ada"}}},
  });
  ASSERT_EQ(result.recipients.size(), 3u);
  EXPECT_EQ(result.recipients[0].github_item_id, "i1");
  EXPECT_EQ(result.recipients[1].recipient_key, "bob");
  EXPECT_EQ(result.recipients[2].github_item_id, "i5");
  EXPECT_THAT(result.warnings,
              ElementsAre(IngestWarning{"i2", kWarning}, IngestWarning{"i4", kWarning}));
  // An empty row list yields empty recipients and warnings rather than an error.
  const auto empty = read_recipient_rows({});
  EXPECT_THAT(empty.recipients, IsEmpty());
  EXPECT_THAT(empty.warnings, IsEmpty());
}

// Fields follow different rules. discord_username "" and discord_user_id " 42 " are copied
// exactly, spaces included, while a blank Purpose and an empty Vision Rx - OS become none.
// Purpose_color goes through purpose_color_hex, and both product fields go through
// split_comma_list, which drops the empty item in "u1,,u2 ".
TEST(RecipientReader, CopiesFieldsByTheirRules) {
  const auto full = read_recipient_rows({{"item-9",
                                          {{"Title", "Ada"},
                                           {"discord_username", ""},
                                           {"discord_user_id", " 42 "},
                                           {"avatar_hash", "h"},
                                           {"avatar_gh_sha", "s"},
                                           {"Shopify Profile URL", " https://shop/x "},
                                           {"Purpose", " \t "},
                                           {"Purpose_color", "GREEN"},
                                           {"Vision Rx - OD", "-1.25"},
                                           {"Vision Rx - OS", ""},
                                           {"product_names", "Widget, Gadget"},
                                           {"product_shopify_urls", "u1,,u2 "}}}});
  ASSERT_EQ(full.recipients.size(), 1u);
  EXPECT_EQ(full.recipients[0], (ProjectRecipient{.github_item_id = "item-9",
                                                  .discord_username = "",
                                                  .discord_user_id = " 42 ",
                                                  .avatar_hash = "h",
                                                  .avatar_gh_sha = "s",
                                                  .recipient_key = "Ada",
                                                  .shopify_profile_url = " https://shop/x ",
                                                  .purpose = std::nullopt,
                                                  .purpose_color = "#4caf50",
                                                  .vision_rx_od = "-1.25",
                                                  .vision_rx_os = std::nullopt,
                                                  .product_names = {"Widget", "Gadget"},
                                                  .product_shopify_urls = {"u1", "u2"}}));

  // With only a Title, every optional field is none, both lists are empty, and the colour falls
  // back to "#ffffff".
  const auto bare = read_recipient_rows({{"item-1", {{"Title", "Ada"}}}});
  EXPECT_EQ(bare.recipients[0], (ProjectRecipient{.github_item_id = "item-1",
                                                  .discord_username = std::nullopt,
                                                  .discord_user_id = std::nullopt,
                                                  .avatar_hash = std::nullopt,
                                                  .avatar_gh_sha = std::nullopt,
                                                  .recipient_key = "Ada",
                                                  .shopify_profile_url = std::nullopt,
                                                  .purpose = std::nullopt,
                                                  .purpose_color = "#ffffff",
                                                  .vision_rx_od = std::nullopt,
                                                  .vision_rx_os = std::nullopt,
                                                  .product_names = {},
                                                  .product_shopify_urls = {}}));
}

// Only the eight exact upper-case names map to a colour. Lower case, a trailing space, the
// spelling "GREY" and the empty string all fall back to "#ffffff".
TEST(RecipientReader, PurposeColorTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"BLUE", "#4a7cff"}, {"GREEN", "#4caf50"}, {"YELLOW", "#f0c030"}, {"ORANGE", "#f0a030"},
      {"RED", "#e05050"},  {"PINK", "#e060a0"},  {"PURPLE", "#9060e0"}, {"GRAY", "#8a92a8"},
      {"blue", "#ffffff"}, {"BLUE ", "#ffffff"}, {"GREY", "#ffffff"},   {"", "#ffffff"},
  };
  for (const auto& [name, hex] : cases) EXPECT_EQ(purpose_color_hex(name), hex) << name;
}

// Items are trimmed and empty ones dropped, so " Widget ,Gadget,, Gizmo , " gives three items.
// Inner spaces do not split an item, and input that is empty, all separators or none gives an
// empty list.
TEST(RecipientReader, SplitCommaList) {
  EXPECT_THAT(split_comma_list(" Widget ,Gadget,, Gizmo , "),
              ElementsAre("Widget", "Gadget", "Gizmo"));
  EXPECT_THAT(split_comma_list("a b"), ElementsAre("a b"));
  EXPECT_THAT(split_comma_list(""), IsEmpty());
  EXPECT_THAT(split_comma_list(" , ,, "), IsEmpty());
  EXPECT_THAT(split_comma_list(std::nullopt), IsEmpty());
}

}  // namespace
}  // namespace integrations

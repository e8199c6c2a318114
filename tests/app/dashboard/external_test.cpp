/*
 * Checks the formatting helpers behind a shipment card's contact line and links. The contact line
 * prefixes a handle with @, the recipient initial is the full Unicode upper case of the first
 * character, and the link builders fill fixed store-admin and Discord URL patterns.
 */
#include "app/dashboard/external.h"

#include <gtest/gtest.h>

namespace app::dashboard {
namespace {

TEST(External, ContactLine) {
  EXPECT_EQ(contact_secondary(std::string("alice_discord")), "@alice_discord");
  EXPECT_EQ(contact_secondary(std::string("  ")), "@  ");  // not trimmed
  // An empty string and a missing handle give the same placeholder, while blanks count as content.
  EXPECT_EQ(contact_secondary(std::string()), "No contact info");
  EXPECT_EQ(contact_secondary(std::nullopt), "No contact info");
}

TEST(External, InitialIsFullUnicodeUpperCaseOfFirstCharacter) {
  struct Case {
    const char* name;
    const char* initial;
  };
  // An initial may be more than one byte or letter, as the sharp s case shows. An empty name gives
  // ?, and a leading blank is returned as the initial.
  const Case cases[] = {
      {"bob", "B"},
      {"Alice Johnson", "A"},
      {"", "?"},
      {" bob", " "},
      {"\xC3\xA9lodie", "\xC3\x89"},  // élodie -> É
      {"\xC3\x9F"
       "a",
       "SS"},  // ß -> SS
  };
  for (const Case& c : cases) EXPECT_EQ(recipient_initial(c.name), c.initial) << c.name;
}

TEST(External, Links) {
  EXPECT_EQ(build_shopify_order_url("mystore", "67890"),
            "https://admin.shopify.com/store/mystore/orders/67890");
  EXPECT_EQ(build_shopify_return_url("mystore", "67890"),
            "https://admin.shopify.com/store/mystore/orders/67890/return");
  EXPECT_EQ(build_shopify_return_url("store-name", "12345"),
            "https://admin.shopify.com/store/store-name/orders/12345/return");
  EXPECT_EQ(build_shopify_customer_url("mystore", "12345"),
            "https://admin.shopify.com/store/mystore/customers/12345");
  EXPECT_EQ(format_discord_dm_primary("123456"), "discord://-/users/123456");
  EXPECT_EQ(format_discord_dm_fallback("123456"), "https://discord.com/users/123456");
}

}  // namespace
}  // namespace app::dashboard

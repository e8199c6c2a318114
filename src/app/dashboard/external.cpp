/*
 * Builds a card's recipient texts and its outbound links by plain string concatenation. Both
 * Shopify admin links come from `shopify_store_url`, which joins the fixed admin origin, the store
 * segment, the slug, a kind and an id with slashes. The return link adds a suffix to the order
 * link. The Discord links append the user id to a fixed prefix.
 */
#include "app/dashboard/external.h"

#include "common/text.h"

namespace app::dashboard {
namespace {

constexpr std::string_view kShopifyAdmin = "https://admin.shopify.com";
constexpr std::string_view kDiscordWeb = "https://discord.com";

std::string shopify_store_url(std::string_view store_slug, std::string_view kind,
                              std::string_view id) {
  constexpr std::string_view kStore = "/store/";
  std::string url;
  // The reserved size is the exact final length, where the 2 counts the two '/' characters added
  // below. The whole string therefore needs one allocation.
  url.reserve(kShopifyAdmin.size() + kStore.size() + store_slug.size() + kind.size() + id.size() +
              2);
  url += kShopifyAdmin;
  url += kStore;
  url += store_slug;
  url += '/';
  url += kind;
  url += '/';
  url += id;
  return url;
}

}  // namespace

std::string contact_secondary(const std::optional<std::string>& discord_username) {
  // A username that is present but empty is treated the same as an absent one.
  if (!discord_username || discord_username->empty()) return "No contact info";
  return "@" + *discord_username;
}

std::string recipient_initial(std::string_view recipient_name) {
  // The empty case is handled here, so the helper below only ever sees a non-empty name.
  if (recipient_name.empty()) return "?";
  return common::upper_first_code_point(recipient_name);
}

std::string build_shopify_order_url(std::string_view store_slug, std::string_view order_id) {
  return shopify_store_url(store_slug, "orders", order_id);
}

std::string build_shopify_return_url(std::string_view store_slug, std::string_view order_id) {
  // With slug "s" and id "7", the path ends in "store/s/orders/7/return".
  return build_shopify_order_url(store_slug, order_id) + "/return";
}

std::string build_shopify_customer_url(std::string_view store_slug, std::string_view customer_id) {
  return shopify_store_url(store_slug, "customers", customer_id);
}

std::string format_discord_dm_primary(std::string_view discord_user_id) {
  return "discord://-/users/" + std::string(discord_user_id);
}

std::string format_discord_dm_fallback(std::string_view discord_user_id) {
  return std::string(kDiscordWeb) + "/users/" + std::string(discord_user_id);
}

}  // namespace app::dashboard

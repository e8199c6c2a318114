// Short texts a card shows about its recipient and the links that lead out of the dashboard:
// Shopify admin pages and a Discord user. All functions are pure, never fail and may be
// called from any thread. Slugs and ids are inserted verbatim: not trimmed, not escaped, not
// validated; each link's host is fixed, so an id can only change the path on that host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app::dashboard {

// "@" followed by `discord_username` when it is present and non-empty (blanks are kept);
// otherwise "No contact info".
std::string contact_secondary(const std::optional<std::string>& discord_username);

// The full Unicode upper-case mapping of the first character of the untrimmed name (which
// may be more than one character, such as "SS" for "ß"); "?" for the empty name.
std::string recipient_initial(std::string_view recipient_name);

// "https://admin.shopify.com/store/{slug}/orders/{order_id}".
std::string build_shopify_order_url(std::string_view store_slug, std::string_view order_id);

// The order address followed by "/return".
std::string build_shopify_return_url(std::string_view store_slug, std::string_view order_id);

// "https://admin.shopify.com/store/{slug}/customers/{customer_id}".
std::string build_shopify_customer_url(std::string_view store_slug, std::string_view customer_id);

// The Discord application link "discord://-/users/{user_id}".
std::string format_discord_dm_primary(std::string_view discord_user_id);

// The Discord web profile "https://discord.com/users/{user_id}".
std::string format_discord_dm_fallback(std::string_view discord_user_id);

}  // namespace app::dashboard

/*
 * Builds the debug form of a recipient list entry, quoting its three text fields and spelling its
 * flag through the common debug helpers.
 */
#include "app/live/recipient_list_entry.h"

#include "common/debug_form.h"

namespace app {

std::string to_debug(const RecipientListEntry& entry) {
  return common::debug_struct(
      "RecipientListEntry",
      {{"recipient_key", common::debug_quote(entry.recipient_key)},
       {"display_name", common::debug_quote(entry.display_name)},
       {"has_shopify_profile_url", common::debug_bool(entry.has_shopify_profile_url)},
       {"github_item_id", common::debug_quote(entry.github_item_id)}});
}

}  // namespace app

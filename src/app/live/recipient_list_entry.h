// The record of one recipient that a sync cycle hands back, as the live client keeps it for
// the dashboard's recipient list.
#pragma once

#include <string>

namespace app {

// One recipient read in a sync cycle.
struct RecipientListEntry {
  std::string recipient_key;  // the card id of the recipient's card
  std::string display_name;
  bool has_shopify_profile_url = false;  // a Shopify customer id came from the profile URL
  std::string github_item_id;            // the recipient's GitHub Project item

  bool operator==(const RecipientListEntry&) const = default;
};

// The debug form, in the style of the card records' (`to_debug` in service_client.h):
// RecipientListEntry { recipient_key: "alice", display_name: "alice",
// has_shopify_profile_url: true, github_item_id: "I1" }. Pure and thread-safe.
std::string to_debug(const RecipientListEntry& entry);

}  // namespace app

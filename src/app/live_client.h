// The live data client of the dashboard.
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

}  // namespace app

/*
 * Lower-cases the query once, then asks the text helper whether each lower-cased text contains it.
 * An empty query short-circuits to a result where everything is visible. Otherwise the serial
 * matches are counted, and the product is visible when its name or any serial matches.
 */
#include "app/dashboard/lookup.h"

#include <limits>

#include "common/text.h"

namespace app::dashboard {

bool unit_matches_search(std::string_view serial_id, std::string_view query) {
  return query.empty() || common::lower_full_contains(serial_id, common::to_lower_full(query));
}

LookupResult product_lookup(std::string_view product_name, std::span<const std::string> serial_ids,
                            std::string_view query) {
  // In field order, this is `match_count` 0, `name_matches` true and `product_visible` true.
  if (query.empty()) return {0, true, true};
  const std::string needle = common::to_lower_full(query);
  LookupResult result;
  result.name_matches = common::lower_full_contains(product_name, needle);
  for (const std::string& serial_id : serial_ids) {
    // Counting stops at the maximum instead of overflowing the signed counter.
    if (result.match_count == std::numeric_limits<std::int32_t>::max()) break;
    if (common::lower_full_contains(serial_id, needle)) ++result.match_count;
  }
  result.product_visible = result.name_matches || result.match_count > 0;
  return result;
}

}  // namespace app::dashboard

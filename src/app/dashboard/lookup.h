// Which products and units a product lookup shows for the operator's query. A text matches a
// non-empty query when the text, lower-cased, contains the query, lower-cased (Unicode full
// lower-case mapping). The query is used untrimmed: only the empty query counts as empty.
// Pure functions; any thread may call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace app::dashboard {

// The outcome of a lookup for one product.
struct LookupResult {
  std::int32_t match_count = 0;  // matching serial ids (duplicates counted); 0 for the empty query
  bool name_matches = false;     // the name matches, or the query is empty
  bool product_visible = false;  // name_matches, or match_count above zero, or the empty query

  bool operator==(const LookupResult&) const = default;
};

// True for the empty query; otherwise whether `serial_id` matches `query`.
bool unit_matches_search(std::string_view serial_id, std::string_view query);

// The lookup of one product with the serial ids of its units. A count beyond the range of
// `match_count` stays at its maximum.
LookupResult product_lookup(std::string_view product_name, std::span<const std::string> serial_ids,
                            std::string_view query);

}  // namespace app::dashboard

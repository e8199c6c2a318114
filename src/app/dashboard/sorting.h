// Which cards the dashboard shows and in which order: the sort of each discovery mode, the
// search box and the status filters. Pure functions; no clock, no state, no log line, no
// error. Texts compare byte by byte as UTF-8 (code-point order), never by locale;
// lower-casing is the Unicode full lower-case mapping.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/discovery.h"
#include "app/dashboard/projection.h"

namespace app::dashboard {

// Reorders `cards` in place, stably, by the mode's key, then by `recipient_id` ascending:
//   ByStatusUpdated  `last_updated_at`, latest first; cards without one last.
//   ByShipDate       `ship_date` as text, greatest first; cards without one last.
//   ByRecipient      `recipient_name` lower-cased, ascending (each name lowered once).
//   ByProductShipped the first of `product_names` as it stands, ascending; cards without
//                    item names first.
void sort_cards(std::vector<DashboardCard>& cards, DiscoveryMode mode);

// Copies of the cards, in input order, in which the trimmed, lower-cased query occurs in
// the lower-cased `recipient_name`, an item name, a product id or a serial id. A query that
// is empty once trimmed keeps every card.
std::vector<DashboardCard> filter_by_search(std::span<const DashboardCard> cards,
                                            std::string_view query);

// Copies of the cards, in input order, whose `status` is exactly (case-sensitive) one of the
// selected statuses, or whose `shows_as_unassigned` is set when the set holds "Unassigned":
// that exact entry stands for the flag, not for a status. The empty set keeps every card.
std::vector<DashboardCard> filter_by_status(std::span<const DashboardCard> cards,
                                            const std::set<std::string>& selected);

}  // namespace app::dashboard

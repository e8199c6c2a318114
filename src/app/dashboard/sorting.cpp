/*
 * Orders and narrows lists of dashboard cards. Every sort mode goes through `sort_by_position`,
 * which sorts positions with `stable_sort_by_position` and breaks every tie of the mode's key by
 * `recipient_id`. The two filters copy the kept cards through `kept_copies` and leave the input as
 * it is.
 */
#include "app/dashboard/sorting.h"

#include "app/dashboard/stable_order.h"
#include "app/states.h"
#include "common/text.h"

namespace app::dashboard {
namespace {

// Sorts `cards` stably by `before` (a strict weak order of card positions), then by
// `recipient_id`.
template <class Before>
void sort_by_position(std::vector<DashboardCard>& cards, Before before) {
  // Positions refer to `cards` as it stood before the call, which is what lets the mode
  // comparators read `cards[a]` and keys kept parallel to it.
  stable_sort_by_position(cards, [&](std::size_t a, std::size_t b) {
    if (before(a, b)) return true;
    if (before(b, a)) return false;
    return cards[a].recipient_id < cards[b].recipient_id;
  });
}

// Orders present values before absent ones and present ones by `greater`.
template <class T>
bool present_greater_first(const std::optional<T>& a, const std::optional<T>& b) {
  // Both absent compares as equal, so such cards fall back to `recipient_id`. Example: 5 and
  // absent gives true, absent and 5 gives false.
  if (a && b) return *a > *b;
  return a.has_value() && !b.has_value();
}

bool any_lower_contains(const DashboardCard& card, std::string_view needle) {
  if (common::lower_full_contains(card.recipient_name, needle)) return true;
  for (const std::string& name : card.product_names) {
    if (common::lower_full_contains(name, needle)) return true;
  }
  for (const ProductRef& ref : card.product_refs) {
    if (common::lower_full_contains(ref.product_id, needle)) return true;
    // A serial id is checked only when the reference has one.
    if (ref.serial_id && common::lower_full_contains(*ref.serial_id, needle)) return true;
  }
  return false;
}

template <class Keep>
std::vector<DashboardCard> kept_copies(std::span<const DashboardCard> cards, Keep keep) {
  std::vector<DashboardCard> kept;
  for (const DashboardCard& card : cards) {
    if (keep(card)) kept.push_back(card);
  }
  return kept;
}

}  // namespace

void sort_cards(std::vector<DashboardCard>& cards, DiscoveryMode mode) {
  switch (mode) {
    case DiscoveryMode::ByStatusUpdated:
      sort_by_position(cards, [&](std::size_t a, std::size_t b) {
        return present_greater_first(cards[a].last_updated_at, cards[b].last_updated_at);
      });
      return;
    case DiscoveryMode::ByShipDate:
      sort_by_position(cards, [&](std::size_t a, std::size_t b) {
        return present_greater_first(cards[a].ship_date, cards[b].ship_date);
      });
      return;
    case DiscoveryMode::ByRecipient: {
      // `keys[i]` belongs to `cards[i]` as it stood before sorting, which matches the positions
      // the comparator receives.
      std::vector<std::string> keys;
      keys.reserve(cards.size());
      for (const DashboardCard& card : cards) {
        keys.push_back(common::to_lower_full(card.recipient_name));
      }
      sort_by_position(cards, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
      return;
    }
    case DiscoveryMode::ByProductShipped:
      sort_by_position(cards, [&](std::size_t a, std::size_t b) {
        const auto& x = cards[a].product_names;
        const auto& y = cards[b].product_names;
        // Cards without item names come first; two such cards are equal here, so `recipient_id`
        // decides between them.
        if (x.empty() || y.empty()) return x.empty() && !y.empty();
        return x.front() < y.front();
      });
      return;
  }
}

std::vector<DashboardCard> filter_by_search(std::span<const DashboardCard> cards,
                                            std::string_view query) {
  // The needle is trimmed and lowered once, before any card is scanned.
  const std::string needle = common::to_lower_full(common::trim_white_space(query));
  if (needle.empty()) return {cards.begin(), cards.end()};
  return kept_copies(cards,
                     [&](const DashboardCard& card) { return any_lower_contains(card, needle); });
}

std::vector<DashboardCard> filter_by_status(std::span<const DashboardCard> cards,
                                            const std::set<std::string>& selected) {
  if (selected.empty()) return {cards.begin(), cards.end()};
  // "Unassigned" stands for the flag, so it is never matched as a status proper.
  const bool unassigned = selected.contains(std::string(status_filter::kUnassigned));
  return kept_copies(cards, [&](const DashboardCard& card) {
    // A flagged card is kept whatever its status; a card whose status is literally "Unassigned"
    // passes only through the flag.
    if (unassigned && card.shows_as_unassigned) return true;
    return card.status != status_filter::kUnassigned && selected.contains(card.status);
  });
}

}  // namespace app::dashboard

#include "app/dashboard/sorting.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "common/text.h"

namespace app::dashboard {
namespace {

constexpr std::string_view kUnassigned = "Unassigned";

// Sorts `cards` through a permutation ordered by `before` (a strict weak order of card
// positions, then `recipient_id`), so that the cards themselves move once.
template <class Before>
void sort_by_position(std::vector<DashboardCard>& cards, Before before) {
  std::vector<std::uint32_t> order(cards.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (before(a, b)) return true;
    if (before(b, a)) return false;
    return cards[a].recipient_id < cards[b].recipient_id;
  });
  std::vector<DashboardCard> sorted;
  sorted.reserve(cards.size());
  for (std::uint32_t i : order) sorted.push_back(std::move(cards[i]));
  cards = std::move(sorted);
}

// Orders present values before absent ones and present ones by `greater`.
template <class T>
bool present_greater_first(const std::optional<T>& a, const std::optional<T>& b) {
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
    if (ref.serial_id && common::lower_full_contains(*ref.serial_id, needle)) return true;
  }
  return false;
}

template <class Keep>
std::vector<DashboardCard> copy_if(std::span<const DashboardCard> cards, Keep keep) {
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
      sort_by_position(cards, [&](std::uint32_t a, std::uint32_t b) {
        return present_greater_first(cards[a].last_updated_at, cards[b].last_updated_at);
      });
      return;
    case DiscoveryMode::ByShipDate:
      sort_by_position(cards, [&](std::uint32_t a, std::uint32_t b) {
        return present_greater_first(cards[a].ship_date, cards[b].ship_date);
      });
      return;
    case DiscoveryMode::ByRecipient: {
      std::vector<std::string> keys;
      keys.reserve(cards.size());
      for (const DashboardCard& card : cards) {
        keys.push_back(common::to_lower_full(card.recipient_name));
      }
      sort_by_position(cards, [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
      return;
    }
    case DiscoveryMode::ByProductShipped:
      sort_by_position(cards, [&](std::uint32_t a, std::uint32_t b) {
        const auto& x = cards[a].product_names;
        const auto& y = cards[b].product_names;
        if (x.empty() || y.empty()) return x.empty() && !y.empty();
        return x.front() < y.front();
      });
      return;
  }
}

std::vector<DashboardCard> filter_by_search(std::span<const DashboardCard> cards,
                                            std::string_view query) {
  const std::string needle = common::to_lower_full(common::trim_white_space(query));
  if (needle.empty()) return {cards.begin(), cards.end()};
  return copy_if(cards,
                 [&](const DashboardCard& card) { return any_lower_contains(card, needle); });
}

std::vector<DashboardCard> filter_by_status(std::span<const DashboardCard> cards,
                                            const std::set<std::string>& selected) {
  if (selected.empty()) return {cards.begin(), cards.end()};
  // "Unassigned" stands for the flag, so it is never matched as a status proper.
  const bool unassigned = selected.contains(std::string(kUnassigned));
  return copy_if(cards, [&](const DashboardCard& card) {
    if (unassigned && card.shows_as_unassigned) return true;
    return card.status != kUnassigned && selected.contains(card.status);
  });
}

}  // namespace app::dashboard

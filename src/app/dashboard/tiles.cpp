/*
 * Builds the operator's pick lists from cards and product rows, and narrows cards to a picked
 * product and unit. Each extractor collects items with a parallel vector of sort keys, drops
 * duplicates through a `seen` set of lowered keys, then sorts both through `stable_sort_by_keys`.
 * The filter copies matching cards and, with an assigned card id, reorders them through
 * `stable_sort_by_position`.
 */
#include "app/dashboard/tiles.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/dashboard/stable_order.h"
#include "common/text.h"

namespace app::dashboard {
namespace {

// Sorts `items` stably by `keys`, kept parallel to them.
template <class T>
void stable_sort_by_keys(std::vector<T>& items, const std::vector<std::string>& keys) {
  // Precondition: `keys[i]` is the key of `items[i]` before the call, so both vectors must be
  // filled in lockstep.
  stable_sort_by_position(items, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

// Only a to z change; every other code point, such as 'é', stays as it is.
char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c; }

// Whether any of `texts`, lower-cased, equals `lowered`.
bool any_lower_equals(std::span<const std::string> texts, std::string_view lowered) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
    return common::to_lower_full(text) == lowered;
  });
}

bool holds(const DashboardCard& card, std::string_view lowered_product,
           const std::optional<std::string>& lowered_serial) {
  const bool product =
      std::any_of(card.product_refs.begin(), card.product_refs.end(),
                  [&](const ProductRef& ref) {
                    return common::to_lower_full(ref.product_id) == lowered_product;
                  }) ||
      any_lower_equals(card.product_names, lowered_product);
  // Without a product match the serial is not checked; without a serial the product match decides
  // alone. The serial may match a different reference or item name than the product did.
  if (!product || !lowered_serial) return product;
  return std::any_of(card.product_refs.begin(), card.product_refs.end(),
                     [&](const ProductRef& ref) {
                       return ref.serial_id &&
                              common::to_lower_full(*ref.serial_id) == *lowered_serial;
                     }) ||
         any_lower_equals(card.product_names, *lowered_serial);
}

}  // namespace

std::vector<ProductTile> extract_product_tiles(std::span<const DashboardCard> cards) {
  std::vector<ProductTile> tiles;
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const DashboardCard& card : cards) {
    for (const std::string& name : card.product_names) {
      const std::string_view trimmed = common::trim_white_space(name);
      if (trimmed.empty()) continue;
      std::string key = common::to_lower_full(trimmed);
      // The first spelling met wins. Example: "Lens " then "LENS" give one tile labelled "Lens",
      // keyed "lens".
      if (!seen.insert(key).second) continue;
      tiles.push_back({std::string(trimmed), std::nullopt});
      keys.push_back(std::move(key));
    }
  }
  stable_sort_by_keys(tiles, keys);
  return tiles;
}

std::vector<RecipientTile> extract_recipient_tiles(std::span<const DashboardCard> cards) {
  std::vector<RecipientTile> tiles;
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const DashboardCard& card : cards) {
    std::string key = common::to_lower_full(card.recipient_name);
    // The name is not trimmed, so "Ann" and "Ann " give two tiles; an empty name gives one tile
    // with '?'.
    if (!seen.insert(key).second) continue;
    const auto first = common::first_code_point(card.recipient_name);
    tiles.push_back({card.recipient_name, first ? ascii_upper(*first) : U'?'});
    keys.push_back(std::move(key));
  }
  stable_sort_by_keys(tiles, keys);
  return tiles;
}

std::vector<ProductOptionTile> build_product_option_grid(
    std::span<const service::db::ProductRow> products, std::span<const DashboardCard> cards) {
  // Equality under ASCII folding is equality of the folded texts, so each card adds one to
  // each distinct folded item name it carries.
  std::unordered_map<std::string, std::uint64_t> counts;
  // With no product rows the counts would never be read, so the cards are not scanned.
  if (!products.empty()) {
    std::vector<std::string> folded;
    for (const DashboardCard& card : cards) {
      folded.clear();
      for (const std::string& name : card.product_names) {
        folded.push_back(common::to_lower_ascii(name));
      }
      std::sort(folded.begin(), folded.end());
      // Folded names are deduplicated per card so a card naming "Lens" and "LENS" counts once.
      folded.erase(std::unique(folded.begin(), folded.end()), folded.end());
      for (std::string& name : folded) ++counts[std::move(name)];
    }
  }
  std::vector<ProductOptionTile> tiles;
  std::vector<std::string> keys;
  tiles.reserve(products.size());
  keys.reserve(products.size());
  for (const service::db::ProductRow& product : products) {
    const auto count = counts.find(common::to_lower_ascii(product.name));
    tiles.push_back({product.product_id, product.name, product.image_url,
                     count == counts.end() ? 0 : count->second});
    // The sort key is the full lower-case mapping, while the count lookup folds only ASCII.
    keys.push_back(common::to_lower_full(product.name));
  }
  stable_sort_by_keys(tiles, keys);
  return tiles;
}

std::vector<DashboardCard> filter_by_product_and_unit(
    std::span<const DashboardCard> cards, std::string_view product_key,
    const std::optional<std::string>& serial_id,
    const std::optional<std::string>& assigned_card_id) {
  const std::string lowered_product = common::to_lower_full(product_key);
  std::optional<std::string> lowered_serial;
  // Without a serial id the filter checks the product only.
  if (serial_id) lowered_serial = common::to_lower_full(*serial_id);
  std::vector<DashboardCard> kept;
  for (const DashboardCard& card : cards) {
    if (holds(card, lowered_product, lowered_serial)) kept.push_back(card);
  }
  if (assigned_card_id) {
    const auto is_assigned = [&](const DashboardCard& card) {
      return card.card_id == *assigned_card_id || card.recipient_id == *assigned_card_id;
    };
    // Ties of assignment and `recipient_id` keep the order of `kept`, which is input order.
    stable_sort_by_position(kept, [&](std::size_t a, std::size_t b) {
      const bool a_assigned = is_assigned(kept[a]);
      const bool b_assigned = is_assigned(kept[b]);
      if (a_assigned != b_assigned) return a_assigned;
      return kept[a].recipient_id < kept[b].recipient_id;
    });
  }
  return kept;
}

}  // namespace app::dashboard

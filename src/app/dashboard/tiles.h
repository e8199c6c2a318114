// Tiles the operator picks from, and the cards of a picked product and unit. Pure functions;
// no clock, no state, no log line, no error. Tiles own copies of their texts. Texts compare
// byte by byte as UTF-8; "lower-cased" is the Unicode full lower-case mapping, except in the
// option grid's count, which folds ASCII letters only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/projection.h"
#include "service/db/sqlite_rows.h"

namespace app::dashboard {

struct ProductTile {
  std::string label;                  // an item name as first met, trimmed
  std::optional<std::string> detail;  // absent as extracted

  bool operator==(const ProductTile&) const = default;
};

struct RecipientTile {
  std::string name;         // a recipient name as first met, untrimmed
  char32_t initial = U'?';  // first character with a-z raised to A-Z; '?' for an empty name

  bool operator==(const RecipientTile&) const = default;
};

struct ProductOptionTile {
  std::string product_id;
  std::string name;
  std::optional<std::string> image_url;
  std::uint64_t recipient_count = 0;  // cards naming `name`, ASCII case ignored

  bool operator==(const ProductOptionTile&) const = default;
};

// One tile per distinct item name (trimmed of Unicode white space, compared lower-cased;
// empty names skipped), spelled as first met, sorted by label lower-cased.
std::vector<ProductTile> extract_product_tiles(std::span<const DashboardCard> cards);

// One tile per distinct recipient name (untrimmed, compared lower-cased; the empty name
// too), spelled as first met, sorted by name lower-cased.
std::vector<RecipientTile> extract_recipient_tiles(std::span<const DashboardCard> cards);

// One tile per product row, sorted stably by name lower-cased; each counts the cards with at
// least one item name equal to the product's name when only ASCII letter case is ignored
// (no trimming; product references are not consulted).
std::vector<ProductOptionTile> build_product_option_grid(
    std::span<const service::db::ProductRow> products, std::span<const DashboardCard> cards);

// Copies of the cards that hold the product (a product id of a reference, or an item name,
// equal to `product_key` lower-cased) and, with `serial_id`, also the unit (a serial id of a
// reference, or an item name, equal to it lower-cased), in input order. With
// `assigned_card_id` the result is then ordered stably: cards whose `card_id` or
// `recipient_id` equals it exactly first, each group by `recipient_id` ascending.
std::vector<DashboardCard> filter_by_product_and_unit(
    std::span<const DashboardCard> cards, std::string_view product_key,
    const std::optional<std::string>& serial_id,
    const std::optional<std::string>& assigned_card_id);

}  // namespace app::dashboard

/*
 * Checks the tile builders and the product-unit filter. extract_product_tiles and
 * extract_recipient_tiles turn a card list into sorted, de-duplicated tiles.
 * build_product_option_grid pairs each ProductRow with a count of cards naming it.
 * filter_by_product_and_unit narrows cards to a product and an optional unit and moves an assigned
 * card first. The grid's count folds only ASCII case, while search and the product-unit filter
 * fold by the Unicode mapping; one test runs both over the same cards so the difference stays
 * visible.
 */
#include "app/dashboard/tiles.h"

#include <gtest/gtest.h>

#include "app/dashboard/sorting.h"

namespace app::dashboard {
namespace {

using service::db::ProductRow;

// Sets recipient_id and card_id to the same id, so ids can report a match whichever of the two
// fields the filter consults.
DashboardCard card(std::string id, std::vector<std::string> names = {},
                   std::vector<ProductRef> refs = {}) {
  DashboardCard out;
  out.recipient_id = id;
  out.card_id = std::move(id);
  out.product_names = std::move(names);
  out.product_refs = std::move(refs);
  return out;
}

DashboardCard recipient(std::string name) {
  DashboardCard out;
  out.recipient_name = std::move(name);
  return out;
}

// Besides collecting labels, asserts that every product tile leaves detail empty.
std::vector<std::string> labels(const std::vector<ProductTile>& tiles) {
  std::vector<std::string> out;
  for (const ProductTile& tile : tiles) {
    EXPECT_EQ(tile.detail, std::nullopt);
    out.push_back(tile.label);
  }
  return out;
}

std::vector<std::string> ids(const std::vector<DashboardCard>& cards) {
  std::vector<std::string> out;
  for (const DashboardCard& c : cards) out.push_back(c.recipient_id);
  return out;
}

TEST(ProductTiles, TrimmedDedupedAndSorted) {
  using Names = std::vector<std::vector<std::string>>;
  struct Case {
    Names per_card;
    std::vector<std::string> expected;
  };
  // Names are trimmed, including the no-break space, and names that end up empty are dropped.
  // Duplicates compare case-insensitively and keep the spelling met first. Tiles sort by
  // lower-cased bytes, so a name starting with a non-ASCII letter follows every ASCII one.
  const Case cases[] = {
      {{{"  Earbuds  "}, {"  Laptop  "}}, {"Earbuds", "Laptop"}},
      {{{"Zebra Print"}, {"Apple Watch"}, {"Apple Watch"}, {"Mug Set"}},
       {"Apple Watch", "Mug Set", "Zebra Print"}},
      {{{"Wireless Earbuds", "Laptop"}, {"Laptop"}}, {"Laptop", "Wireless Earbuds"}},
      {{{"Watch", "Mug"}, {"Watch"}}, {"Mug", "Watch"}},
      {{{""}, {" \t\xC2\xA0"}, {"Watch"}}, {"Watch"}},     // empty and blank names give no tile
      {{{"watch"}, {"Watch"}, {"WATCH "}}, {"watch"}},     // spelled as first met
      {{{"b"}, {"Éclair"}, {"A"}}, {"A", "b", "Éclair"}},  // by lower-case bytes
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<DashboardCard> cards;
    // Every card shares the id r; ids play no part in tile extraction.
    for (const auto& names : c.per_card) cards.push_back(card("r", names));
    EXPECT_EQ(labels(extract_product_tiles(cards)), c.expected);
  }
}

TEST(RecipientTiles, InitialsAndOrder) {
  const std::vector<DashboardCard> cards = {recipient("Charlie"), recipient("Alice"),
                                            recipient("alice"), recipient("Bob")};
  // Alice and alice merge into one tile spelled as met first. The initial is the first code point,
  // upper-cased.
  const std::vector<RecipientTile> expected = {{"Alice", U'A'}, {"Bob", U'B'}, {"Charlie", U'C'}};
  EXPECT_EQ(extract_recipient_tiles(cards), expected);
  EXPECT_TRUE(extract_recipient_tiles({}).empty());

  const std::vector<DashboardCard> odd = {recipient("zed"), recipient(" bob"),
                                          recipient("\xC3\xA9lodie"), recipient(""), recipient("")};
  // The two empty names merge into one tile that sorts first and takes ? as its initial. A leading
  // space becomes the initial itself, and z becomes Z.
  const std::vector<RecipientTile> odd_expected = {
      {"", U'?'}, {" bob", U' '}, {"zed", U'Z'}, {"\xC3\xA9lodie", U'\u00E9'}};  // é stays
  EXPECT_EQ(extract_recipient_tiles(odd), odd_expected);
}

TEST(OptionGrid, SortedByNameWithAsciiFoldedCounts) {
  const std::vector<ProductRow> products = {
      {"P3", "Zebra Widget", std::nullopt, std::nullopt, std::nullopt},
      {"P1", "Alpha Gadget", "https://img/a.png", std::nullopt, std::nullopt},
      {"P2", "Mug Set", std::nullopt, std::nullopt, std::nullopt},
  };
  const std::vector<ProductOptionTile> expected = {
      {"P1", "Alpha Gadget", "https://img/a.png", 0},
      {"P2", "Mug Set", std::nullopt, 0},
      {"P3", "Zebra Widget", std::nullopt, 0},
  };
  // Tiles follow the names, not the product ids. A product no card names still appears, with a
  // count of 0, and the image URL is carried through.
  EXPECT_EQ(build_product_option_grid(products, {}), expected);

  const std::vector<ProductRow> linked = {
      {"L", "Linked Product", std::nullopt, "https://shop/l", std::nullopt},
      {"U", "Unlinked Product", std::nullopt, std::nullopt, std::nullopt}};
  // L precedes U only because Linked sorts before Unlinked by name; the shop URL does not affect
  // order.
  const auto grid = build_product_option_grid(linked, {});
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(grid[0].product_id, "L");
  EXPECT_EQ(grid[1].product_id, "U");

  // Without product rows the grid is empty, whatever the cards name.
  EXPECT_TRUE(build_product_option_grid({}, std::vector{card("r-1", {"Some Product"})}).empty());
}

TEST(OptionGrid, CountFoldsAsciiOnlyWhileSearchFoldsUnicode) {
  const std::vector<ProductRow> products = {
      {"PA", "Product A", std::nullopt, std::nullopt, std::nullopt},
      {"PB", "Product B", std::nullopt, std::nullopt, std::nullopt},
      {"PE", "Éclair", std::nullopt, std::nullopt, std::nullopt},
  };
  const std::vector<DashboardCard> cards = {
      card("r-1", {"Product A"}),
      card("r-2", {"PRODUCT a", "product A"}),   // counts once
      card("r-3", {"Product B", "Product A "}),  // no trimming: only B counts
      card("r-4", {}, {{"PA", "SN-1"}}),         // references are not consulted
      card("r-5", {"éclair"}),                   // é is not É under ASCII folding
      card("r-6", {"ÉCLAIR"}),                   // the ASCII letters fold, É matches as is
  };
  // Product A counts 2: r-1, plus r-2 once despite two spellings, while r-3's trailing space
  // misses. Product B counts r-3 alone. Éclair counts r-6 alone.
  const auto grid = build_product_option_grid(products, cards);
  ASSERT_EQ(grid.size(), 3u);
  EXPECT_EQ(grid[0].name, "Product A");
  EXPECT_EQ(grid[0].recipient_count, 2u);
  EXPECT_EQ(grid[1].name, "Product B");
  EXPECT_EQ(grid[1].recipient_count, 1u);
  EXPECT_EQ(grid[2].name, "Éclair");
  EXPECT_EQ(grid[2].recipient_count, 1u);
  // The search and the product-unit filter fold by the Unicode mapping: both spellings match.
  EXPECT_EQ(ids(filter_by_search(cards, "Éclair")), (std::vector<std::string>{"r-5", "r-6"}));
  EXPECT_EQ(ids(filter_by_product_and_unit(cards, "Éclair", std::nullopt, std::nullopt)),
            (std::vector<std::string>{"r-5", "r-6"}));
}

TEST(OptionGrid, EqualLowerCaseNamesKeepInputOrder) {
  const std::vector<ProductRow> products = {
      {"P2", "widget", std::nullopt, std::nullopt, std::nullopt},
      {"P1", "Widget", std::nullopt, std::nullopt, std::nullopt},
      {"P0", "Éclair", std::nullopt, std::nullopt, std::nullopt},
      {"P3", "éclair", std::nullopt, std::nullopt, std::nullopt},
  };
  const auto grid = build_product_option_grid(products, {});
  std::vector<std::string> order;
  for (const auto& tile : grid) order.push_back(tile.product_id);
  // Sorting folds case on the Unicode mapping and is stable. widget and Widget tie and keep input
  // order, and so do Éclair and éclair, which fold together here unlike in the count. Both follow
  // widget because their first byte is above ASCII.
  EXPECT_EQ(order, (std::vector<std::string>{"P2", "P1", "P0", "P3"}));
}

TEST(ProductUnitFilter, MatchingAndAssignedOrdering) {
  const DashboardCard a1 = card("card-a", {}, {{"prod-1", "HMD-001"}});
  const DashboardCard b1 = card("card-b", {}, {{"prod-1", "HMD-001"}});
  const DashboardCard b2 = card("card-b", {}, {{"prod-2", "PC-001"}});
  const DashboardCard b1other = card("card-b", {}, {{"prod-1", "HMD-002"}});
  const DashboardCard named = card("card-n", {"Widget", "hmd-001"});
  const DashboardCard split = card("card-s", {}, {{"prod-1", std::nullopt}, {"other", "HMD-001"}});
  using Cards = std::vector<DashboardCard>;
  using Opt = std::optional<std::string>;
  struct Case {
    const char* what;
    Cards cards;
    const char* key;
    Opt serial;
    Opt assigned;
    std::vector<std::string> expected;
  };
  // A card matches when a product id or item name equals the key, ignoring case, as a whole and
  // without trimming. When a unit is given, a serial or item name must also equal it, though not
  // necessarily on the reference that matched the key. Without an assigned id, input order is
  // kept. With one, the assigned card comes first and the rest follow in id order; an id that
  // matches no card just leaves all of them in id order.
  const Case cases[] = {
      {"assigned first", {a1, b1}, "prod-1", "HMD-001", "card-b", {"card-b", "card-a"}},
      {"unit narrows", {a1, b2}, "prod-1", "HMD-001", std::nullopt, {"card-a"}},
      {"no unit keeps input order",
       {b1other, a1},
       "prod-1",
       std::nullopt,
       std::nullopt,
       {"card-b", "card-a"}},
      {"case plays no part", {a1, b2}, "PROD-1", "hmd-001", std::nullopt, {"card-a"}},
      {"prefix of an id finds nothing", {a1, b2}, "prod", std::nullopt, std::nullopt, {}},
      {"item names serve as product and unit",
       {named, a1},
       "widget",
       "HMD-001",
       std::nullopt,
       {"card-n"}},
      {"unit from another reference", {split}, "prod-1", "hmd-001", std::nullopt, {"card-s"}},
      {"unknown assigned id sorts by id",
       {b1, split, a1},
       "prod-1",
       std::nullopt,
       "card-z",
       {"card-a", "card-b", "card-s"}},
      {"others follow in id order",
       {split, b1, a1},
       "prod-1",
       std::nullopt,
       "card-s",
       {"card-s", "card-a", "card-b"}},
      {"key not trimmed", {a1}, " prod-1", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids(filter_by_product_and_unit(c.cards, c.key, c.serial, c.assigned)), c.expected)
        << c.what;
  }
}

TEST(ProductUnitFilter, AssignedMatchesCardIdOrRecipientIdExactly) {
  DashboardCard by_card_id = card("r-2", {"X"});
  by_card_id.card_id = "assigned";
  const DashboardCard by_recipient = card("assigned", {"X"});
  const DashboardCard other = card("r-1", {"X"});
  const DashboardCard upper = card("ASSIGNED", {"X"});
  const std::vector<DashboardCard> cards = {other, upper, by_card_id, by_recipient};
  // Both matching cards move first, themselves in id order, and the rest follow by id. The match
  // is exact and with case, so ASSIGNED is not moved and sorts before r-1 by byte value.
  EXPECT_EQ(ids(filter_by_product_and_unit(cards, "x", std::nullopt, "assigned")),
            (std::vector<std::string>{"assigned", "r-2", "ASSIGNED", "r-1"}));
}

}  // namespace
}  // namespace app::dashboard

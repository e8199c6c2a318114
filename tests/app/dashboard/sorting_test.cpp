/*
 * Checks how dashboard cards are ordered and narrowed. sort_cards reorders a vector in place by a
 * DiscoveryMode. filter_by_search keeps cards whose name, item names, product ids or serials
 * contain a query, and filter_by_status keeps cards by status text or by the unassigned flag. Each
 * small builder sets one field on an otherwise default card, so a case varies only the key under
 * test. ids reduces a result to recipient ids for comparison, which also shows the order.
 */
#include "app/dashboard/sorting.h"

#include <gtest/gtest.h>

namespace app::dashboard {
namespace {

using namespace std::chrono_literals;

// Midnight of a fixed day; only offsets from it matter to the update-time ordering.
const std::chrono::system_clock::time_point kNow{std::chrono::sys_days{2026y / 3 / 15}};

std::vector<std::string> ids(const std::vector<DashboardCard>& cards) {
  std::vector<std::string> out;
  for (const DashboardCard& card : cards) out.push_back(card.recipient_id);
  return out;
}

// Base builder. Every other builder starts from it, so unset fields stay at their defaults and
// cannot break ties.
DashboardCard card(std::string id) {
  DashboardCard out;
  out.recipient_id = std::move(id);
  return out;
}

DashboardCard named(std::string id, std::string name) {
  DashboardCard out = card(std::move(id));
  out.recipient_name = std::move(name);
  return out;
}

DashboardCard updated(std::string id, std::optional<std::chrono::system_clock::time_point> at) {
  DashboardCard out = card(std::move(id));
  out.last_updated_at = at;
  return out;
}

DashboardCard shipped(std::string id, std::optional<std::string> date) {
  DashboardCard out = card(std::move(id));
  out.ship_date = std::move(date);
  return out;
}

DashboardCard items(std::string id, std::vector<std::string> names) {
  DashboardCard out = card(std::move(id));
  out.product_names = std::move(names);
  return out;
}

TEST(SortCards, EveryModeWithTiesAndMissingValues) {
  struct Case {
    const char* what;
    DiscoveryMode mode;
    std::vector<DashboardCard> cards;
    std::vector<std::string> expected;
  };
  // In every mode, ties fall back to the recipient id in ascending order. Update times and ship
  // dates sort latest first, with absent values last; ship dates compare as text. Names compare
  // after lower-casing, byte by byte. Product mode takes the first item exactly as written,
  // without trimming or case folding. An empty list therefore sorts first, a leading space sorts
  // before letters, and lower-case apple follows every upper-case first letter.
  const Case cases[] = {
      {"empty", DiscoveryMode::ByRecipient, {}, {}},
      {"one card", DiscoveryMode::ByRecipient, {named("r-1", "x")}, {"r-1"}},
      {"updated: latest first, none last",
       DiscoveryMode::ByStatusUpdated,
       {updated("r-1", std::nullopt), updated("r-2", kNow - 1h), updated("r-3", kNow)},
       {"r-3", "r-2", "r-1"}},
      {"updated: ties by id",
       DiscoveryMode::ByStatusUpdated,
       {updated("r-2", kNow), updated("r-1", kNow), updated("r-4", std::nullopt),
        updated("r-3", std::nullopt)},
       {"r-1", "r-2", "r-3", "r-4"}},
      {"ship date: greatest text first, none last",
       DiscoveryMode::ByShipDate,
       {shipped("r-1", std::nullopt), shipped("r-2", "2024-01-01"), shipped("r-3", "2024-06-15"),
        shipped("r-0", "2024-01-01")},
       {"r-3", "r-0", "r-2", "r-1"}},
      {"recipient: case plays no part",
       DiscoveryMode::ByRecipient,
       {named("r-1", "charlie"), named("r-2", "Alice"), named("r-3", "bob")},
       {"r-2", "r-3", "r-1"}},
      {"recipient: same name in other case ties by id",
       DiscoveryMode::ByRecipient,
       {named("r-2", "ALICE"), named("r-1", "alice")},
       {"r-1", "r-2"}},
      {"recipient: non-ASCII lower-cased, byte order",
       // "Émile" lowers to "émile" (0xC3...), after every ASCII name; "Zoë" stays before it.
       DiscoveryMode::ByRecipient,
       {named("r-1", "\xC3\x89mile"), named("r-2", "Zo\xC3\xAB"), named("r-3", "\xC3\xA9mile")},
       {"r-2", "r-1", "r-3"}},
      {"product: first item as it stands, none first",
       DiscoveryMode::ByProductShipped,
       {items("r-1", {"Zebra Print"}), items("r-2", {"Apple Watch"}), items("r-3", {"Mug Set"}),
        items("r-4", {"apple"}), items("r-5", {})},
       {"r-5", "r-2", "r-3", "r-1", "r-4"}},
      {"product: the first entry, not the smallest",
       DiscoveryMode::ByProductShipped,
       {items("r-1", {"B", "A"}), items("r-2", {"A", "Z"}), items("r-3", {"  A"})},
       {"r-3", "r-2", "r-1"}},
  };
  for (const Case& c : cases) {
    std::vector<DashboardCard> cards = c.cards;
    // Each case sorts its own copy, so no case sees another's reordering.
    sort_cards(cards, c.mode);
    EXPECT_EQ(ids(cards), c.expected) << c.what;
  }
}

// Both cards share an id and a lower-cased name, so no key separates them. The e-mails keep their
// input order only because the sort is stable.
TEST(SortCards, EqualCardsKeepInputOrder) {
  std::vector<DashboardCard> cards = {named("r-1", "same"), named("r-1", "Same")};
  cards[0].email = "first";
  cards[1].email = "second";
  sort_cards(cards, DiscoveryMode::ByRecipient);
  EXPECT_EQ(cards[0].email, "first");
  EXPECT_EQ(cards[1].email, "second");
}

TEST(FilterBySearch, MatchesNameItemsProductIdsAndSerials) {
  DashboardCard alice = named("r-1", "Alice");
  alice.product_names = {"Wireless Earbuds"};
  DashboardCard bob = named("r-2", "Bob");
  bob.product_names = {"Laptop Stand"};
  DashboardCard headset = named("r-3", "Carol");
  headset.product_refs = {{"headset-v2", std::nullopt}};
  DashboardCard widget = named("r-4", "Dan");
  widget.product_names = {"widget"};
  widget.product_refs = {{"p", "HMD-001"}};
  DashboardCard accented = named("r-5", "\xC3\x89lodie");  // Élodie
  accented.status = "headset";
  accented.email = "headset@example.com";
  accented.card_id = "headset";
  const std::vector<DashboardCard> cards = {alice, bob, headset, widget, accented};

  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  // A card matches when the trimmed query, compared case-insensitively, is a substring of the
  // recipient name, an item name, a product id or a serial. Status, e-mail and card id are not
  // searched. An empty or blank query keeps every card in input order.
  const Case cases[] = {
      {"ali", {"r-1"}},
      {"ALICE", {"r-1"}},
      {"aLiCe", {"r-1"}},
      {"laptop", {"r-2"}},
      {"headset", {"r-3"}},  // not the status, e-mail or card id of r-5
      {"HMD-001", {"r-4"}},
      {"hmd", {"r-4"}},
      {"xyz", {}},
      {"  ali\t", {"r-1"}},     // the query is trimmed
      {"\xC3\x89LO", {"r-5"}},  // ÉLO: Unicode lower-casing on both sides
      {"stand laptop", {}},     // one substring, not words
      {"", {"r-1", "r-2", "r-3", "r-4", "r-5"}},
      {"  ", {"r-1", "r-2", "r-3", "r-4", "r-5"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(filter_by_search(cards, c.query)), c.expected) << c.query;
}

// Sets the status text and, separately, the shows_as_unassigned flag; the flag defaults to false.
DashboardCard with_status(std::string id, std::string status, bool flagged = false) {
  DashboardCard out = card(std::move(id));
  out.status = std::move(status);
  out.shows_as_unassigned = flagged;
  return out;
}

TEST(FilterByStatus, StatusesAndTheUnassignedFlag) {
  const std::vector<DashboardCard> cards = {
      with_status("r-1", "Delivered"),   with_status("r-2", "In Transit", true),
      with_status("r-3", "Not Shipped"), with_status("r-4", "Delivered", true),
      with_status("r-5", "Unassigned"),  // a status text, not the flag
  };
  struct Case {
    std::set<std::string> selected;
    std::vector<std::string> expected;
  };
  // Selected names match status text exactly and with case. The name Unassigned instead matches
  // the shows_as_unassigned flag, so r-5, whose status text reads Unassigned, is left out. An
  // empty selection keeps all cards in input order.
  const Case cases[] = {
      {{}, {"r-1", "r-2", "r-3", "r-4", "r-5"}},
      {{"Delivered", "In Transit"}, {"r-1", "r-2", "r-4"}},
      {{"Delivered"}, {"r-1", "r-4"}},
      {{"delivered"}, {}},
      {{"Unassigned"}, {"r-2", "r-4"}},
      {{"Unassigned", "Not Shipped"}, {"r-2", "r-3", "r-4"}},
      {{"unassigned"}, {}},
      {{"Nothing"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(filter_by_status(cards, c.selected)), c.expected);
}

// With the flag left false, the Unassigned selection keeps nothing, even from a card with an
// ordinary status.
TEST(FilterByStatus, UnassignedKeepsNothingFromFreshProjections) {
  const std::vector<DashboardCard> cards = {with_status("r-1", "Delivered")};
  EXPECT_TRUE(filter_by_status(cards, {"Unassigned"}).empty());
}

}  // namespace
}  // namespace app::dashboard

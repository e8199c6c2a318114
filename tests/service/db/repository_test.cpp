/*
 * Exercises the in-memory repository through its public calls only. Upserts of items, recipient
 * records and packages use an expected version: a write succeeds only when that number matches the
 * stored one, and a new id always starts at version 1. Deactivating or removing an item is soft.
 * The item stays readable with its version, but it drops out of the active list and out of search.
 * The two helpers build a plain active item and a sorted list of matching names, so search results
 * compare without depending on their order.
 */
#include "service/db/repository.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace service::db {
namespace {

// Builds an active item at version 0 in package "pkg-r3", with both optional texts empty.
ItemRecord item(std::string id, std::string name) {
  return ItemRecord{std::move(id), "pkg-r3", std::move(name), std::nullopt, std::nullopt, 0, true};
}

// Sorts the names because search_items gives no order these tests rely on.
std::vector<std::string> names_found(const InMemoryRepository& repo, std::string_view query) {
  std::vector<std::string> names;
  for (const CatalogItem& found : repo.search_items(query)) names.push_back(found.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InMemoryRepository, VersionedUpsertCountsUpAndRefusesStaleWriters) {
  InMemoryRepository repo;
  EXPECT_EQ(repo.upsert_item(item("item-r5", "Widget"), 0), 1);
  EXPECT_EQ(repo.upsert_item(item("item-r5", "Widget v2"), 1), 2);

  // VersionConflict holds the caller's expected version first and the stored one second. Here
  // expected 1 against stored 2 is refused, and the stored row keeps "Widget v2".
  EXPECT_EQ(repo.upsert_item(item("item-r5", "stale"), 1), std::unexpected(VersionConflict{1, 2}));
  auto stored = repo.get_item("item-r5");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Widget v2");
  EXPECT_EQ(stored->version, 2);
}

TEST(InMemoryRepository, NewIdIsStoredWithVersionOneWhateverWasExpected) {
  InMemoryRepository repo;
  ItemRecord record = item("item-new", "Widget");
  record.version = 42;  // the caller's own version is never trusted
  // For an id not yet stored, both the expected version (7) and the record's own version (42) are
  // ignored. The result is 1.
  EXPECT_EQ(repo.upsert_item(record, 7), 1);
  const auto stored = repo.get_item("item-new");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, 1);

  // The same holds for recipients, even with a negative expected version. The next write,
  // expecting 2 against the stored 1, is refused.
  EXPECT_EQ(repo.upsert_recipient_record(RecipientRecord{"r1", "Ada", 9}, -3), 1);
  EXPECT_EQ(repo.upsert_recipient_record(RecipientRecord{"r1", "Ada L.", 0}, 2),
            std::unexpected(VersionConflict{2, 1}));
  EXPECT_EQ(repo.upsert_package(PackageRecord{"pkg-r3", "r1", "Shipped", {}, {"a"}, 0}, 5), 1);
  // Expected 1 matches the stored 1, so the package moves to version 2.
  EXPECT_EQ(repo.upsert_package(PackageRecord{"pkg-r3", "r1", {}, {}, {}, 0}, 1), 2);
}

TEST(InMemoryRepository, DeactivateKeepsTheItemAndItsVersion) {
  InMemoryRepository repo;
  ASSERT_TRUE(repo.upsert_item(item("item-r4", "Gadget"), 0));
  EXPECT_FALSE(repo.deactivate_item("item-x"));
  EXPECT_TRUE(repo.deactivate_item("item-r4"));
  // Deactivating an already inactive item still succeeds and does not bump the version.
  EXPECT_TRUE(repo.deactivate_item("item-r4"));
  auto stored = repo.get_item("item-r4");
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->is_active);
  EXPECT_EQ(stored->version, 1);
  EXPECT_TRUE(repo.list_active_items().empty());
}

TEST(ItemCatalogue, AddedItemHasAVersion4UuidAndIsActive) {
  InMemoryRepository repo;
  auto id = repo.add_catalog_item("pkg-r3", "New Widget", std::nullopt, "second");
  ASSERT_TRUE(id);
  // The id is a 36-character lowercase hex UUID with hyphens at positions 8, 13, 18 and 23.
  ASSERT_EQ(id->size(), 36u);
  for (std::size_t i = 0; i < id->size(); ++i) {
    const char c = (*id)[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(c, '-') << *id;
    } else {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *id;
    }
  }
  // Index 14 holds the version nibble and index 19 the variant, which must be one of 8, 9, a or b.
  EXPECT_EQ((*id)[14], '4');
  EXPECT_NE(std::string_view("89ab").find((*id)[19]), std::string_view::npos) << *id;

  auto stored = repo.get_item(*id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (ItemRecord{*id, "pkg-r3", "New Widget", "second", std::nullopt, 1, true}));
  // A second add with the same texts gets a fresh id, not the first one.
  EXPECT_NE(repo.add_catalog_item("pkg-r3", "New Widget", std::nullopt, std::nullopt), *id);
}

TEST(ItemCatalogue, SearchIgnoresCaseByTheUnicodeMapping) {
  InMemoryRepository repo;
  for (const char* name : {"Widget", "Gadget", "ÉCLAIR", "İstanbul kit", "ΣΟΦΟΣ"}) {
    ASSERT_TRUE(repo.add_catalog_item("pkg-r3", name, std::nullopt, std::nullopt));
  }
  const std::vector<std::string> widget = {"Widget"};
  EXPECT_EQ(names_found(repo, "Widget"), widget);
  EXPECT_EQ(names_found(repo, "widget"), widget);
  // Matching is by substring, so "IDG" finds "Widget".
  EXPECT_EQ(names_found(repo, "IDG"), widget);
  EXPECT_EQ(names_found(repo, "éclair"), std::vector<std::string>{"ÉCLAIR"});
  EXPECT_EQ(names_found(repo, "Éclair"), std::vector<std::string>{"ÉCLAIR"});
  // "İ" lower-cases to two code points, "i" and a combining dot above.
  EXPECT_EQ(names_found(repo, "i\u0307stanbul"), std::vector<std::string>{"İstanbul kit"});
  // Plain "istanbul" is one code point shorter than the full lower-case form of "İstanbul", so it
  // finds nothing.
  EXPECT_EQ(names_found(repo, "istanbul"), std::vector<std::string>{});
  EXPECT_EQ(names_found(repo, "σοφος"), std::vector<std::string>{"ΣΟΦΟΣ"});
  // An empty query matches every item.
  EXPECT_EQ(names_found(repo, "").size(), 5u);
  EXPECT_TRUE(names_found(repo, "nothing like it").empty());
}

TEST(ItemCatalogue, SearchReturnsTheItemsTexts) {
  InMemoryRepository repo;
  auto id = repo.add_catalog_item("pkg-r3", "Widget", "one", "two");
  ASSERT_TRUE(id);
  const std::vector<CatalogItem> expected = {{*id, "Widget", "one", "two"}};
  EXPECT_EQ(repo.search_items("w"), expected);
}

TEST(ItemCatalogue, RemovedItemStaysStoredButIsNotFound) {
  InMemoryRepository repo;
  ASSERT_TRUE(repo.upsert_item(item("item-r4", "Widget"), 0));
  ASSERT_TRUE(repo.upsert_item(item("item-r6", "Gadget"), 0));
  EXPECT_TRUE(repo.remove_catalog_item("item-r4"));
  const auto removed = repo.get_item("item-r4");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->is_active);
  EXPECT_EQ(names_found(repo, ""), std::vector<std::string>{"Gadget"});
  // Removing an already removed item still succeeds, because the item is still stored.
  EXPECT_TRUE(repo.remove_catalog_item("item-r4"));
}

TEST(ItemCatalogue, RemovingAnUnknownIdIsNotFound) {
  InMemoryRepository repo;
  auto removed = repo.remove_catalog_item("item-x");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), (ServiceError{ServiceError::Kind::NotFound, "item item-x not found"}));
  EXPECT_EQ(removed.error().to_debug(), R"(NotFound("item item-x not found"))");
}

TEST(ServiceError, DiagnosticTextEscapesTheMessage) {
  EXPECT_EQ((ServiceError{ServiceError::Kind::NotFound, "item i-9 not found"}).to_debug(),
            R"(NotFound("item i-9 not found"))");
  // Quotes, backslashes, newlines and tabs in the message come out as C-style escapes.
  EXPECT_EQ((ServiceError{ServiceError::Kind::Conflict, "a \"b\" \\ c\n\t"}).to_debug(),
            R"(Conflict("a \"b\" \\ c\n\t"))");
  EXPECT_EQ((ServiceError{ServiceError::Kind::Unavailable, ""}).to_debug(), R"(Unavailable(""))");
}

}  // namespace
}  // namespace service::db

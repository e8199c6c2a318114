/*
 * Tests the store's product and serial unit operations: listing and replacing products, deleting a
 * product together with its units, how a unit upsert merges into a stored unit, setting a serial's
 * state plainly and by compare-and-set, stamping queued edits, and refusing broken references.
 * Each test gets a fresh store from the StoreProducts fixture. The helpers `product` and `unit`
 * build rows with only their keys set. The fixture's `products()` and `get()` unwrap results, so a
 * failed read is recorded but the test still goes on to compare.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "common/clock.h"
#include "service/db/sqlite.h"
#include "test_support/store_access.h"

namespace service::db {
namespace {

using test_support::card;
using test_support::query;
using test_support::QueryRows;

// Only the id and name are set; every other field keeps its default, so a test comparing against
// this row also expects those defaults back from the store.
ProductRow product(std::string product_id, std::string name) {
  ProductRow row;
  row.product_id = std::move(product_id);
  row.name = std::move(name);
  return row;
}

SerialInstanceRow unit(std::string serial_id, std::string product_id, std::string state) {
  SerialInstanceRow row;
  row.serial_id = std::move(serial_id);
  row.product_id = std::move(product_id);
  row.state = std::move(state);
  return row;
}

class StoreProducts : public ::testing::Test {
 protected:
  // On failure the error is reported through EXPECT_TRUE and an empty list is returned, so later
  // comparisons fail visibly instead of crashing.
  std::vector<ProductRow> products() {
    auto listed = store_->list_products();
    EXPECT_TRUE(listed) << listed.error().to_debug();
    return listed.value_or(std::vector<ProductRow>());
  }

  // A failed read and a missing unit both come back as nullopt; only the recorded failure tells
  // them apart.
  std::optional<SerialInstanceRow> get(std::string_view serial_id) {
    auto found = store_->get_serial_instance(serial_id);
    EXPECT_TRUE(found) << found.error().to_debug();
    return found.value_or(std::nullopt);
  }

  // Each test has its own store; the shared_ptr is the store's owner for the length of the test.
  std::shared_ptr<SqliteStore> store_ = test_support::open_store();
};

TEST_F(StoreProducts, ProductsListByNameAndReplaceWhole) {
  ProductRow widget = product("p-w", "Widget");
  widget.image_url = "https://img/w.png";
  widget.shopify_product_url = "https://shop/w";
  widget.github_issue_number = 12;
  ASSERT_TRUE(store_->upsert_product(widget));
  ASSERT_TRUE(store_->upsert_product(product("prod-1", "Test Product")));
  // Products are listed by name: "Test Product" comes before "Widget" although it was written
  // after it.
  EXPECT_EQ(products(), (std::vector{product("prod-1", "Test Product"), widget}));
  // Neither row sets serializability, so both carry the stored default of 1.
  EXPECT_EQ(query(*store_, "SELECT is_serializable FROM products"), (QueryRows{{"1"}, {"1"}}));

  // Replacing keeps the units and clears the issue id the statement does not name.
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-1", "p-w", "Available")));
  // The issue id is set straight through SQL, so only the upsert's whole replacement can clear it
  // again.
  test_support::execute(*store_, "UPDATE products SET github_issue_id = 'I_1'");
  ProductRow renamed = product("p-w", "Gadget");
  ASSERT_TRUE(store_->upsert_product(renamed));
  // Renaming to "Gadget" moves p-w ahead of "Test Product", and its URLs and issue number are gone
  // because `renamed` leaves them unset.
  EXPECT_EQ(products(), (std::vector{renamed, product("prod-1", "Test Product")}));
  EXPECT_EQ(query(*store_, "SELECT github_issue_id FROM products WHERE product_id = 'p-w'"),
            (QueryRows{{std::nullopt}}));
  // The unit that references p-w is still there, unchanged, after its product was replaced.
  EXPECT_EQ(get("SN-1"), unit("SN-1", "p-w", "Available"));
}

// Units are removed before their product because the schema refuses to delete a product while
// units still reference it, as the foreign key test below shows.
TEST_F(StoreProducts, DeleteProductRemovesItsUnitsFirst) {
  ASSERT_TRUE(store_->upsert_product(product("p1", "One")));
  ASSERT_TRUE(store_->upsert_product(product("p2", "Two")));
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-1", "p1", "Available")));
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-2", "p1", "Delivered")));
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-3", "p2", "Available")));

  ASSERT_TRUE(store_->delete_product("p1"));
  EXPECT_EQ(products(), std::vector{product("p2", "Two")});
  // Both units of p1 are gone; SN-3 of p2 remains.
  EXPECT_EQ(query(*store_, "SELECT serial_id FROM serial_instances"), (QueryRows{{"SN-3"}}));

  // Deleting an id that matches no row still counts as success and leaves the store unchanged.
  ASSERT_TRUE(store_->delete_product("no-such-product"));
  EXPECT_EQ(products().size(), 1u);
}

// The trigger lets the units be deleted and then aborts the product's deletion, so both deletions
// must be undone together.
TEST_F(StoreProducts, FailedDeleteLeavesTheProductWithItsUnits) {
  ASSERT_TRUE(store_->upsert_product(product("p1", "One")));
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-1", "p1", "Available")));
  test_support::execute(*store_,
                        "CREATE TRIGGER keep_products BEFORE DELETE ON products "
                        "BEGIN SELECT RAISE(ABORT, 'product kept'); END;");

  auto result = store_->delete_product("p1");
  ASSERT_FALSE(result);
  // The error carries SQLite's primary and extended codes and the RAISE message unchanged.
  EXPECT_EQ(result.error(),
            (DbError{SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_TRIGGER, "product kept"}));
  EXPECT_EQ(products(), std::vector{product("p1", "One")});
  // The unit deleted earlier in the same operation is back, so the unit deletion did not commit on
  // its own.
  EXPECT_EQ(get("SN-1"), unit("SN-1", "p1", "Available"));
}

TEST_F(StoreProducts, UnitUpsertKeepsStateAndFirstAssignment) {
  ASSERT_TRUE(store_->upsert_product(product("p1", "One")));
  ASSERT_TRUE(store_->upsert_card(card("card-a")));
  ASSERT_TRUE(store_->upsert_card(card("card-b")));
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-1", "p1", "Available")));
  EXPECT_EQ(get("SN-1"), unit("SN-1", "p1", "Available"));

  // Another state and an issue number: the stored ones stay; a first card is recorded.
  SerialInstanceRow second = unit("SN-1", "p1", "Delivered");
  second.github_issue_number = 9;
  second.assigned_card_id = "card-a";
  // The stored state "Available" wins over "Delivered", the issue number 9 is dropped, and card-a
  // fills the empty card.
  ASSERT_TRUE(store_->upsert_serial_instance(second));
  SerialInstanceRow expected = unit("SN-1", "p1", "Available");
  expected.assigned_card_id = "card-a";
  EXPECT_EQ(get("SN-1"), expected);

  // Another card keeps the stored card; the empty assigned-at takes the new value.
  SerialInstanceRow third = unit("SN-1", "p1", "Available");
  third.assigned_card_id = "card-b";
  third.assigned_at = "2026-04-07T10:00:00Z";
  // card-b is ignored because card-a is already stored, while the assigned-at time was empty and
  // is filled.
  ASSERT_TRUE(store_->upsert_serial_instance(third));
  expected.assigned_at = "2026-04-07T10:00:00Z";
  EXPECT_EQ(get("SN-1"), expected);
}

TEST_F(StoreProducts, UpdateSerialStateSetsAndClearsEveryUnitOfTheSerial) {
  ASSERT_TRUE(store_->upsert_product(product("prod-1", "Test Product")));
  ASSERT_TRUE(store_->upsert_product(product("prod-2", "Other")));
  ASSERT_TRUE(store_->upsert_card(card("card-a")));
  SerialInstanceRow delivered = unit("SN-001", "prod-1", "Delivered");
  delivered.assigned_card_id = "card-a";
  delivered.assigned_at = "2026-01-01T00:00:00Z";
  ASSERT_TRUE(store_->upsert_serial_instance(delivered));
  // SN-001 now exists twice, once under each product, so a state update by serial id reaches two
  // rows.
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-001", "prod-2", "Available")));

  // Passing no card and no time clears both columns on every row of the serial.
  ASSERT_TRUE(
      store_->update_serial_state("SN-001", "Return Initiated", std::nullopt, std::nullopt));
  auto found = get("SN-001");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->state, "Return Initiated");
  EXPECT_EQ(found->assigned_card_id, std::nullopt);
  EXPECT_EQ(query(*store_,
                  "SELECT product_id, state, assigned_card_id, assigned_at FROM "
                  "serial_instances ORDER BY product_id"),
            (QueryRows{{"prod-1", "Return Initiated", std::nullopt, std::nullopt},
                       {"prod-2", "Return Initiated", std::nullopt, std::nullopt}}));

  // Both rows take the new state, card and time, so DISTINCT leaves exactly one row.
  ASSERT_TRUE(store_->update_serial_state("SN-001", "Assigned", "card-a", "2026-04-07T10:00:00Z"));
  EXPECT_EQ(query(*store_,
                  "SELECT DISTINCT state, assigned_card_id, assigned_at FROM "
                  "serial_instances"),
            (QueryRows{{"Assigned", "card-a", "2026-04-07T10:00:00Z"}}));
  EXPECT_EQ(get("SN-404"), std::nullopt);
  // An unknown serial id has no unit to read, and updating it still succeeds with nothing written.
  ASSERT_TRUE(store_->update_serial_state("SN-404", "Available", std::nullopt, std::nullopt));
}

// The compare-and-set writes every row of the serial id while one of them is exactly as
// expected (state, card and time; none only matching none), and nothing otherwise; another
// unit holding the expected values counts for nothing.
TEST_F(StoreProducts, UpdateSerialStateIfWritesOnlyWhileTheUnitIsAsExpected) {
  ASSERT_TRUE(store_->upsert_product(product("prod-1", "One")));
  ASSERT_TRUE(store_->upsert_product(product("prod-2", "Two")));
  ASSERT_TRUE(store_->upsert_card(card("card-a")));
  ASSERT_TRUE(store_->upsert_card(card("card-b")));
  // The fields are, in order: serial id, product id, state, card, assigned-at, and issue number.
  const SerialInstanceRow stored{"SN-1", "prod-1", "Delivered", "card-a", "T1", 7};
  ASSERT_TRUE(store_->upsert_serial_instance(stored));
  // A second row with the same serial id under prod-2, matching in state, card and time but with
  // no issue number.
  ASSERT_TRUE(store_->upsert_serial_instance(
      {"SN-1", "prod-2", "Delivered", "card-a", "T1", std::nullopt}));
  // SN-2 holds exactly the values the case "another unit holds the expected values" expects, so a
  // match on it would show up as a wrong write.
  const SerialInstanceRow other{"SN-2", "prod-1", "Returned", "card-b", "T2", std::nullopt};
  ASSERT_TRUE(store_->upsert_serial_instance(other));

  struct Case {
    const char* what;
    SerialInstanceRow expected;
    bool writes;
  };
  const Case cases[] = {
      {"as stored", stored, true},
      {"another product and issue number are not compared",
       {"SN-1", "prod-9", "Delivered", "card-a", "T1", std::nullopt},
       true},
      {"another state", {"SN-1", "prod-1", "Assigned", "card-a", "T1", 7}, false},
      {"another card", {"SN-1", "prod-1", "Delivered", "card-b", "T1", 7}, false},
      {"no card", {"SN-1", "prod-1", "Delivered", std::nullopt, "T1", 7}, false},
      {"another time", {"SN-1", "prod-1", "Delivered", "card-a", "T2", 7}, false},
      {"no time", {"SN-1", "prod-1", "Delivered", "card-a", std::nullopt, 7}, false},
      {"another serial id", {"SN-3", "prod-1", "Delivered", "card-a", "T1", 7}, false},
      {"another unit holds the expected values",
       {"SN-1", "prod-1", "Returned", "card-b", "T2", 7},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both SN-1 rows are reset before each case, so one case's write cannot decide the next one.
    ASSERT_TRUE(store_->update_serial_state("SN-1", "Delivered", "card-a", "T1"));
    EXPECT_EQ(store_->update_serial_state_if(c.expected, "Returned", "card-b", std::nullopt),
              c.writes);
    // A write reaches both rows of SN-1, and the time passed as none clears assigned_at on each.
    const QueryRows written =
        c.writes
            ? QueryRows{{"Returned", "card-b", std::nullopt}, {"Returned", "card-b", std::nullopt}}
            : QueryRows{{"Delivered", "card-a", "T1"}, {"Delivered", "card-a", "T1"}};
    EXPECT_EQ(query(*store_,
                    "SELECT state, assigned_card_id, assigned_at FROM serial_instances "
                    "WHERE serial_id = 'SN-1' ORDER BY product_id"),
              written);
    // SN-2 is never written, whatever the case.
    EXPECT_EQ(get("SN-2"), other);
  }

  // None matches none.
  ASSERT_TRUE(store_->update_serial_state("SN-1", "Available", std::nullopt, std::nullopt));
  EXPECT_EQ(store_->update_serial_state_if(
                {"SN-1", "prod-1", "Available", std::nullopt, std::nullopt, std::nullopt},
                "Assigned", "card-a", "T3"),
            true);
  // With state Available and no card or time stored, an expected row with none in both matches,
  // and the time T3 is written.
  EXPECT_EQ(get("SN-1")->assigned_at, "T3");
}

TEST_F(StoreProducts, QueuedEditIsStampedWithTheUtcTime) {
  using std::chrono::seconds;
  using std::chrono::system_clock;
  // The clock is fixed at this instant, which the store stamps as 2026-04-07T10:00:00Z, the first
  // row's expected created_at.
  common::ScopedClockOverride clock(system_clock::time_point(seconds(1775556000)));
  ASSERT_TRUE(store_->queue_pending_edit("card", "alice", "UpdateCardBody", R"({"a":1})"));
  clock.set(system_clock::time_point(seconds(-5)));  // before the epoch: counts as the epoch
  ASSERT_TRUE(store_->queue_pending_edit("card", "alice", "UpdateCardBody", R"({"a":1})"));

  // Ids count up from 1, retry_count starts at 0, and last_attempted_at is NULL until an attempt
  // is made.
  EXPECT_EQ(query(*store_,
                  "SELECT id, entity_type, entity_id, edit_type, payload, retry_count, "
                  "last_attempted_at, created_at FROM pending_edits ORDER BY id"),
            (QueryRows{{"1", "card", "alice", "UpdateCardBody", R"({"a":1})", "0", std::nullopt,
                        "2026-04-07T10:00:00Z"},
                       {"2", "card", "alice", "UpdateCardBody", R"({"a":1})", "0", std::nullopt,
                        "1970-01-01T00:00:00Z"}}));
}

// Every reference of the schema is enforced, and the refusal is SQLite's own error.
TEST_F(StoreProducts, BrokenReferencesAreRefusedWithTheForeignKeyError) {
  ASSERT_TRUE(store_->upsert_product(product("p1", "One")));
  ASSERT_TRUE(store_->upsert_card(card("card-a")));
  SerialInstanceRow unknown_card = unit("SN-2", "p1", "Available");
  unknown_card.assigned_card_id = "no-card";
  CardRow unknown_recipient = card("card-b");
  unknown_recipient.recipient_id = "no-recipient";
  ASSERT_TRUE(store_->upsert_serial_instance(unit("SN-1", "p1", "Available")));

  struct Case {
    const char* name;
    std::function<DbResult<void>()> write;
  };
  const Case cases[] = {
      {"unit of an unknown product",
       [&] { return store_->upsert_serial_instance(unit("SN-9", "no-product", "Available")); }},
      {"unit assigned to an unknown card",
       [&] { return store_->upsert_serial_instance(unknown_card); }},
      {"unit state moved to an unknown card",
       [&] { return store_->update_serial_state("SN-1", "Assigned", "no-card", "t"); }},
      {"card of an unknown recipient", [&] { return store_->upsert_card(unknown_recipient); }},
      {"note of an unknown card",
       [&] {
         return store_->add_note("no-card", {"d", "c"});
       }},
  };
  // The three row counts are joined into one string, a snapshot that should be unchanged once
  // every refused write has run.
  const std::string before = query(*store_,
                                   "SELECT (SELECT count(*) FROM serial_instances) || "
                                   "(SELECT count(*) FROM cards) || "
                                   "(SELECT count(*) FROM notes)")[0][0]
                                 .value();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto result = test.write();
    // Each write must fail with SQLite's own foreign key error: its primary code, its extended
    // code and its message.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, SQLITE_CONSTRAINT);
    EXPECT_EQ(result.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_EQ(result.error().to_message(), "FOREIGN KEY constraint failed");
  }
  EXPECT_EQ(get("SN-1"), unit("SN-1", "p1", "Available"));
  EXPECT_EQ(query(*store_,
                  "SELECT (SELECT count(*) FROM serial_instances) || "
                  "(SELECT count(*) FROM cards) || (SELECT count(*) FROM notes)")[0][0],
            before);

  // A product with units cannot be deleted underneath them.
  auto direct = SqliteStoreTestPeer::connection(*store_).execute_batch(
      "DELETE FROM products WHERE product_id = 'p1'");
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
  // card_product_names references cards, so a name for a card that does not exist is refused as
  // well.
  auto orphan_name = SqliteStoreTestPeer::connection(*store_).execute_batch(
      "INSERT INTO card_product_names (card_id, position, name) VALUES ('no-card', 0, 'x')");
  ASSERT_FALSE(orphan_name);
  EXPECT_EQ(orphan_name.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
}

}  // namespace
}  // namespace service::db

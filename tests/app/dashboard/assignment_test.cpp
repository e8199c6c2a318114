/*
 * Tests assigning serial units to cards, and removing them, against a SQLite store opened by
 * test_support. try_assign_unit reads the unit row and either assigns it to the asked card,
 * writing the new state, card and time, or reports the card and state holding it, or answers
 * NotFound; database errors are logged with a function prefix. remove_unit_from_card releases the
 * unit to Available and drops its references from the holding card's product_refs_json, returning
 * an error string on failure. Other tests check that removal writes one column only and that two
 * threads assigning one unit at once give consistent outcomes.
 */
#include "app/dashboard/assignment.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "app/service_client.h"
#include "common/log.h"
#include "test_support/store_access.h"

namespace app::dashboard {

// Lets gtest print results through to_debug in failure messages.
static void PrintTo(const AssignResult& result, std::ostream* out) { *out << to_debug(result); }

namespace {

using service::db::SerialInstanceRow;
using Assigned = AssignResult::Assigned;
using NeedsReassignment = AssignResult::NeedsReassignment;
using NotFound = AssignResult::NotFound;

// Written verbatim as the unit's assigned time when an assignment succeeds.
constexpr std::string_view kTime = "2026-04-07T10:00:00Z";

// A store with product "P1" and the cards "CARD-1" and "CARD-2", both without references.
class UnitAssignment : public testing::Test {
 protected:
  // Cards must exist as rows, because the store's foreign key refuses a unit pointing at an
  // unknown card.
  UnitAssignment() : store_(test_support::open_store()) {
    EXPECT_TRUE(store_->upsert_product({"P1", "Widget", std::nullopt, std::nullopt, 0}));
    EXPECT_TRUE(store_->upsert_card(test_support::card("CARD-1")));
    EXPECT_TRUE(store_->upsert_card(test_support::card("CARD-2")));
  }

  // A unit placed on a card gets a fixed earlier time, and one without a card gets none.
  // ASSERT_TRUE in a void helper returns only from the helper, not from the test.
  void add_unit(std::string serial_id, std::string state,
                std::optional<std::string> card_id = std::nullopt) {
    std::optional<std::string> at;
    if (card_id) at = "2026-01-01T00:00:00Z";
    ASSERT_TRUE(store_->upsert_serial_instance(
        {std::move(serial_id), "P1", std::move(state), std::move(card_id), at, std::nullopt}));
  }

  // get_serial_instance gives an expected of an optional row, so both layers must hold. Otherwise
  // the helper records a failure and returns a default row.
  SerialInstanceRow unit(std::string_view serial_id) {
    auto row = store_->get_serial_instance(serial_id);
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : SerialInstanceRow{};
  }

  // Finds the card through list_cards and returns its stored JSON text exactly as saved.
  std::string refs_of(std::string_view card_id) {
    const auto cards = store_->list_cards();
    if (!cards) ADD_FAILURE() << cards.error().to_debug();
    for (const auto& card : cards.value_or(std::vector<service::db::CardRow>())) {
      if (card.card_id == card_id) return card.product_refs_json;
    }
    ADD_FAILURE() << "no card " << card_id;
    return {};
  }

  // Rewrites the whole card row from test_support::card with the new references.
  void set_refs(const std::string& card_id, std::string json) {
    auto row = test_support::card(card_id);
    row.product_refs_json = std::move(json);
    ASSERT_TRUE(store_->upsert_card(row));
  }

  std::shared_ptr<service::db::SqliteStore> store_;
};

// The debug text names the variant and quotes string fields. Results with the same variant but
// different fields compare unequal.
TEST(AssignResult, DebugTextNamesTheVariantAndEachField) {
  EXPECT_EQ(to_debug(AssignResult{Assigned{"Assigned"}}), R"(Assigned { new_state: "Assigned" })");
  EXPECT_EQ(to_debug(AssignResult{NeedsReassignment{"CARD-1", "Delivered"}}),
            R"(NeedsReassignment { current_card_id: "CARD-1", current_state: "Delivered" })");
  EXPECT_EQ(to_debug(AssignResult{NotFound{}}), "NotFound");
  EXPECT_NE(AssignResult{Assigned{"A"}}, AssignResult{Assigned{"B"}});
}

// An Available unit becomes Assigned on CARD-2 with time kTime; Returned and Processing keep their
// state but take the card and time. Any other state gives NeedsReassignment with the holding card,
// or an empty id when there is none. States match case-sensitively, so "available" is refused. A
// unit already on CARD-2 gets Assigned with its row untouched, while an Available unit on CARD-1
// is moved.
TEST_F(UnitAssignment, OutcomeByStateAndCard) {
  struct Case {
    const char* serial_id;
    const char* state;
    std::optional<std::string> on_card;
    AssignResult expected;
    SerialInstanceRow after;  // the unit row after asking for "CARD-2"
  };
  const auto row = [](const char* serial_id, const char* state, std::optional<std::string> card,
                      std::optional<std::string> at) {
    return SerialInstanceRow{serial_id, "P1", state, std::move(card), std::move(at), std::nullopt};
  };
  const std::string earlier = "2026-01-01T00:00:00Z";
  const std::string now(kTime);
  const Case cases[] = {
      {"SN-001",
       "Available",
       std::nullopt,
       {Assigned{"Assigned"}},
       row("SN-001", "Assigned", "CARD-2", now)},
      {"SN-002",
       "Returned",
       std::nullopt,
       {Assigned{"Returned"}},
       row("SN-002", "Returned", "CARD-2", now)},
      {"SN-003",
       "Processing",
       std::nullopt,
       {Assigned{"Processing"}},
       row("SN-003", "Processing", "CARD-2", now)},
      {"SN-004",
       "Assigned",
       "CARD-1",
       {NeedsReassignment{"CARD-1", "Assigned"}},
       row("SN-004", "Assigned", "CARD-1", earlier)},
      {"SN-005",
       "In Transit",
       "CARD-1",
       {NeedsReassignment{"CARD-1", "In Transit"}},
       row("SN-005", "In Transit", "CARD-1", earlier)},
      {"SN-006",
       "Delivered",
       "CARD-1",
       {NeedsReassignment{"CARD-1", "Delivered"}},
       row("SN-006", "Delivered", "CARD-1", earlier)},
      {"SN-007",
       "Return Initiated",
       "CARD-1",
       {NeedsReassignment{"CARD-1", "Return Initiated"}},
       row("SN-007", "Return Initiated", "CARD-1", earlier)},
      {"SN-008",
       "Return In Transit",
       "CARD-1",
       {NeedsReassignment{"CARD-1", "Return In Transit"}},
       row("SN-008", "Return In Transit", "CARD-1", earlier)},
      {"SN-010",
       "Delivered",
       std::nullopt,
       {NeedsReassignment{"", "Delivered"}},
       row("SN-010", "Delivered", std::nullopt, std::nullopt)},
      {"SN-011",
       "available",
       std::nullopt,
       {NeedsReassignment{"", "available"}},
       row("SN-011", "available", std::nullopt, std::nullopt)},
      {"SN-012",
       "Delivered",
       "CARD-2",
       {Assigned{"Delivered"}},
       row("SN-012", "Delivered", "CARD-2", earlier)},
      {"SN-013",
       "Available",
       "CARD-1",
       {Assigned{"Assigned"}},
       row("SN-013", "Assigned", "CARD-2", now)},
  };
  // All units are added before the log capture starts, so only assignment calls could add lines.
  for (const Case& c : cases) add_unit(c.serial_id, c.state, c.on_card);
  common::ScopedLogCapture log;
  for (const Case& c : cases) {
    EXPECT_EQ(try_assign_unit(*store_, c.serial_id, "CARD-2", kTime), c.expected) << c.serial_id;
    EXPECT_EQ(unit(c.serial_id), c.after) << c.serial_id;
  }
  EXPECT_EQ(try_assign_unit(*store_, "SN-404", "CARD-2", kTime), AssignResult{NotFound{}});
  EXPECT_TRUE(log.lines().empty());
}

// The card id has no row, so the unit update fails the foreign key. The failure is logged and
// answered NotFound, and the unit stays as it was.
TEST_F(UnitAssignment, ACardWithoutAStoredRowIsRefusedByTheStore) {
  add_unit("SN-001", "Available");
  common::ScopedLogCapture log;
  EXPECT_EQ(try_assign_unit(*store_, "SN-001", "unassigned:order:42", kTime),
            AssignResult{NotFound{}});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[try_assign_unit] DB error updating unit "
                                                  "SN-001: FOREIGN KEY constraint failed"});
  EXPECT_EQ(unit("SN-001").state, "Available");
  EXPECT_EQ(unit("SN-001").assigned_card_id, std::nullopt);
}

TEST_F(UnitAssignment, AFailedReadIsLoggedAndAnsweredNotFound) {
  // Renaming the table makes every read fail. try_assign_unit logs and answers NotFound, while
  // remove_unit_from_card returns the same message without the log prefix.
  test_support::execute(*store_, "ALTER TABLE serial_instances RENAME TO gone");
  common::ScopedLogCapture log;
  EXPECT_EQ(try_assign_unit(*store_, "SN-001", "CARD-1", kTime), AssignResult{NotFound{}});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[try_assign_unit] DB error reading unit "
                                                  "SN-001: no such table: serial_instances"});
  EXPECT_EQ(remove_unit_from_card(*store_, "SN-001"),
            std::unexpected("DB error reading unit SN-001: no such table: serial_instances"));
}

// Every reference to SN-009 on CARD-1 is removed, duplicates included, and the other references
// keep their order, even those without a serial. CARD-2 also lists SN-009 but is left alone,
// because only the card named in the unit row is rewritten.
TEST_F(UnitAssignment, RemovalRewritesOnlyTheHoldingCardAndReleasesTheUnit) {
  add_unit("SN-009", "Assigned", "CARD-1");
  const std::vector<ProductRef> card_1 = {
      {"P1", "SN-009"}, {"P0", std::nullopt}, {"P1", "SN-100"}, {"P1", "SN-009"}};
  const std::vector<ProductRef> card_2 = {{"P1", "SN-009"}};
  set_refs("CARD-1", product_refs_to_json(card_1));
  set_refs("CARD-2", product_refs_to_json(card_2));

  EXPECT_TRUE(remove_unit_from_card(*store_, "SN-009"));
  EXPECT_EQ(refs_of("CARD-1"), product_refs_to_json({{"P0", std::nullopt}, {"P1", "SN-100"}}));
  EXPECT_EQ(refs_of("CARD-2"), product_refs_to_json(card_2));
  EXPECT_EQ(unit("SN-009"), (SerialInstanceRow{"SN-009", "P1", "Available", std::nullopt,
                                               std::nullopt, std::nullopt}));
}

// Unreadable references are replaced by "[]". A unit on no card is simply released, and an unknown
// serial still counts as success.
TEST_F(UnitAssignment, RemovalReplacesUnreadableReferencesAndNeedsNoCard) {
  add_unit("SN-009", "Assigned", "CARD-1");
  set_refs("CARD-1", "not json");
  EXPECT_TRUE(remove_unit_from_card(*store_, "SN-009"));
  EXPECT_EQ(refs_of("CARD-1"), "[]");

  add_unit("SN-010", "Delivered");
  EXPECT_TRUE(remove_unit_from_card(*store_, "SN-010"));
  EXPECT_EQ(unit("SN-010").state, "Available");
  EXPECT_TRUE(remove_unit_from_card(*store_, "SN-404"));
}

// The trigger aborts any update of a unit, so the release fails. The error is returned, and the
// card keeps both its references and its hold on the unit.
TEST_F(UnitAssignment, AFailedReleaseIsReportedAndLeavesTheCardsReferences) {
  add_unit("SN-009", "Assigned", "CARD-1");
  const std::string refs = product_refs_to_json({{"P1", "SN-009"}, {"P0", std::nullopt}});
  set_refs("CARD-1", refs);
  test_support::execute(*store_,
                        "CREATE TRIGGER locked BEFORE UPDATE ON serial_instances "
                        "BEGIN SELECT RAISE(ABORT, 'unit locked'); END");
  EXPECT_EQ(remove_unit_from_card(*store_, "SN-009"),
            std::unexpected("DB error removing unit SN-009: unit locked"));
  EXPECT_EQ(refs_of("CARD-1"), refs);
  EXPECT_EQ(unit("SN-009").assigned_card_id, "CARD-1");
}

// Whatever else a sync cycle wrote to the card stays: removal sets the references column
// and nothing else, so it cannot put back older values of the others.
TEST_F(UnitAssignment, RemovalWritesOnlyTheReferencesOfTheCard) {
  service::db::CardRow card = test_support::card("CARD-1");
  card.recipient_name = "alice";
  card.shopify_order_id = "1001";
  card.shipment_status = "Delivered";
  card.last_updated_at = 1775556000;
  card.product_names = {"Widget", "Gadget"};
  card.notes = {{"2026-01-01", "a note"}};
  card.product_refs_json = product_refs_to_json({{"P1", "SN-009"}, {"P1", "SN-010"}});
  ASSERT_TRUE(store_->upsert_card(card));
  ASSERT_TRUE(store_->set_card_issue_number("CARD-1", 42));
  add_unit("SN-009", "Assigned", "CARD-1");
  // The triggers log any update to another card column and any delete from the names or notes
  // tables. The table touched must stay empty.
  test_support::execute(
      *store_,
      "CREATE TABLE touched (what TEXT);"
      "CREATE TRIGGER card_columns AFTER UPDATE OF card_id, recipient_id, recipient_name, "
      "shopify_order_id, shopify_customer_id, email, shipment_status, shipment_status_date, "
      "partial_data, is_unassigned, unassigned_customer_name, last_updated_at, "
      "github_issue_number ON cards BEGIN INSERT INTO touched VALUES (NEW.card_id); END;"
      "CREATE TRIGGER names AFTER DELETE ON card_product_names "
      "BEGIN INSERT INTO touched VALUES (OLD.name); END;"
      "CREATE TRIGGER notes AFTER DELETE ON notes "
      "BEGIN INSERT INTO touched VALUES (OLD.content); END;");

  ASSERT_TRUE(remove_unit_from_card(*store_, "SN-009"));
  EXPECT_EQ(test_support::query(*store_, "SELECT what FROM touched"), test_support::QueryRows{});
  card.product_refs_json = product_refs_to_json({{"P1", "SN-010"}});
  // The issue number was stored through a separate call, so the expected row is given it before
  // comparing.
  card.github_issue_number = 42;
  const auto stored = store_->get_card("CARD-1");
  ASSERT_TRUE(stored) << stored.error().to_debug();
  EXPECT_EQ(*stored, card);
}

// Two operators put one unit on two cards at once, every round. An available unit has one
// winner, and the other is told where it went; a returned unit is moved by both, as when
// they run one after the other, and ends on one of the two cards.
TEST_F(UnitAssignment, ConcurrentAssignmentsOfOneUnit) {
  add_unit("SN-001", "Available");
  // Each round resets the unit to the tested state with no card and no time.
  for (const std::string state : {"Available", "Returned"}) {
    for (int round = 0; round < 300; ++round) {
      ASSERT_TRUE(store_->update_serial_state("SN-001", state, std::nullopt, std::nullopt));
      // The latch releases both threads together so the two calls overlap as closely as possible.
      std::latch start(2);
      AssignResult to_1;
      AssignResult to_2;
      auto assign = [&](std::string card_id, AssignResult& result) {
        start.arrive_and_wait();
        result = try_assign_unit(*store_, "SN-001", card_id, kTime);
      };
      std::thread first(assign, "CARD-1", std::ref(to_1));
      std::thread second(assign, "CARD-2", std::ref(to_2));
      first.join();
      second.join();

      const SerialInstanceRow after = unit("SN-001");
      const std::string holder = after.assigned_card_id.value_or("");
      ASSERT_TRUE(holder == "CARD-1" || holder == "CARD-2") << state << " round " << round;
      // A Returned unit keeps its state, and both calls report success. The unit ends on whichever
      // card was written last.
      if (state == "Returned") {
        const AssignResult moved{Assigned{"Returned"}};
        ASSERT_EQ(to_1, moved) << "round " << round;
        ASSERT_EQ(to_2, moved) << "round " << round;
        ASSERT_EQ(after.state, "Returned") << "round " << round;
        continue;
      }
      const AssignResult won{Assigned{"Assigned"}};
      // The losing call is expected to report the winner's card and the Assigned state it just
      // wrote.
      const AssignResult lost{NeedsReassignment{holder, "Assigned"}};
      ASSERT_EQ(to_1, holder == "CARD-1" ? won : lost) << "round " << round;
      ASSERT_EQ(to_2, holder == "CARD-2" ? won : lost) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace app::dashboard

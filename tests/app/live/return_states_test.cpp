/*
 * Tests the return-path state machine in two ways. First, next_return_state is checked as a pure
 * table from (state, active flag, tracking) to the next state. Then sync_return_states is run
 * against a recording transport and an SQLite store. The fixture seeds products and a card and
 * adds serial-instance rows. Each test scripts transport answers in the order requests will be
 * made: one returns query per order, then tracking queries per return. Assertions read back unit
 * states, the pending_edits queue, the id variable of each sent GraphQL request and the captured
 * log lines. A separate race test moves a unit from inside the transport's next-request hook, to
 * check that a step is never written over a concurrent change.
 */
#include "app/live/return_states.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "app/dashboard/assignment.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/live/sync_fixtures.h"
#include "common/json.h"
#include "common/log.h"
#include "test_support/recording_transport.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using integrations::shopify::ShopifyGraphqlClient;
using integrations::shopify::TrackingStatus;
using service::db::SerialInstanceRow;
using test_support::returns_answer;
using test_support::tracking_answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tracking outcomes shared by the cases; kUnknown is an Other kind carrying a raw status, which
// counts as neither in transit nor delivered.
const TrackingStatus kInTransit{TrackingStatus::Kind::InTransit, {}};
const TrackingStatus kDelivered{TrackingStatus::Kind::Delivered, {}};
const TrackingStatus kUnknown{TrackingStatus::Kind::Other, "UNKNOWN"};

// Each state moves at most one step. Delivered needs only the active flag. Return Initiated needs
// tracking of kind InTransit or Delivered, whatever the flag. Return In Transit needs kind
// Delivered, whatever the flag, and an Other kind whose raw text reads DELIVERED does not count.
// Every other state, including a lower-case variant and the empty string, yields nullopt.
TEST(NextReturnState, OneStepAlongTheReturnPath) {
  struct Case {
    const char* state;
    bool active;
    std::optional<TrackingStatus> tracking;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Delivered", true, std::nullopt, "Return Initiated"},
      {"Delivered", true, kDelivered, "Return Initiated"},  // never skips a step
      {"Delivered", false, std::nullopt, std::nullopt},
      {"Delivered", false, kDelivered, std::nullopt},  // tracking plays no part here
      {"Return Initiated", true, kInTransit, "Return In Transit"},
      {"Return Initiated", true, kDelivered, "Return In Transit"},
      {"Return Initiated", false, kInTransit, "Return In Transit"},  // nor the flag here
      {"Return Initiated", true, std::nullopt, std::nullopt},
      {"Return Initiated", true, kUnknown, std::nullopt},
      {"Return In Transit", true, kDelivered, "Returned"},
      {"Return In Transit", false, kDelivered, "Returned"},
      {"Return In Transit", true, kInTransit, std::nullopt},
      {"Return In Transit", true, std::nullopt, std::nullopt},
      {"Return In Transit", true, TrackingStatus{TrackingStatus::Kind::Other, "DELIVERED"},
       std::nullopt},
      {"Returned", true, kDelivered, std::nullopt},
      {"Available", true, std::nullopt, std::nullopt},
      {"Assigned", true, kDelivered, std::nullopt},
      {"delivered", true, std::nullopt, std::nullopt},  // states compare exactly
      {"", true, kDelivered, std::nullopt},
  };
  // The trace prints the tracking kind as its integer, or -1 when there is no tracking, so a
  // failing row can be found in the table.
  for (const Case& c : cases) {
    EXPECT_EQ(next_return_state(c.state, c.active, c.tracking), c.expected)
        << c.state << " active=" << c.active
        << " tracking=" << (c.tracking ? static_cast<int>(c.tracking->kind) : -1);
  }
}

// Each test gets a fresh store seeded with two products and one card, a transport that replays
// scripted answers in request order and records each request, and a log capture that lives as long
// as the fixture.
class SyncReturnStates : public ::testing::Test {
 protected:
  SyncReturnStates() {
    for (const char* product : {"prod-1", "prod-2"}) {
      service::db::ProductRow row;
      row.product_id = product;
      row.name = product;
      EXPECT_TRUE(store_->upsert_product(row));
    }
    EXPECT_TRUE(store_->upsert_card(test_support::card("alice")));
  }

  // Defaults are product prod-1 and issue number 42; the issue can be set to nullopt to test the
  // write-back skip. Two calls with the same serial and different products leave two rows, which
  // the assignment test relies on.
  void add_unit(std::string serial_id, std::string state,
                std::optional<std::string> card = std::nullopt,
                std::optional<std::string> assigned_at = std::nullopt,
                std::string product_id = "prod-1", std::optional<std::int64_t> issue = 42) {
    SerialInstanceRow row{std::move(serial_id), std::move(product_id),  std::move(state),
                          std::move(card),      std::move(assigned_at), issue};
    auto written = store_->upsert_serial_instance(row);
    EXPECT_TRUE(written) << written.error().to_debug();
  }

  // Yields nullopt both when the row is absent and when the lookup fails; a failure is also
  // reported through the EXPECT.
  std::optional<SerialInstanceRow> unit(std::string_view serial_id) {
    auto found = store_->get_serial_instance(serial_id);
    EXPECT_TRUE(found) << found.error().to_debug();
    return found.value_or(std::nullopt);
  }

  // A missing unit yields a sentinel that no real state equals, so a comparison against a state
  // fails visibly instead of matching an empty string.
  std::string state_of(std::string_view serial_id) {
    auto found = unit(serial_id);
    return found ? found->state : "<no unit>";
  }

  // Entity id, edit type and payload of every queued edit, in queueing order.
  test_support::QueryRows queued_edits() {
    return test_support::query(*store_,
                               "SELECT entity_id, edit_type, payload FROM pending_edits "
                               "WHERE entity_type = 'serial_instance' ORDER BY id");
  }

  // The "id" variable of every GraphQL request sent so far, in order.
  std::vector<std::string> queried_ids() const {
    std::vector<std::string> ids;
    for (const auto& request : transport_->requests()) {
      auto body = common::parse_json_strict(request.body);
      ids.push_back(
          body ? common::json_string_or(common::find_json_pointer(*body, "/variables/id"), "<none>")
               : "<unreadable>");
    }
    return ids;
  }

  // Every run goes through the fixture's client and store, so requests and writes land where the
  // assertions look.
  void run(const std::vector<RecipientCardSnapshot>& cards) {
    sync_return_states(graphql_, *store_, cards);
  }

  // The transport is shared with the client, so the test can script its answers before run() and
  // read the recorded requests afterwards.
  std::shared_ptr<test_support::RecordingTransport> transport_ =
      std::make_shared<test_support::RecordingTransport>();
  // The store name given here appears in the request URL quoted by the logged HTTP error in the
  // failed-tracking test.
  ShopifyGraphqlClient graphql_{"my-store", "shpat_secret", transport_};
  std::shared_ptr<service::db::SqliteStore> store_ = test_support::open_store();
  common::ScopedLogCapture log_;
};

// Builds a snapshot for the one seeded recipient with the given order id and one prod-1 reference
// per serial; a nullopt serial gives a reference without a serial.
RecipientCardSnapshot order_card(std::optional<std::string> order_id,
                                 std::vector<std::optional<std::string>> serials) {
  RecipientCardSnapshot card;
  card.recipient_id = "alice";
  card.shopify_order_id = std::move(order_id);
  for (auto& serial : serials) card.product_refs.push_back(ProductRef{"prod-1", std::move(serial)});
  return card;
}

// No query is sent in any of these cases: the order id is absent or empty, a reference has no
// serial, every referenced unit is off the return path (Available, Assigned, Returned), the serial
// is not in the store, or there are no references. The Delivered unit, reachable only through
// cards without an order id, stays as it was.
TEST_F(SyncReturnStates, CardsWithoutUnitsOnTheReturnPathCostNoQuery) {
  add_unit("SN-AV", "Available");
  add_unit("SN-AS", "Assigned", "alice");
  add_unit("SN-RET", "Returned");
  add_unit("SN-DEL", "Delivered");
  run({
      order_card(std::nullopt, {"SN-DEL"}),
      order_card("", {"SN-DEL"}),
      order_card("1001", {std::nullopt}),
      order_card("1002", {"SN-AV", "SN-AS", "SN-RET"}),
      order_card("1003", {"SN-MISSING"}),
      order_card("1004", {}),
  });
  EXPECT_THAT(transport_->requests(), IsEmpty());
  EXPECT_EQ(state_of("SN-DEL"), "Delivered");
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Two rows share SN-001. A REQUESTED return counts as active while CLOSED does not, and the bare
// order id is sent as a full Order gid. Only one edit is queued even though both rows moved.
TEST_F(SyncReturnStates, ActiveReturnInitiatesAndKeepsTheAssignment) {
  add_unit("SN-001", "Delivered", "alice", "2026-01-02T03:04:05Z");
  add_unit("SN-001", "Delivered", "alice", "2026-01-02T03:04:05Z", "prod-2");
  transport_->answer(returns_answer(
      {{"gid://shopify/Return/1", "CLOSED"}, {"gid://shopify/Return/2", "REQUESTED"}}));
  run({order_card("1001", {"SN-001"})});

  EXPECT_THAT(queried_ids(), ElementsAre("gid://shopify/Order/1001"));
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync_return_states] SN-001 Delivered -> Return Initiated"));
  // Every row of the serial id moved; the card and the assignment time were carried over.
  EXPECT_EQ(
      test_support::query(*store_,
                          "SELECT product_id, state, assigned_card_id, assigned_at "
                          "FROM serial_instances ORDER BY product_id"),
      (test_support::QueryRows{{"prod-1", "Return Initiated", "alice", "2026-01-02T03:04:05Z"},
                               {"prod-2", "Return Initiated", "alice", "2026-01-02T03:04:05Z"}}));
  EXPECT_EQ(queued_edits().size(), 1u);
}

// The queued payload holds the JSON-encoded unit (assigned_card_id as null when there is no card,
// product_id, serial_id and the new state) plus the row's issue number. 42 is the add_unit default
// and 43 is passed explicitly.
TEST_F(SyncReturnStates, StepsAreQueuedForWriteBackWithTheCardPassedOn) {
  add_unit("SN-001", "Delivered");
  add_unit("SN-002", "Delivered", "alice", std::nullopt, "prod-2", 43);
  add_unit("SN-003", "Delivered", std::nullopt, std::nullopt, "prod-1", std::nullopt);
  transport_->answer(returns_answer({{"gid://shopify/Return/1", "OPEN"}}));
  run({order_card("1001", {"SN-001", "SN-002", "SN-003"})});

  EXPECT_EQ(
      queued_edits(),
      (test_support::QueryRows{
          {"SN-001", "UpdateUnitState",
           R"({"body":"{\"assigned_card_id\":null,\"product_id\":\"prod-1\",\"serial_id\":\"SN-001\",)"
           R"(\"state\":\"Return Initiated\"}","issue_number":42})"},
          {"SN-002", "UpdateUnitState",
           R"({"body":"{\"assigned_card_id\":\"alice\",\"product_id\":\"prod-2\",)"
           R"(\"serial_id\":\"SN-002\",\"state\":\"Return Initiated\"}","issue_number":43})"}}));
  // A unit without an issue number still takes its step; only the write-back is skipped.
  EXPECT_EQ(state_of("SN-003"), "Return Initiated");
  // The three step lines come first and the skip notice for SN-003 comes after them, so the
  // write-back follows the stepping.
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync_return_states] SN-001 Delivered -> Return Initiated",
                          "[sync_return_states] SN-002 Delivered -> Return Initiated",
                          "[sync_return_states] SN-003 Delivered -> Return Initiated",
                          "[queue_unit_state_edit] Unit SN-003 has no github_issue_number \u2014 "
                          "skipping GH write-back"));
}

// CLOSED and DECLINED returns are not active, and an empty return list has none. The unit never
// steps, so the second card with the same unit still asks again, which makes two requests.
TEST_F(SyncReturnStates, DeliveredUnitWithoutAnActiveReturnStays) {
  add_unit("SN-001", "Delivered");
  transport_->answer(returns_answer(
      {{"gid://shopify/Return/1", "CLOSED"}, {"gid://shopify/Return/2", "DECLINED"}}));
  transport_->answer(returns_answer({}));
  run({order_card("1001", {"SN-001"}), order_card("1002", {"SN-001"})});
  EXPECT_EQ(transport_->requests().size(), 2u);
  EXPECT_EQ(state_of("SN-001"), "Delivered");
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Only the first active return (Return/2, after the CLOSED Return/1) is asked for tracking. The
// tracking holds both IN_TRANSIT and DELIVERED, yet the unit takes one step. An order id already
// in gid form is sent unchanged.
TEST_F(SyncReturnStates, InitiatedUnitFollowsTheFirstActiveReturnOnly) {
  add_unit("SN-001", "Return Initiated");
  transport_->answer(returns_answer({{"gid://shopify/Return/1", "CLOSED"},
                                     {"gid://shopify/Return/2", "OPEN"},
                                     {"gid://shopify/Return/3", "OPEN"}}));
  transport_->answer(tracking_answer({"IN_TRANSIT", "DELIVERED"}));
  run({order_card("gid://shopify/Order/1001", {"SN-001"})});

  EXPECT_THAT(queried_ids(), ElementsAre("gid://shopify/Order/1001", "gid://shopify/Return/2"));
  EXPECT_EQ(state_of("SN-001"), "Return In Transit");  // one step, not two
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync_return_states] SN-001 Return Initiated -> Return In Transit"));
}

// Tracking that is only LABEL_PRINTED or UNKNOWN gives no step and writes no log line.
TEST_F(SyncReturnStates, InitiatedUnitWithUnknownTrackingStays) {
  add_unit("SN-001", "Return Initiated");
  transport_->answer(returns_answer({{"gid://shopify/Return/1", "OPEN"}}));
  transport_->answer(tracking_answer({"LABEL_PRINTED", "UNKNOWN"}));
  run({order_card("1001", {"SN-001"})});
  EXPECT_EQ(state_of("SN-001"), "Return Initiated");
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// The answers are consumed in order: returns, then HTTP 500, then IN_TRANSIT. The failed tracking
// query is logged with the client's error text, and SN-001 stays. SN-002 queries the same first
// active return again instead of reusing the earlier result.
TEST_F(SyncReturnStates, FailedTrackingQueryLeavesAnInitiatedUnitAndIsLogged) {
  add_unit("SN-001", "Return Initiated");
  add_unit("SN-002", "Return Initiated");
  transport_->answer(
      returns_answer({{"gid://shopify/Return/1", "OPEN"}, {"gid://shopify/Return/2", "OPEN"}}));
  transport_->answer_status(500);
  transport_->answer(tracking_answer({"IN_TRANSIT"}));  // asked again for the next unit
  run({order_card("1001", {"SN-001", "SN-002"})});

  EXPECT_THAT(queried_ids(), ElementsAre("gid://shopify/Order/1001", "gid://shopify/Return/1",
                                         "gid://shopify/Return/1"));
  EXPECT_EQ(state_of("SN-001"), "Return Initiated");
  EXPECT_EQ(state_of("SN-002"), "Return In Transit");
  EXPECT_THAT(
      log_.lines(),
      ElementsAre(
          "[sync_return_states] Failed to query tracking for return gid://shopify/Return/1: "
          "HTTP error: POST https://my-store.myshopify.com/admin/api/2026-01/"
          "graphql.json: status code 500",
          "[sync_return_states] SN-002 Return Initiated -> Return In Transit"));
}

// For a Return In Transit unit, a GraphQL error on Return/1 moves the search on to the next
// return. Return/2 is asked even though it is CLOSED, so returns are tried in list order whatever
// their status. Its DELIVERED moves the unit to Returned, Return/3 is never asked, and the error
// is not logged.
TEST_F(SyncReturnStates, InTransitUnitTriesReturnsInOrderUntilOneAnswers) {
  add_unit("SN-001", "Return In Transit");
  transport_->answer(returns_answer({{"gid://shopify/Return/1", "OPEN"},
                                     {"gid://shopify/Return/2", "CLOSED"},
                                     {"gid://shopify/Return/3", "OPEN"}}));
  transport_->answer(R"({"errors":[{"message":"Throttled","extensions":{"code":"THROTTLED"}}]})");
  transport_->answer(tracking_answer({"IN_TRANSIT", "DELIVERED"}));
  run({order_card("1001", {"SN-001"})});

  EXPECT_THAT(queried_ids(), ElementsAre("gid://shopify/Order/1001", "gid://shopify/Return/1",
                                         "gid://shopify/Return/2"));
  EXPECT_EQ(state_of("SN-001"), "Returned");
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync_return_states] SN-001 Return In Transit -> Returned"));
}

// The first readable tracking ends the search even when nothing in it is delivered. SN-001
// therefore asks only Return/1, while SN-002 meets HTTP 502 on Return/1 and a transport failure on
// Return/2, then stays.
TEST_F(SyncReturnStates, InTransitUnitStopsAtTheFirstReadableTracking) {
  add_unit("SN-001", "Return In Transit");
  add_unit("SN-002", "Return In Transit");
  transport_->answer(
      returns_answer({{"gid://shopify/Return/1", "OPEN"}, {"gid://shopify/Return/2", "OPEN"}}));
  // SN-001: the first return answers without a delivered delivery, so the second is not
  // asked. SN-002: every query fails, silently.
  transport_->answer(tracking_answer({"IN_TRANSIT"}));
  transport_->answer_status(502);
  transport_->fail("connection reset");
  run({order_card("1001", {"SN-001", "SN-002"})});

  EXPECT_THAT(queried_ids(), ElementsAre("gid://shopify/Order/1001", "gid://shopify/Return/1",
                                         "gid://shopify/Return/1", "gid://shopify/Return/2"));
  EXPECT_EQ(state_of("SN-001"), "Return In Transit");
  EXPECT_EQ(state_of("SN-002"), "Return In Transit");
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// The two GraphQL messages are logged joined by "; ", and only card 1001 is skipped. APPROVED
// counts as active, so the next card's unit still steps.
TEST_F(SyncReturnStates, FailedReturnsQuerySkipsOnlyThatCard) {
  add_unit("SN-001", "Delivered");
  add_unit("SN-002", "Delivered");
  transport_->answer(R"({"errors":[{"message":"a"},{"message":"b"}]})");
  transport_->answer(returns_answer({{"gid://shopify/Return/9", "APPROVED"}}));
  run({order_card("1001", {"SN-001"}), order_card("1002", {"SN-002"})});

  EXPECT_EQ(state_of("SN-001"), "Delivered");
  EXPECT_EQ(state_of("SN-002"), "Return Initiated");
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync_return_states] Failed to query returns for order 1001: "
                          "GraphQL error: a; b",
                          "[sync_return_states] SN-002 Delivered -> Return Initiated"));
}

TEST_F(SyncReturnStates, EachUnitTakesAtMostOneStepPerCall) {
  add_unit("SN-D", "Delivered");
  add_unit("SN-I", "Return Initiated");
  add_unit("SN-T", "Return In Transit");
  // Every return is active and delivered, so each state could go all the way.
  transport_->answer(returns_answer({{"gid://shopify/Return/1", "OPEN"}}));
  transport_->answer(tracking_answer({"DELIVERED"}));
  transport_->answer(tracking_answer({"DELIVERED"}));
  // The same units on a second order of the same recipient: already stepped, no query.
  run({order_card("1001", {"SN-D", "SN-I", "SN-T", "SN-D"}),
       order_card("1002", {"SN-T", "SN-I", "SN-D"})});

  // Trace: one returns query for order 1001, then one tracking query each for SN-I and SN-T. SN-D
  // needs no tracking, its duplicate and the whole second card send nothing, and the total is
  // three.
  EXPECT_EQ(transport_->requests().size(), 3u);
  EXPECT_EQ(state_of("SN-D"), "Return Initiated");
  EXPECT_EQ(state_of("SN-I"), "Return In Transit");
  EXPECT_EQ(state_of("SN-T"), "Returned");
  std::vector<std::string> queued;
  // Only the entity ids are compared; the queue follows the order in which units stepped.
  for (const auto& row : queued_edits()) queued.push_back(row[0].value_or(""));
  EXPECT_THAT(queued, ElementsAre("SN-D", "SN-I", "SN-T"));
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync_return_states] SN-D Delivered -> Return Initiated",
                          "[sync_return_states] SN-I Return Initiated -> Return In Transit",
                          "[sync_return_states] SN-T Return In Transit -> Returned"));
}

// The trigger aborts every update of SN-001. The step is logged before the write, the SQLite
// message is logged after it, nothing is queued for SN-001, and SN-002 still moves and is queued.
TEST_F(SyncReturnStates, FailedStateWriteIsLoggedAndTheWalkGoesOn) {
  add_unit("SN-001", "Delivered");
  add_unit("SN-002", "Delivered");
  test_support::execute(
      *store_,
      "CREATE TRIGGER refuse_sn_001 BEFORE UPDATE ON serial_instances "
      "WHEN OLD.serial_id = 'SN-001' BEGIN SELECT RAISE(ABORT, 'unit locked'); END;");
  transport_->answer(returns_answer({{"gid://shopify/Return/1", "OPEN"}}));
  run({order_card("1001", {"SN-001", "SN-002"})});

  EXPECT_EQ(state_of("SN-001"), "Delivered");
  EXPECT_EQ(state_of("SN-002"), "Return Initiated");
  ASSERT_EQ(queued_edits().size(), 1u);
  EXPECT_EQ(queued_edits()[0][0], "SN-002");
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync_return_states] SN-001 Delivered -> Return Initiated",
                          "[sync_return_states] Failed to update SN-001: unit locked",
                          "[sync_return_states] SN-002 Delivered -> Return Initiated"));
}

// The operator moves the unit while the cycle waits on Shopify: the step must not undo the
// move, nor queue a write-back naming the card the unit has left.
TEST(ReturnStepRace, AUnitMovedDuringTheQueriesIsLeftAsTheOperatorLeftIt) {
  // Each state on the return path, paired with the answers that would move it exactly one step.
  struct Case {
    std::string state;
    std::vector<std::string> answers;  // the returns answer, then tracking answers
  };
  const std::vector<Case> steps = {
      {"Delivered", {returns_answer({{"gid://shopify/Return/1", "OPEN"}})}},
      {"Return Initiated",
       {returns_answer({{"gid://shopify/Return/1", "OPEN"}}), tracking_answer({"IN_TRANSIT"})}},
      {"Return In Transit",
       {returns_answer({{"gid://shopify/Return/1", "OPEN"}}), tracking_answer({"DELIVERED"})}},
  };
  // What the operator does to the unit during the queries, and the exact row expected at the end.
  struct Move {
    std::string what;
    bool reassign;  // after taking the unit off, put it on "bob"
    SerialInstanceRow after;
  };
  const std::vector<Move> moves = {
      {"taken off", false, {"SN-001", "prod-1", "Available", std::nullopt, std::nullopt, 42}},
      {"taken off and put on bob",
       true,
       {"SN-001", "prod-1", "Assigned", "bob", "2026-03-01T00:00:00Z", 42}},
  };
  // Every state is paired with every move, 3 × 2 runs, each with its own store, transport and log
  // capture so that no run sees another's rows or requests.
  for (const Case& step : steps) {
    for (const Move& move : moves) {
      SCOPED_TRACE(step.state + ", " + move.what);
      auto store = test_support::open_store();
      ASSERT_TRUE(store->upsert_product({"prod-1", "P", std::nullopt, std::nullopt, std::nullopt}));
      ASSERT_TRUE(store->upsert_card(test_support::card("alice")));
      ASSERT_TRUE(store->upsert_card(test_support::card("bob")));
      ASSERT_TRUE(store->upsert_serial_instance(
          {"SN-001", "prod-1", step.state, "alice", "2026-01-01T00:00:00Z", 42}));
      auto transport = std::make_shared<test_support::RecordingTransport>();
      for (const std::string& answer : step.answers) transport->answer(answer);
      // The hook fires when the cycle sends its first request, so the move lands between the
      // cycle's reading of the unit and its write. It takes the unit off its card and, for the
      // reassigning move, puts it on the second card.
      transport->on_next_request([&] {
        ASSERT_TRUE(dashboard::remove_unit_from_card(*store, "SN-001"));
        if (move.reassign) {
          ASSERT_EQ(dashboard::try_assign_unit(*store, "SN-001", "bob", "2026-03-01T00:00:00Z"),
                    dashboard::AssignResult{dashboard::AssignResult::Assigned{"Assigned"}});
        }
      });
      const ShopifyGraphqlClient graphql{"my-store", "shpat_secret", transport};
      common::ScopedLogCapture log;

      sync_return_states(graphql, *store, {order_card("1001", {"SN-001"})});

      const auto unit = store->get_serial_instance("SN-001");
      ASSERT_TRUE(unit) << unit.error().to_debug();
      // The row must equal the operator's result field for field, nothing may be queued, and the
      // last log line must report that the step was not written.
      EXPECT_EQ(*unit, move.after);
      EXPECT_THAT(test_support::query(*store, "SELECT * FROM pending_edits"), IsEmpty());
      EXPECT_EQ(log.lines().back(),
                "[sync_return_states] SN-001 changed while its returns were read; step not "
                "written");
    }
  }
}

}  // namespace
}  // namespace app

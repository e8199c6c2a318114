// Every store operation that opens a savepoint, made to fail at each of its statements: a write
// by a trigger's RAISE(ABORT), which fails the statement, and by RAISE(ROLLBACK), which makes
// SQLite end the whole transaction; a read, which no trigger reaches, by a stored value it
// cannot read. The two operations that call back into the caller are also made to end by an
// exception from the callback. However an operation ends, it must leave no transaction open,
// the store holding all or none of its writes, and nothing it reported written at the mercy of
// a later rollback.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "service/db/sqlite.h"
#include "test_support/store_access.h"

namespace service::db {
namespace {

using test_support::card;
using test_support::query;
using test_support::QueryRows;

const char* const kTables[] = {"recipients",   "cards",    "card_product_names",
                               "notes",        "products", "serial_instances",
                               "pending_edits"};
constexpr std::size_t kUnitsTable = 5;

// Every row of every table of the store, in row id order.
std::vector<QueryRows> contents(SqliteStore& store) {
  std::vector<QueryRows> tables;
  for (const char* table : kTables) {
    tables.push_back(query(store, std::string("SELECT * FROM ") + table + " ORDER BY rowid"));
  }
  return tables;
}

// Product "p1"; card "c" with two product names, two notes and the references of its units
// "SN-1" (assigned to it) and "SN-2" (available).
std::shared_ptr<SqliteStore> seeded_store() {
  auto store = test_support::open_store();
  EXPECT_TRUE(store->upsert_product({"p1", "Widget", std::nullopt, std::nullopt, std::nullopt}));
  CardRow row = card("c");
  row.recipient_name = "Before";
  row.product_names = {"Lens", "Frame"};
  row.notes = {{"2026-01-01", "first"}, {"2026-01-02", "second"}};
  row.product_refs_json =
      R"([{"product_id":"p1","serial_id":"SN-1"},{"product_id":"p1","serial_id":"SN-2"}])";
  EXPECT_TRUE(store->upsert_card(row));
  EXPECT_TRUE(store->upsert_serial_instance(
      {"SN-1", "p1", "Assigned", "c", "2026-01-03T00:00:00Z", std::nullopt}));
  EXPECT_TRUE(store->upsert_serial_instance(
      {"SN-2", "p1", "Available", std::nullopt, std::nullopt, std::nullopt}));
  return store;
}

// What an operation answered.
struct Answer {
  std::optional<DbError> error;            // none: success
  std::optional<ReleaseError::Step> step;  // the failing step of a release
  bool threw = false;                      // the callback's exception reached the caller

  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& answer, std::ostream* out) {
  if (answer.threw) *out << "threw ";
  if (answer.step) *out << "step " << static_cast<int>(*answer.step) << " ";
  *out << (answer.error ? answer.error->to_debug() : "success");
}

// What the callbacks throw.
struct Planted {};

enum class Op { kUpsertCard, kMergeCard, kDeleteProduct, kRelease };
const char* const kOpNames[] = {"upsert_card", "merge_card", "delete_product",
                                "release_serial_instance"};

// Runs `op` on the seeded store, its callback throwing when `throwing`: the card written
// changes its recipient name, names (two new ones) and notes (one kept, one dropped, one new);
// the merged card takes the stored references and two new names; the release drops "SN-1"
// from the card's references.
Answer run(Op op, SqliteStore& store, bool throwing) {
  const auto answer = [](const auto& result) {
    return result ? Answer{} : Answer{result.error(), std::nullopt};
  };
  CardRow row = card("c");
  row.recipient_name = "After";
  row.product_names = {"Case", "Strap"};
  row.notes = {{"2026-01-01", "first"}, {"2026-01-04", "third"}};
  try {
    switch (op) {
      case Op::kUpsertCard:
        return answer(store.upsert_card(row));
      case Op::kMergeCard:
        return answer(store.merge_card(row, [throwing](CardRow& merged, const CardRow& stored) {
          if (throwing) throw Planted{};
          merged.product_refs_json = stored.product_refs_json;
        }));
      case Op::kDeleteProduct:
        return answer(store.delete_product("p1"));
      case Op::kRelease: {
        auto released = store.release_serial_instance("SN-1", "Available", [throwing](auto) {
          if (throwing) throw Planted{};
          return std::string(R"([{"product_id":"p1","serial_id":"SN-2"}])");
        });
        if (released) return Answer{};
        return Answer{released.error().error, released.error().step};
      }
    }
  } catch (const Planted&) {
    return Answer{std::nullopt, std::nullopt, true};
  }
  ADD_FAILURE() << "no such operation";
  return {};
}

enum class Fault {
  kRaise,       // a trigger "planted" on `plant` RAISEs; run with ABORT and with ROLLBACK
  kUnreadable,  // `plant` stores a value the statement cannot read
  kThrow,       // the operation's callback throws
};

enum class Outcome {
  kNothingWritten,
  kReleasedCardKept,  // the unit released, the card (whose write failed) as it was
};

struct Case {
  Op op;
  const char* statement;
  Fault fault;
  std::string plant;  // kRaise: when the trigger fires; kUnreadable: the SQL storing the value
  Outcome outcome;
  std::optional<ReleaseError::Step> step = std::nullopt;  // a failing release's step
  int unreadable_column = 0;  // for kUnreadable: the column that cannot be read
};

// The trigger that fails the statement `when` names, by RAISE(`kind`, 'planted').
std::string trigger(const std::string& when, const std::string& kind) {
  return "CREATE TRIGGER planted " + when + " BEGIN SELECT RAISE(" + kind + ", 'planted'); END;";
}

const Case kCases[] = {
    {Op::kUpsertCard, "upsert card row", Fault::kRaise, "BEFORE UPDATE ON cards",
     Outcome::kNothingWritten},
    {Op::kUpsertCard, "delete names", Fault::kRaise, "BEFORE DELETE ON card_product_names",
     Outcome::kNothingWritten},
    {Op::kUpsertCard, "insert second name", Fault::kRaise,
     "BEFORE INSERT ON card_product_names WHEN NEW.name = 'Strap'", Outcome::kNothingWritten},
    {Op::kUpsertCard, "select stored notes", Fault::kUnreadable,
     "UPDATE notes SET content = X'00' WHERE content = 'second'", Outcome::kNothingWritten,
     std::nullopt, 1},
    {Op::kUpsertCard, "delete dropped note", Fault::kRaise, "BEFORE DELETE ON notes",
     Outcome::kNothingWritten},
    {Op::kUpsertCard, "insert new note", Fault::kRaise, "BEFORE INSERT ON notes",
     Outcome::kNothingWritten},

    {Op::kMergeCard, "read card", Fault::kUnreadable, "UPDATE cards SET email = X'00'",
     Outcome::kNothingWritten, std::nullopt, 5},
    {Op::kMergeCard, "read names", Fault::kUnreadable,
     "UPDATE card_product_names SET name = X'00' WHERE name = 'Frame'", Outcome::kNothingWritten,
     std::nullopt, 0},
    {Op::kMergeCard, "read notes", Fault::kUnreadable,
     "UPDATE notes SET content = X'00' WHERE content = 'second'", Outcome::kNothingWritten,
     std::nullopt, 1},
    {Op::kMergeCard, "merge", Fault::kThrow, "", Outcome::kNothingWritten},
    {Op::kMergeCard, "upsert card row", Fault::kRaise, "BEFORE UPDATE ON cards",
     Outcome::kNothingWritten},
    {Op::kMergeCard, "delete names", Fault::kRaise, "BEFORE DELETE ON card_product_names",
     Outcome::kNothingWritten},
    {Op::kMergeCard, "insert second name", Fault::kRaise,
     "BEFORE INSERT ON card_product_names WHEN NEW.name = 'Strap'", Outcome::kNothingWritten},

    {Op::kDeleteProduct, "delete units", Fault::kRaise,
     "BEFORE DELETE ON serial_instances WHEN OLD.serial_id = 'SN-2'", Outcome::kNothingWritten},
    {Op::kDeleteProduct, "delete product", Fault::kRaise, "BEFORE DELETE ON products",
     Outcome::kNothingWritten},

    {Op::kRelease, "read unit", Fault::kUnreadable,
     "UPDATE serial_instances SET state = X'00' WHERE serial_id = 'SN-1'", Outcome::kNothingWritten,
     ReleaseError::Step::ReadUnit, 2},
    {Op::kRelease, "read card references", Fault::kUnreadable,
     "UPDATE cards SET product_refs_json = X'00'", Outcome::kReleasedCardKept},
    {Op::kRelease, "drop references", Fault::kThrow, "", Outcome::kNothingWritten},
    {Op::kRelease, "write card references", Fault::kRaise, "BEFORE UPDATE ON cards",
     Outcome::kReleasedCardKept},
    {Op::kRelease, "release unit", Fault::kRaise, "BEFORE UPDATE ON serial_instances",
     Outcome::kNothingWritten, ReleaseError::Step::Release},
};

TEST(StoreOperationFailure, EveryOperationEndsCleanlyWhereverItFails) {
  for (const Case& test : kCases) {
    const std::vector<std::string> kinds = test.fault == Fault::kRaise
                                               ? std::vector<std::string>{"ABORT", "ROLLBACK"}
                                               : std::vector<std::string>{""};
    for (const std::string& kind : kinds) {
      SCOPED_TRACE(std::string(kOpNames[static_cast<int>(test.op)]) + ", " + test.statement + " " +
                   kind);
      // What the operation writes when nothing fails.
      const std::vector<QueryRows> all_written = [&] {
        const auto store = seeded_store();
        EXPECT_EQ(run(test.op, *store, false), Answer{});
        return contents(*store);
      }();

      const auto store = seeded_store();
      if (test.fault == Fault::kRaise) {
        test_support::execute(*store, trigger(test.plant, kind));
      } else if (test.fault == Fault::kUnreadable) {
        test_support::execute(*store, test.plant);
      }
      const std::vector<QueryRows> before = contents(*store);

      Answer expected;
      if (test.fault == Fault::kThrow) {
        expected.threw = true;
      } else if (test.outcome == Outcome::kNothingWritten) {
        expected.step = test.step;
        expected.error = test.fault == Fault::kRaise
                             ? DbError{SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_TRIGGER, "planted"}
                             : DbError{SQLITE_MISMATCH, SQLITE_MISMATCH,
                                       "column " + std::to_string(test.unreadable_column) +
                                           " cannot be read as text"};
      }
      EXPECT_EQ(run(test.op, *store, test.fault == Fault::kThrow), expected);

      EXPECT_NE(sqlite3_get_autocommit(SqliteStoreTestPeer::connection(*store).raw()), 0)
          << "a transaction is left open";
      std::vector<QueryRows> after = before;
      if (test.outcome == Outcome::kReleasedCardKept) {
        after[kUnitsTable] = all_written[kUnitsTable];
        ASSERT_NE(after, before);
      }
      EXPECT_EQ(contents(*store), after);

      // A later operation that SQLite rolls back whole takes nothing else with it.
      test_support::execute(*store, "DROP TRIGGER IF EXISTS planted");
      ASSERT_TRUE(store->upsert_card(card("later")));
      const std::vector<QueryRows> written = contents(*store);
      test_support::execute(*store,
                            "CREATE TRIGGER end_all BEFORE INSERT ON notes "
                            "BEGIN SELECT RAISE(ROLLBACK, 'ended'); END;");
      EXPECT_FALSE(store->add_note("later", {"2026-02-01", "rolled back"}));
      EXPECT_EQ(contents(*store), written);
    }
  }
}

}  // namespace
}  // namespace service::db

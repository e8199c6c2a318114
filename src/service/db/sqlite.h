// The local SQLite store: one in-memory SQLite connection behind one mutex, and the
// operations on cards, notes, recipients, products, serialised units and pending edits
// (their rows are in sqlite_rows.h).
//
// Every operation holds the store's mutex for its whole sequence of statements and is all or
// nothing: an operation of several statements runs them inside one savepoint, and at the
// first failing statement it rolls back what the earlier ones did and returns that
// statement's SQLite error unchanged (never the rollback's). A statement whose failure makes
// SQLite end the whole transaction itself (a trigger's RAISE(ROLLBACK); SQLITE_FULL,
// SQLITE_IOERR, SQLITE_BUSY or SQLITE_NOMEM may) ends the operation the same way, and no
// statement of it runs outside a transaction (`release_serial_instance`, which passes over a
// failed card write, goes on in a savepoint of its own). An exception thrown by a caller's
// callback (`CardMerge`, `DropUnitRefs`) rolls the operation back too and reaches the caller
// unchanged. No operation leaves a transaction open, however it ends. Row counts are not
// reported (only the compare-and-set `update_serial_state_if` answers whether it wrote); an
// update or delete that matches no row succeeds. Operations that read a row and write what
// they make of it (`merge_card`, `release_serial_instance`) do both inside one operation, so
// no other thread's write can land in between and be overwritten. All values are bound as
// parameters, so texts are stored and read back byte for byte. A read that fails on any row
// returns the error and no rows.
//
// Thread-safety: a store is shared between threads through `std::shared_ptr`; any number of
// threads may call its operations at once. The store keeps no state beyond the database,
// writes no log lines and holds on to none of its arguments.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/mutex.h"
#include "service/db/migration_runner.h"
#include "service/db/sql.h"
#include "service/db/sqlite_rows.h"
#include "service/db/store_sql.h"

namespace service::db {

// Why `SqliteStore::open_in_memory` failed: SQLite's error (opening, switching foreign keys
// on) or the migration runner's, unchanged.
struct OpenError {
  std::variant<DbError, MigrationError> cause;

  // The message form of the carried error.
  std::string to_message() const;
  // "Database(...)" or "Migration(...)" around the carried error's debug form.
  std::string to_debug() const;
};

// Whether `SqliteStore::upsert_card` brings the card's stored notes in line with the row's.
enum class CardNotes { Reconcile, Keep };

// Merges a card row about to be written (`row`, changed in place) with the card's stored row.
// Called by `SqliteStore::merge_card` with the store's mutex held: it must not call the store.
// Should it throw, nothing of the merge is written.
using CardMerge = std::function<void(CardRow& row, const CardRow& stored)>;

// The stored product references of a card without the unit being released (the references
// as stored, "[]" for NULL, in; the text to store out). Called by
// `SqliteStore::release_serial_instance` with the store's mutex held: it must not call the
// store. Should it throw, the unit is not released and the card is left as it was.
using DropUnitRefs = std::function<std::string(std::string_view product_refs_json)>;

// Why `SqliteStore::release_serial_instance` failed: the step that failed, and SQLite's error
// unchanged.
struct ReleaseError {
  enum class Step { ReadUnit, Release };
  Step step;
  DbError error;

  // The message form of SQLite's error.
  std::string to_message() const;

  bool operator==(const ReleaseError&) const = default;
};

class SqliteStore {
 public:
  // Opens a new, empty in-memory database, switches foreign keys on, applies the store's
  // migrations and creates the store's indexes (`store_index_sql`, not recorded in the
  // migration history). A failure closes the connection and returns the error of the
  // failing step.
  [[nodiscard]] static std::expected<std::shared_ptr<SqliteStore>, OpenError> open_in_memory();

  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // Cards, their product names and notes.

  // Writes `row` in six steps: (1) inserts the card, or updates every column of an existing
  // card in place except `github_issue_number` (a none overwrites the stored value);
  // (2) deletes the card's product names; (3) inserts `row.product_names` with positions from
  // 0; (4) reads the card's stored notes once; (5) deletes every copy of each stored note
  // (same date and content) that `row.notes` lacks; (6) inserts each note of `row.notes` that
  // was not stored, once per occurrence, unsynced. Kept notes keep their row id and synced
  // mark. A card whose `recipient_id` names no recipient is refused (foreign key). A failure
  // at any step leaves the stored card, names and notes as they were.
  //
  // With `CardNotes::Keep`, steps 4 to 6 are left out: `row.notes` is ignored and the stored
  // notes stay exactly as they are. Callers that write a card they read earlier, without
  // meaning to change its notes, use it, so a note added in between is not deleted.
  [[nodiscard]] DbResult<void> upsert_card(const CardRow& row,
                                           CardNotes notes = CardNotes::Reconcile);
  // Reads the stored card `row.card_id` with its product names and notes and, when there is
  // one, hands it to `merge` with `row`; then writes `row` as `upsert_card(row,
  // CardNotes::Keep)` does. Read, merge and write are one operation under the store's mutex,
  // so a change committed by another thread before it is merged, never overwritten with an
  // older copy. Answers the row as written. A failed read writes nothing; a failed write, or
  // an exception from `merge` (passed on to the caller), leaves the stored card as it was.
  [[nodiscard]] DbResult<CardRow> merge_card(CardRow row, const CardMerge& merge);
  // Every card ordered by `card_id` (byte order), with its product names by position and its
  // notes by insertion; three queries whatever the number of cards. A NULL
  // `product_refs_json` reads as "[]".
  [[nodiscard]] DbResult<std::vector<CardRow>> list_cards();
  // The card `card_id` read as `list_cards` reads each card, by its key whatever the number
  // of cards; none when there is no such card.
  [[nodiscard]] DbResult<std::optional<CardRow>> get_card(std::string_view card_id);
  // Inserts `note` for the card, unsynced; an equal stored note is not checked for. A card
  // id with no card is refused (foreign key).
  [[nodiscard]] DbResult<void> add_note(std::string_view card_id, const NoteEntry& note);
  // The card's notes in the order they were inserted.
  [[nodiscard]] DbResult<std::vector<NoteEntry>> list_notes_for_card(std::string_view card_id);
  // Sets the card's GitHub issue number; a card id with no card changes nothing.
  [[nodiscard]] DbResult<void> set_card_issue_number(std::string_view card_id,
                                                     std::int64_t issue_number);
  // The card's notes not marked synced, ordered by date (then insertion).
  [[nodiscard]] DbResult<std::vector<UnsyncedNote>> list_unsynced_notes(std::string_view card_id);
  // Marks the note with row id `rowid` as synced with the caller's text `synced_at`.
  [[nodiscard]] DbResult<void> mark_note_synced(std::int64_t rowid, std::string_view synced_at);

  // Recipients.

  // Inserts the recipient, or updates the stored one: `discord_user_id`, `avatar_hash` and
  // `avatar_gh_sha` keep their stored values when the new ones are none; the other fields
  // take the new values, a none clearing the stored one.
  [[nodiscard]] DbResult<void> upsert_recipient(const RecipientRow& row);
  // Every recipient ordered by `recipient_id`; NULL product lists read as "".
  [[nodiscard]] DbResult<std::vector<RecipientRow>> list_recipients();

  // Products and their units.

  // Replaces the product whole (insert or replace): `is_serializable` becomes 1 and the
  // product's GitHub issue id returns to NULL. Its units stay.
  [[nodiscard]] DbResult<void> upsert_product(const ProductRow& row);
  // Every product ordered by name (byte order), then product id.
  [[nodiscard]] DbResult<std::vector<ProductRow>> list_products();
  // Deletes the product's units, then the product itself; a failure of either leaves both.
  [[nodiscard]] DbResult<void> delete_product(std::string_view product_id);
  // Inserts the unit; for an existing (serial id, product id) pair only `assigned_card_id`
  // and `assigned_at` may change, each taking the new value only while its stored value is
  // NULL. A product or card that is not stored is refused (foreign key).
  [[nodiscard]] DbResult<void> upsert_serial_instance(const SerialInstanceRow& row);
  // A unit with this serial id, whatever its product (which one, when several share it, is
  // not defined); none when there is none.
  [[nodiscard]] DbResult<std::optional<SerialInstanceRow>> get_serial_instance(
      std::string_view serial_id);
  // Sets state, assigned card and assigned-at of every unit with this serial id; a none
  // writes NULL.
  [[nodiscard]] DbResult<void> update_serial_state(
      std::string_view serial_id, std::string_view state,
      const std::optional<std::string>& assigned_card_id,
      const std::optional<std::string>& assigned_at);
  // Compare-and-set of `update_serial_state`: writes every unit with `expected.serial_id` as
  // it does, but only while a unit with that serial id still has exactly `expected`'s state,
  // assigned card and assigned-at (a none matching only a none); otherwise writes nothing.
  // Answers whether it wrote. The other fields of `expected` are not compared.
  [[nodiscard]] DbResult<bool> update_serial_state_if(
      const SerialInstanceRow& expected, std::string_view state,
      const std::optional<std::string>& assigned_card_id,
      const std::optional<std::string>& assigned_at);
  // Takes the unit `serial_id` off its card, in one operation:
  //  1. reads the unit as `get_serial_instance` does;
  //  2. when it names a card (not empty) that is stored, sets that card's
  //     `product_refs_json`, and nothing else of the card, to `drop_refs` of the stored text;
  //     a failure to read or write the references leaves the card as it was, is not reported
  //     and does not stop step 3 (a card write whose failure ended SQLite's transaction
  //     included: step 3 then runs in a savepoint of its own);
  //  3. sets every unit with the serial id to `released_state` with no card and no
  //     assigned-at (a serial id with no unit changes nothing).
  // Success means the unit was released. A failure of step 1 or 3 is answered with that
  // step and SQLite's error (opening the operation's savepoint counts as step 1, keeping it
  // as step 3) and leaves the card and the unit as they were; so does an exception from
  // `drop_refs`, which is passed on to the caller.
  [[nodiscard]] std::expected<void, ReleaseError> release_serial_instance(
      std::string_view serial_id, std::string_view released_state, const DropUnitRefs& drop_refs);

  // Pending edits.

  // Queues an edit with `created_at` = the UTC time text of `common::system_now()` (the
  // epoch when the clock stands before it), `retry_count` 0 and no `last_attempted_at`.
  // Equal edits are not checked for.
  [[nodiscard]] DbResult<void> queue_pending_edit(std::string_view entity_type,
                                                  std::string_view entity_id,
                                                  std::string_view edit_type,
                                                  std::string_view payload);

 private:
  friend class SqliteStoreTestPeer;  // tests: reach the connection to write rows directly

  // A cached statement in use by one operation; rewound when the operation is done with it.
  class Lease;
  // The savepoint of one operation of several statements: rolled back unless committed.
  class Operation;

  explicit SqliteStore(Connection connection);

  // The helpers below expect `mutex_` held.

  // The cached statement for `sql`, prepared when first needed and kept for the store's
  // lifetime.
  [[nodiscard]] DbResult<Statement*> prepared(StoreSql sql) REQUIRES(mutex_);
  // The cached statement for `sql`, leased.
  [[nodiscard]] DbResult<Lease> statement(StoreSql sql) REQUIRES(mutex_);
  // Runs the cached statement `sql` once with `args` bound to parameters 1, 2, ... in order.
  template <class... Args>
  [[nodiscard]] DbResult<void> run(StoreSql sql, const Args&... args) REQUIRES(mutex_);
  // Opens the savepoint of an operation of several statements. The `Operation` must end
  // before the mutex is released: it is declared after the operation's lock.
  [[nodiscard]] DbResult<Operation> begin_operation() REQUIRES(mutex_);
  // The statements of `upsert_card`, run inside an operation's savepoint.
  [[nodiscard]] DbResult<void> write_card(const CardRow& row, CardNotes notes) REQUIRES(mutex_);
  // The card `card_id` with its product names and notes, or none.
  [[nodiscard]] DbResult<std::optional<CardRow>> read_card(std::string_view card_id)
      REQUIRES(mutex_);
  // The unit `serial_id` (the first row of that serial id), or none.
  [[nodiscard]] DbResult<std::optional<SerialInstanceRow>> read_serial_instance(
      std::string_view serial_id) REQUIRES(mutex_);
  // Replaces the product references of the card the unit `serial_id` names, as
  // `release_serial_instance` describes; failures are passed over.
  void drop_unit_from_card(const SerialInstanceRow& unit, const DropUnitRefs& drop_refs)
      REQUIRES(mutex_);

  common::Mutex mutex_;
  Connection connection_ GUARDED_BY(mutex_);
  // One slot per statement, each prepared on first use and kept. Declared after the
  // connection, so they are finalised before it closes.
  std::vector<std::optional<Statement>> statements_ GUARDED_BY(mutex_);
};

}  // namespace service::db

/*
 * Gives the service its card, recipient, product and serial-unit storage on one in-memory SQLite
 * connection, guarded by `mutex_`. Each public method takes the mutex, leases a prepared statement
 * cached per `StoreSql` value, binds arguments to parameters 1, 2, ... in order, steps it and
 * reads columns 0, 1, ... into row structs. A `Lease` rewinds its statement when it goes, so the
 * next caller of that statement starts clean. Writes spanning several statements run between
 * `begin_operation` and `Operation::commit`, and any other exit rolls them back. Private helpers
 * such as `write_card` and `read_card` expect the mutex to be held already.
 */
#include "service/db/sqlite.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "common/clock.h"
#include "common/debug_form.h"
#include "common/utc_time.h"
#include "service/db/migrations.h"

namespace service::db {
namespace {

// Parameter forms: texts bind as views, flags as 1 or 0, the rest as they are.
std::string_view param(const std::string& text) { return text; }
// Flags bind as integers. For example, `is_unassigned == true` binds 1.
std::int64_t param(bool flag) { return flag ? 1 : 0; }
// Any other value passes through unchanged. For a `std::string` the exact non-template overload
// above is preferred, so texts reach `Statement::bind` as views and pick its text overload
// directly.
template <class T>
const T& param(const T& value) {
  return value;
}

// Reads column `index` of the current row into `out`: a text, an optional text, an integer,
// an optional integer, or a flag (true when non-zero).
template <class T>
[[nodiscard]] DbResult<void> read_column(const Statement& statement, int index, T& out) {
  auto value = [&] {
    if constexpr (std::is_same_v<T, std::string>) {
      return statement.column_text(index);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      return statement.column_optional_text(index);
    } else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) {
      return statement.column_optional_int64(index);
    } else {
      // Any field type other than the five listed stops compilation here.
      static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>);
      return statement.column_int64(index);
    }
  }();
  // On a failed read `out` is left as it was.
  if (!value) return std::unexpected(value.error());
  if constexpr (std::is_same_v<T, bool>) {
    out = *value != 0;
  } else {
    out = std::move(*value);
  }
  return {};
}

// Reads the columns of a whole card row (`StoreSql::kListCards` and `kGetCard`) from the
// current row of `current` into `card`; a NULL `product_refs_json` reads as "[]".
template <class Lease>
[[nodiscard]] DbResult<void> read_card_columns(const Lease& current, CardRow& card) {
  // Read into a local optional because the column may be NULL while `card.product_refs_json` is a
  // plain string. The fourteen fields map to columns 0 to 13 in this order, which must match the
  // select list of both card queries (not the parameter order of `kUpsertCard`).
  std::optional<std::string> product_refs_json;
  auto done = current.read(card.card_id, card.recipient_id, card.recipient_name,
                           card.shopify_order_id, card.shopify_customer_id, card.email,
                           card.shipment_status, card.shipment_status_date, card.partial_data,
                           card.is_unassigned, card.unassigned_customer_name, card.last_updated_at,
                           product_refs_json, card.github_issue_number);
  // The default is applied even when `done` holds an error, and the error is still returned.
  card.product_refs_json = product_refs_json ? std::move(*product_refs_json) : "[]";
  return done;
}

// A linear search. `write_card` calls it once per note, so the note diff is quadratic in the
// number of notes.
template <class T>
bool contains(const std::vector<T>& values, const T& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Reads rows ordered by card id into the `list` of their card in `cards` (ordered the same
// way), in one forward pass; `read_row(select, card_id, item)` reads one row.
template <class Item, class Select, class ReadRow>
[[nodiscard]] DbResult<void> attach_to_cards(Select& select, std::vector<CardRow>& cards,
                                             std::vector<Item> CardRow::*list, ReadRow&& read_row) {
  // `card_id` holds the id of the row just read, and `at` is a cursor into `cards` that only moves
  // forward. With cards [a, c] and rows (a,x), (b,y), (c,z): x goes to a; for b the cursor passes
  // a to c, finds no match and drops y; z goes to c. This needs the SQL ordering to agree with
  // `std::string`'s `<`.
  std::string card_id;
  std::size_t at = 0;
  return select.for_each_row([&](Select& current) -> DbResult<void> {
    Item item;
    if (auto done = read_row(current, card_id, item); !done) return done;
    while (at < cards.size() && cards[at].card_id < card_id) ++at;
    if (at < cards.size() && cards[at].card_id == card_id) {
      (cards[at].*list).push_back(std::move(item));
    }
    return {};
  });
}

}  // namespace

// A non-owning borrow of one cached statement for the span of one call. A second lease on the same
// `StoreSql` while this one lives would drive the same statement.
class SqliteStore::Lease {
 public:
  explicit Lease(Statement& statement) : statement_(&statement) {}
  // The moved-from lease is emptied so that only one of the two resets the statement.
  Lease(Lease&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    // Resetting on every exit, early error returns included, clears bindings and rewinds so the
    // cached statement can be reused.
    if (statement_ != nullptr) statement_->reset();
  }

  // Binds `args` to parameters 1, 2, ... in order.
  template <class... Args>
  [[nodiscard]] DbResult<void> bind(const Args&... args) {
    DbResult<void> result;
    int index = 0;
    (void)((result = statement_->bind(++index, param(args))).has_value() && ...);
    return result;
  }

  // Binds `args`, runs the statement to its end and rewinds it for the next run.
  template <class... Args>
  [[nodiscard]] DbResult<void> run(const Args&... args) {
    auto result = bind(args...);
    if (result) result = statement_->run();
    // Rewinds even after a failed bind or run, so the statement never keeps half-applied bindings.
    statement_->reset();
    return result;
  }

  [[nodiscard]] DbResult<bool> step() { return statement_->step(); }

  // Reads columns 0, 1, ... of the current row into `fields`.
  template <class... Fields>
  [[nodiscard]] DbResult<void> read(Fields&... fields) const {
    DbResult<void> result;
    int index = 0;
    (void)((result = read_column(*statement_, index++, fields)).has_value() && ...);
    return result;
  }

  // Steps through every row, handing each to `on_row` (which returns DbResult<void>).
  template <class OnRow>
  [[nodiscard]] DbResult<void> for_each_row(OnRow&& on_row) {
    while (true) {
      auto row = step();
      if (!row) return std::unexpected(row.error());
      // false from `step` means the statement finished, which ends the loop with success. Stopping
      // early on a callback error leaves the statement mid-rows until the lease resets it.
      if (!*row) return {};
      if (auto done = on_row(*this); !done) return done;
    }
  }

  // Every row, each read into a new `Row` by `read_row(lease, row)` (returns DbResult<void>).
  template <class Row, class ReadRow>
  [[nodiscard]] DbResult<std::vector<Row>> collect(ReadRow&& read_row) {
    std::vector<Row> rows;
    auto done =
        for_each_row([&](Lease& current) { return read_row(current, rows.emplace_back()); });
    if (!done) return std::unexpected(done.error());
    return rows;
  }

 private:
  Statement* statement_;
};

// The savepoint around one operation of several statements, scoped as the operation is:
// `begin_operation` opens it and `commit` keeps what the statements did. Any other way out of
// the operation (a failed statement, an early return, an exception from a caller's callback)
// rolls back to the savepoint and releases it when the object goes, so no savepoint outlives
// the operation, nor the store's mutex. A failing statement may make SQLite end the whole
// transaction itself; `stands` tells, and there is then nothing left to roll back.
//
// The statements that end the savepoint are prepared before it opens, so ending it needs no
// preparing and nothing that can throw. Used with the store's mutex held, on its thread only.
class SqliteStore::Operation {
 public:
  // `open_` starts true because `begin_operation` builds the object only after the savepoint
  // statement has run.
  Operation(sqlite3* db, Statement& release, Statement& roll_back)
      : db_(db), release_(&release), roll_back_(&roll_back) {}
  // The source gives up `open_`, so its destructor does nothing and only this object can roll
  // back.
  Operation(Operation&& other) noexcept
      : db_(other.db_),
        release_(other.release_),
        roll_back_(other.roll_back_),
        open_(std::exchange(other.open_, false)) {}
  // Rolls back the savepoint this object still holds before taking the other's.
  // `release_serial_instance` relies on this, and when `stands()` is already false nothing is run.
  Operation& operator=(Operation&& other) noexcept {
    if (this != &other) {
      roll_back();
      db_ = other.db_;
      release_ = other.release_;
      roll_back_ = other.roll_back_;
      open_ = std::exchange(other.open_, false);
    }
    return *this;
  }
  ~Operation() { roll_back(); }

  // Whether the transaction the savepoint belongs to still stands: false once committed, and
  // once SQLite has rolled it back on its own. Having answered false, the object is done with
  // the connection for good, so a savepoint opened after that is never taken for its own.
  [[nodiscard]] bool stands() {
    // A non-zero autocommit means no transaction is active, so the savepoint is gone. Once false,
    // `open_` never becomes true again.
    if (open_ && sqlite3_get_autocommit(db_) != 0) open_ = false;
    return open_;
  }

  // Releases the savepoint, keeping what the operation wrote. On failure, RELEASE's error;
  // the writes are then rolled back when the object goes.
  [[nodiscard]] DbResult<void> commit() {
    // RELEASE is rewound whatever its outcome. On failure `open_` stays true, so the destructor
    // rolls back.
    auto kept = release_->run();
    release_->reset();
    if (kept) open_ = false;
    return kept;
  }

 private:
  void roll_back() noexcept {
    // Rolling back to a savepoint undoes its writes but leaves it open, so RELEASE must follow.
    // Running RELEASE first would keep the writes instead. Errors are swallowed because this runs
    // from a noexcept destructor.
    if (!stands()) return;
    open_ = false;
    roll_back_->run_quietly();
    release_->run_quietly();
  }

  sqlite3* db_;
  Statement* release_;
  Statement* roll_back_;
  bool open_ = true;
};

std::string OpenError::to_message() const {
  // Both alternatives of `cause` have `to_message`, so the generic lambda covers each.
  return std::visit([](const auto& error) { return error.to_message(); }, cause);
}

std::string OpenError::to_debug() const {
  // The debug form labels which alternative failed, either "Database" or "Migration".
  if (const auto* error = std::get_if<DbError>(&cause)) {
    return common::debug_variant("Database", error->to_debug());
  }
  return common::debug_variant("Migration", std::get<MigrationError>(cause).to_debug());
}

std::string ReleaseError::to_message() const { return error.to_message(); }

// The steps run in order: foreign-key enforcement, then migrations, then the index SQL. The first
// failure returns, wrapped as either a database or a migration error.
std::expected<std::shared_ptr<SqliteStore>, OpenError> SqliteStore::open_in_memory() {
  auto connection = Connection::open_in_memory();
  if (!connection) return std::unexpected(OpenError{connection.error()});
  if (auto on = connection->execute_batch("PRAGMA foreign_keys = ON;"); !on) {
    return std::unexpected(OpenError{on.error()});
  }
  if (auto migrated = run_migrations(*connection, store_migrations()); !migrated) {
    return std::unexpected(OpenError{migrated.error()});
  }
  if (auto indexed = connection->execute_batch(store_index_sql()); !indexed) {
    return std::unexpected(OpenError{indexed.error()});
  }
  return std::shared_ptr<SqliteStore>(new SqliteStore(std::move(*connection)));
}

// `statements_` gets one empty slot per `StoreSql` value, up to `kCount`. The shown code never
// resizes it, so pointers into its slots stay valid.
SqliteStore::SqliteStore(Connection connection)
    : connection_(std::move(connection)), statements_(static_cast<std::size_t>(StoreSql::kCount)) {}

// Prepares lazily on first use. A failed prepare leaves the slot empty, so a later call tries
// again.
DbResult<Statement*> SqliteStore::prepared(StoreSql sql) {
  std::optional<Statement>& slot = statements_[static_cast<std::size_t>(sql)];
  if (!slot) {
    auto prepared = connection_.prepare(store_sql_text(sql));
    if (!prepared) return std::unexpected(prepared.error());
    slot.emplace(std::move(*prepared));
  }
  return &*slot;
}

DbResult<SqliteStore::Lease> SqliteStore::statement(StoreSql sql) {
  auto cached = prepared(sql);
  if (!cached) return std::unexpected(cached.error());
  return Lease(**cached);
}

template <class... Args>
DbResult<void> SqliteStore::run(StoreSql sql, const Args&... args) {
  auto lease = statement(sql);
  if (!lease) return std::unexpected(lease.error());
  return lease->run(args...);
}

// Both statements that end the savepoint are prepared before it opens, so a prepare failure can
// never strand an open savepoint with no `Operation` to close it.
DbResult<SqliteStore::Operation> SqliteStore::begin_operation() {
  auto release = prepared(StoreSql::kEndOperation);
  if (!release) return std::unexpected(release.error());
  auto roll_back = prepared(StoreSql::kRollBackOperation);
  if (!roll_back) return std::unexpected(roll_back.error());
  if (auto begun = run(StoreSql::kBeginOperation); !begun) return std::unexpected(begun.error());
  return Operation(connection_.raw(), **release, **roll_back);
}

// The lock spans the whole operation. If the write fails, the early return destroys `operation`,
// which rolls back.
DbResult<void> SqliteStore::upsert_card(const CardRow& row, CardNotes notes) {
  common::MutexLock lock(mutex_);
  auto operation = begin_operation();
  if (!operation) return std::unexpected(operation.error());
  if (auto written = write_card(row, notes); !written) return written;
  return operation->commit();
}

// Product names are replaced wholesale, deleted and then reinserted with positions 0, 1, ... so
// their order survives a round trip. Notes are changed only with `CardNotes` other than `Keep`.
DbResult<void> SqliteStore::write_card(const CardRow& row, CardNotes notes) {
  auto upserted = run(StoreSql::kUpsertCard, row.card_id, row.recipient_id, row.shopify_order_id,
                      row.shopify_customer_id, row.recipient_name, row.email, row.shipment_status,
                      row.shipment_status_date, row.partial_data, row.is_unassigned,
                      row.unassigned_customer_name, row.last_updated_at, row.product_refs_json);
  if (!upserted) return upserted;
  if (auto done = run(StoreSql::kDeleteCardNames, row.card_id); !done) return done;
  for (std::size_t position = 0; position < row.product_names.size(); ++position) {
    auto done = run(StoreSql::kInsertCardName, row.card_id, static_cast<std::int64_t>(position),
                    row.product_names[position]);
    if (!done) return done;
  }
  if (notes == CardNotes::Keep) return {};

  // Notes are diffed as (date, content) pairs. With stored {A, B} and given {B, C}, A is deleted,
  // C is inserted and B is untouched. A given note absent from storage is inserted once per
  // occurrence.
  std::vector<NoteEntry> stored;
  {
    // The select lease ends with this scope, before the deletes and inserts below run.
    auto select = statement(StoreSql::kSelectCardNotes);
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind(row.card_id); !bound) return bound;
    auto read = select->collect<NoteEntry>(
        [](Lease& current, NoteEntry& note) { return current.read(note.date, note.content); });
    if (!read) return std::unexpected(read.error());
    stored = std::move(*read);
  }
  for (const NoteEntry& note : stored) {
    if (contains(row.notes, note)) continue;
    auto done = run(StoreSql::kDeleteCardNote, row.card_id, note.date, note.content);
    if (!done) return done;
  }
  for (const NoteEntry& note : row.notes) {
    if (contains(stored, note)) continue;
    auto done = run(StoreSql::kInsertNote, row.card_id, note.date, note.content);
    if (!done) return done;
  }
  return {};
}

// All three queries run under one lock, so no store write can interleave. Cards come first, then
// names and notes are attached by card id.
DbResult<std::vector<CardRow>> SqliteStore::list_cards() {
  common::MutexLock lock(mutex_);
  std::vector<CardRow> cards;
  {
    auto select = statement(StoreSql::kListCards);
    if (!select) return std::unexpected(select.error());
    auto read = select->collect<CardRow>(read_card_columns<Lease>);
    if (!read) return std::unexpected(read.error());
    cards = std::move(*read);
  }
  // Queries 2 and 3 come ordered by card id like the cards.
  {
    auto select = statement(StoreSql::kListCardNames);
    if (!select) return std::unexpected(select.error());
    auto read = attach_to_cards(*select, cards, &CardRow::product_names,
                                [](Lease& current, std::string& card_id, std::string& name) {
                                  return current.read(card_id, name);
                                });
    if (!read) return std::unexpected(read.error());
  }
  {
    auto select = statement(StoreSql::kListNotes);
    if (!select) return std::unexpected(select.error());
    auto read = attach_to_cards(*select, cards, &CardRow::notes,
                                [](Lease& current, std::string& card_id, NoteEntry& note) {
                                  return current.read(card_id, note.date, note.content);
                                });
    if (!read) return std::unexpected(read.error());
  }
  return cards;
}

DbResult<std::optional<CardRow>> SqliteStore::get_card(std::string_view card_id) {
  common::MutexLock lock(mutex_);
  return read_card(card_id);
}

DbResult<std::optional<CardRow>> SqliteStore::read_card(std::string_view card_id) {
  std::optional<CardRow> card;
  {
    auto select = statement(StoreSql::kGetCard);
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind(card_id); !bound) return std::unexpected(bound.error());
    auto found = select->step();
    if (!found) return std::unexpected(found.error());
    if (!*found) return card;
    if (auto read = read_card_columns(*select, card.emplace()); !read) {
      return std::unexpected(read.error());
    }
  }
  {
    auto select = statement(StoreSql::kListCardNamesForCard);
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind(card_id); !bound) return std::unexpected(bound.error());
    auto read = select->for_each_row(
        [&](Lease& current) { return current.read(card->product_names.emplace_back()); });
    if (!read) return std::unexpected(read.error());
  }
  {
    auto select = statement(StoreSql::kListNotesForCard);
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind(card_id); !bound) return std::unexpected(bound.error());
    auto read = select->for_each_row([&](Lease& current) {
      NoteEntry& note = card->notes.emplace_back();
      return current.read(note.date, note.content);
    });
    if (!read) return std::unexpected(read.error());
  }
  return card;
}

// Reading, merging and writing happen in one savepoint, so the stored card cannot change between
// them. Without a stored card, `row` is written as given. Notes are kept, and the merged row is
// returned.
DbResult<CardRow> SqliteStore::merge_card(CardRow row, const CardMerge& merge) {
  common::MutexLock lock(mutex_);
  auto operation = begin_operation();
  if (!operation) return std::unexpected(operation.error());
  auto stored = read_card(row.card_id);
  if (!stored) return std::unexpected(stored.error());
  if (*stored) merge(row, **stored);
  if (auto written = write_card(row, CardNotes::Keep); !written) {
    return std::unexpected(written.error());
  }
  if (auto kept = operation->commit(); !kept) return std::unexpected(kept.error());
  return row;
}

DbResult<void> SqliteStore::add_note(std::string_view card_id, const NoteEntry& note) {
  common::MutexLock lock(mutex_);
  // A single insert, so no savepoint is needed.
  return run(StoreSql::kInsertNote, card_id, note.date, note.content);
}

DbResult<std::vector<NoteEntry>> SqliteStore::list_notes_for_card(std::string_view card_id) {
  common::MutexLock lock(mutex_);
  auto select = statement(StoreSql::kListNotesForCard);
  if (!select) return std::unexpected(select.error());
  if (auto bound = select->bind(card_id); !bound) return std::unexpected(bound.error());
  return select->collect<NoteEntry>(
      [](Lease& current, NoteEntry& note) { return current.read(note.date, note.content); });
}

DbResult<void> SqliteStore::set_card_issue_number(std::string_view card_id,
                                                  std::int64_t issue_number) {
  common::MutexLock lock(mutex_);
  // Issue number binds first and card id second, matching the order of the statement's parameters.
  return run(StoreSql::kSetCardIssueNumber, issue_number, card_id);
}

DbResult<std::vector<UnsyncedNote>> SqliteStore::list_unsynced_notes(std::string_view card_id) {
  common::MutexLock lock(mutex_);
  auto select = statement(StoreSql::kListUnsyncedNotes);
  if (!select) return std::unexpected(select.error());
  if (auto bound = select->bind(card_id); !bound) return std::unexpected(bound.error());
  // The `rowid` read here is what `mark_note_synced` later expects.
  return select->collect<UnsyncedNote>([](Lease& current, UnsyncedNote& note) {
    return current.read(note.rowid, note.note_date, note.content);
  });
}

DbResult<void> SqliteStore::mark_note_synced(std::int64_t rowid, std::string_view synced_at) {
  common::MutexLock lock(mutex_);
  return run(StoreSql::kMarkNoteSynced, synced_at, rowid);
}

DbResult<void> SqliteStore::upsert_recipient(const RecipientRow& row) {
  common::MutexLock lock(mutex_);
  return run(StoreSql::kUpsertRecipient, row.recipient_id, row.github_item_id, row.discord_username,
             row.discord_user_id, row.purpose, row.purpose_color, row.vision_rx_od,
             row.vision_rx_os, row.product_names, row.product_shopify_urls, row.avatar_hash,
             row.avatar_gh_sha);
}

DbResult<std::vector<RecipientRow>> SqliteStore::list_recipients() {
  common::MutexLock lock(mutex_);
  auto select = statement(StoreSql::kListRecipients);
  if (!select) return std::unexpected(select.error());
  return select->collect<RecipientRow>([](Lease& current, RecipientRow& row) {
    std::optional<std::string> product_names;
    std::optional<std::string> product_shopify_urls;
    auto done =
        current.read(row.recipient_id, row.github_item_id, row.purpose, row.purpose_color,
                     row.vision_rx_od, row.vision_rx_os, product_names, product_shopify_urls,
                     row.discord_username, row.discord_user_id, row.avatar_hash, row.avatar_gh_sha);
    // NULL product lists read as empty strings.
    row.product_names = product_names.value_or("");
    row.product_shopify_urls = product_shopify_urls.value_or("");
    return done;
  });
}

DbResult<void> SqliteStore::upsert_product(const ProductRow& row) {
  common::MutexLock lock(mutex_);
  return run(StoreSql::kUpsertProduct, row.product_id, row.name, row.image_url,
             row.shopify_product_url, row.github_issue_number);
}

DbResult<std::vector<ProductRow>> SqliteStore::list_products() {
  common::MutexLock lock(mutex_);
  auto select = statement(StoreSql::kListProducts);
  if (!select) return std::unexpected(select.error());
  return select->collect<ProductRow>([](Lease& current, ProductRow& row) {
    return current.read(row.product_id, row.name, row.image_url, row.shopify_product_url,
                        row.github_issue_number);
  });
}

// Units are deleted before the product, and both deletes commit or roll back together.
DbResult<void> SqliteStore::delete_product(std::string_view product_id) {
  common::MutexLock lock(mutex_);
  auto operation = begin_operation();
  if (!operation) return std::unexpected(operation.error());
  if (auto done = run(StoreSql::kDeleteProductUnits, product_id); !done) return done;
  if (auto done = run(StoreSql::kDeleteProduct, product_id); !done) return done;
  return operation->commit();
}

DbResult<void> SqliteStore::upsert_serial_instance(const SerialInstanceRow& row) {
  common::MutexLock lock(mutex_);
  return run(StoreSql::kUpsertSerialInstance, row.serial_id, row.product_id, row.state,
             row.assigned_card_id, row.assigned_at, row.github_issue_number);
}

DbResult<std::optional<SerialInstanceRow>> SqliteStore::get_serial_instance(
    std::string_view serial_id) {
  common::MutexLock lock(mutex_);
  return read_serial_instance(serial_id);
}

// Expects the mutex held. A missing unit gives an empty optional, not an error.
DbResult<std::optional<SerialInstanceRow>> SqliteStore::read_serial_instance(
    std::string_view serial_id) {
  auto select = statement(StoreSql::kGetSerialInstance);
  if (!select) return std::unexpected(select.error());
  if (auto bound = select->bind(serial_id); !bound) return std::unexpected(bound.error());
  auto found = select->step();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<SerialInstanceRow>();
  SerialInstanceRow row;
  auto read = select->read(row.serial_id, row.product_id, row.state, row.assigned_card_id,
                           row.assigned_at, row.github_issue_number);
  if (!read) return std::unexpected(read.error());
  return std::optional<SerialInstanceRow>(std::move(row));
}

DbResult<void> SqliteStore::update_serial_state(std::string_view serial_id, std::string_view state,
                                                const std::optional<std::string>& assigned_card_id,
                                                const std::optional<std::string>& assigned_at) {
  common::MutexLock lock(mutex_);
  return run(StoreSql::kUpdateSerialState, state, assigned_card_id, assigned_at, serial_id);
}

// A compare-and-set: the update applies only where the stored state and assignment equal
// `expected`. `changes()` counts the rows this update changed, so a unit whose stored state
// differs gives false. The rewind in `run` does not alter that count.
DbResult<bool> SqliteStore::update_serial_state_if(
    const SerialInstanceRow& expected, std::string_view state,
    const std::optional<std::string>& assigned_card_id,
    const std::optional<std::string>& assigned_at) {
  common::MutexLock lock(mutex_);
  auto written =
      run(StoreSql::kUpdateSerialStateIfUnchanged, state, assigned_card_id, assigned_at,
          expected.serial_id, expected.state, expected.assigned_card_id, expected.assigned_at);
  if (!written) return std::unexpected(written.error());
  return connection_.changes() > 0;
}

std::expected<void, ReleaseError> SqliteStore::release_serial_instance(
    std::string_view serial_id, std::string_view released_state, const DropUnitRefs& drop_refs) {
  common::MutexLock lock(mutex_);
  const auto failed = [](ReleaseError::Step step, const DbError& error) {
    return std::unexpected(ReleaseError{step, error});
  };
  auto operation = begin_operation();
  // Failure to open the savepoint is reported as the read step.
  if (!operation) return failed(ReleaseError::Step::ReadUnit, operation.error());
  auto unit = read_serial_instance(serial_id);
  if (!unit) return failed(ReleaseError::Step::ReadUnit, unit.error());
  // Errors while dropping the unit from its card are ignored, and the release continues.
  if (*unit) drop_unit_from_card(**unit, drop_refs);
  if (!operation->stands()) {
    // The card's write failed so that SQLite ended the whole transaction, and with it
    // nothing but that write. A failed card write does not stop the release, which goes on
    // in a savepoint of its own.
    operation = begin_operation();
    if (!operation) return failed(ReleaseError::Step::Release, operation.error());
  }
  // Sets the released state and clears both assignment fields by binding NULLs. A failure of the
  // update or of the commit is reported as the release step.
  auto released = run(StoreSql::kUpdateSerialState, released_state, std::optional<std::string>(),
                      std::optional<std::string>(), serial_id);
  if (released) released = operation->commit();
  if (!released) return failed(ReleaseError::Step::Release, released.error());
  return {};
}

void SqliteStore::drop_unit_from_card(const SerialInstanceRow& unit,
                                      const DropUnitRefs& drop_refs) {
  // An unassigned unit, or one with an empty card id, leaves every card untouched.
  if (!unit.assigned_card_id || unit.assigned_card_id->empty()) return;
  const std::string& card_id = *unit.assigned_card_id;
  std::optional<std::string> stored;
  {
    // Leased in a scope of its own, so the read is over before the card is written.
    auto select = statement(StoreSql::kGetCardProductRefs);
    // Any failure to bind, step or read ends quietly, as does a card that is missing.
    if (!select || !select->bind(card_id)) return;
    auto found = select->step();
    if (!found || !*found || !select->read(stored)) return;
  }
  (void)run(StoreSql::kSetCardProductRefs, drop_refs(stored.value_or("[]")), card_id);
}

DbResult<void> SqliteStore::queue_pending_edit(std::string_view entity_type,
                                               std::string_view entity_id,
                                               std::string_view edit_type,
                                               std::string_view payload) {
  common::MutexLock lock(mutex_);
  // The creation time is the current UTC time in whole seconds, taken while the lock is held.
  const std::string created_at =
      common::format_utc_seconds(common::unix_seconds(common::system_now()));
  return run(StoreSql::kQueuePendingEdit, entity_type, entity_id, edit_type, payload, created_at);
}

}  // namespace service::db

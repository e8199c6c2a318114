// Benchmark helper: the store's schema, indexes and statement texts on a connection of its
// own, driven straight through the SQLite C API. It is the baseline the store's operations are
// measured against: the same statements with nothing of the store around them (no mutex,
// no statement cache lookup, no error values). Any failure aborts the benchmark.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/db/migrations.h"
#include "service/db/sql.h"
#include "service/db/sqlite.h"
#include "service/db/sqlite_rows.h"
#include "service/db/store_sql.h"

namespace bench_support {

// Reports on stderr with a "bench:" prefix and aborts, so no benchmark goes on with a half-built
// or failing database; [[noreturn]] lets callers use it on paths that would otherwise need a
// value.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::abort();
}

// Owns one connection and twenty prepared statements, each prepared once in the constructor and
// reused by binding, stepping and resetting it; the methods must not be interleaved on the same
// statement.
class RawStore {
 public:
  // A new in-memory database with foreign keys on, the store's migrations applied and its
  // indexes created.
  RawStore() {
    auto opened = service::db::Connection::open_in_memory();
    if (!opened) fail(opened.error().to_debug());
    // db_ is only borrowed from connection_ and is valid exactly as long as connection_ holds a
    // value.
    connection_.emplace(std::move(*opened));
    db_ = connection_->raw();
    // Foreign keys are switched on before the migrations and every later statement run on this
    // connection.
    exec("PRAGMA foreign_keys = ON;");
    if (auto migrated = service::db::run_migrations(*connection_, service::db::store_migrations());
        !migrated) {
      fail(migrated.error().to_debug());
    }
    exec(std::string(service::db::store_index_sql()).c_str());
    using service::db::StoreSql;
    // Statements are prepared only after the migrations and indexes have run; sqlite3_prepare_v2
    // fails on a table that does not exist yet, and fail would abort.
    begin_ = prepare(StoreSql::kBeginOperation);
    end_ = prepare(StoreSql::kEndOperation);
    upsert_card_ = prepare(StoreSql::kUpsertCard);
    delete_names_ = prepare(StoreSql::kDeleteCardNames);
    insert_name_ = prepare(StoreSql::kInsertCardName);
    select_notes_ = prepare(StoreSql::kSelectCardNotes);
    insert_note_ = prepare(StoreSql::kInsertNote);
    list_cards_ = prepare(StoreSql::kListCards);
    list_names_ = prepare(StoreSql::kListCardNames);
    list_notes_ = prepare(StoreSql::kListNotes);
    upsert_recipient_ = prepare(StoreSql::kUpsertRecipient);
    get_card_ = prepare(StoreSql::kGetCard);
    card_names_ = prepare(StoreSql::kListCardNamesForCard);
    card_notes_ = prepare(StoreSql::kListNotesForCard);
    get_unit_ = prepare(StoreSql::kGetSerialInstance);
    get_refs_ = prepare(StoreSql::kGetCardProductRefs);
    set_refs_ = prepare(StoreSql::kSetCardProductRefs);
    update_unit_ = prepare(StoreSql::kUpdateSerialState);
    upsert_product_ = prepare(StoreSql::kUpsertProduct);
    upsert_unit_ = prepare(StoreSql::kUpsertSerialInstance);
  }
  // The destructor body runs before members are destroyed, so every statement is finalized while
  // the connection it belongs to is still open.
  ~RawStore() {
    for (sqlite3_stmt* statement : {begin_,       end_,          upsert_card_,      delete_names_,
                                    insert_name_, select_notes_, insert_note_,      list_cards_,
                                    list_names_,  list_notes_,   upsert_recipient_, get_card_,
                                    card_names_,  card_notes_,   get_unit_,         get_refs_,
                                    set_refs_,    update_unit_,  upsert_product_,   upsert_unit_}) {
      sqlite3_finalize(statement);
    }
  }
  // A copy would finalize the same statement handles a second time.
  RawStore(const RawStore&) = delete;
  RawStore& operator=(const RawStore&) = delete;

  // Runs statements with no parameters, such as "BEGIN" and "COMMIT".
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
  }

  // The card statement, the name statements and (with `Reconcile`) the read of the stored
  // notes of an upsert whose notes are all stored already, inside one savepoint as the store
  // runs them.
  void upsert_card(const service::db::CardRow& card,
                   service::db::CardNotes notes = service::db::CardNotes::Reconcile) {
    // begin_ and end_ bracket the whole upsert; a failing step aborts through fail, so nothing
    // else runs with the savepoint left open.
    run(begin_);
    // Parameter numbers 1 to 13 follow the placeholder order of the kUpsertCard text; reordering
    // that SQL means renumbering these binds.
    bind_text(upsert_card_, 1, card.card_id);
    bind_optional(upsert_card_, 2, card.recipient_id);
    bind_optional(upsert_card_, 3, card.shopify_order_id);
    bind_optional(upsert_card_, 4, card.shopify_customer_id);
    bind_optional(upsert_card_, 5, card.recipient_name);
    bind_optional(upsert_card_, 6, card.email);
    bind_optional(upsert_card_, 7, card.shipment_status);
    bind_optional(upsert_card_, 8, card.shipment_status_date);
    // Flags are stored as 0 or 1; card_columns reads them back as != 0.
    sqlite3_bind_int64(upsert_card_, 9, card.partial_data ? 1 : 0);
    sqlite3_bind_int64(upsert_card_, 10, card.is_unassigned ? 1 : 0);
    bind_optional(upsert_card_, 11, card.unassigned_customer_name);
    // An absent timestamp is bound as NULL rather than 0, so card_columns can tell it apart from
    // the epoch.
    if (card.last_updated_at) {
      sqlite3_bind_int64(upsert_card_, 12, *card.last_updated_at);
    } else {
      sqlite3_bind_null(upsert_card_, 12);
    }
    bind_text(upsert_card_, 13, card.product_refs_json);
    run(upsert_card_);

    // Names are replaced wholesale: all rows of the card are deleted, then reinserted with
    // positions 0, 1, 2 for a card with three names, whatever positions it held before.
    bind_text(delete_names_, 1, card.card_id);
    run(delete_names_);
    for (std::size_t i = 0; i < card.product_names.size(); ++i) {
      bind_text(insert_name_, 1, card.card_id);
      sqlite3_bind_int64(insert_name_, 2, static_cast<sqlite3_int64>(i));
      bind_text(insert_name_, 3, card.product_names[i]);
      run(insert_name_);
    }

    // Reconcile only reads the stored notes, as an upsert whose notes already exist does; nothing
    // is written, and DoNotOptimize keeps the read from being dropped.
    if (notes == service::db::CardNotes::Reconcile) {
      std::vector<service::db::NoteEntry> stored;
      bind_text(select_notes_, 1, card.card_id);
      // Stepping stops at the first result that is not a row, without telling the end of the rows
      // from an error.
      while (sqlite3_step(select_notes_) == SQLITE_ROW) {
        stored.push_back({text(select_notes_, 0), text(select_notes_, 1)});
      }
      sqlite3_reset(select_notes_);
      benchmark::DoNotOptimize(stored);
    }
    run(end_);
  }

  // Inserts one note of the card, as a first upsert of the card would.
  void insert_note(const std::string& card_id, const service::db::NoteEntry& note) {
    // Runs outside begin_ and end_, so callers that insert many notes group them in their own
    // transaction.
    bind_text(insert_note_, 1, card_id);
    bind_text(insert_note_, 2, note.date);
    bind_text(insert_note_, 3, note.content);
    run(insert_note_);
  }

  void upsert_recipient(const service::db::RecipientRow& row) {
    // Twelve parameters in the order of kUpsertRecipient; the two product lists are always bound
    // as text, while each optional field may be NULL.
    bind_text(upsert_recipient_, 1, row.recipient_id);
    bind_optional(upsert_recipient_, 2, row.github_item_id);
    bind_optional(upsert_recipient_, 3, row.discord_username);
    bind_optional(upsert_recipient_, 4, row.discord_user_id);
    bind_optional(upsert_recipient_, 5, row.purpose);
    bind_optional(upsert_recipient_, 6, row.purpose_color);
    bind_optional(upsert_recipient_, 7, row.vision_rx_od);
    bind_optional(upsert_recipient_, 8, row.vision_rx_os);
    bind_text(upsert_recipient_, 9, row.product_names);
    bind_text(upsert_recipient_, 10, row.product_shopify_urls);
    bind_optional(upsert_recipient_, 11, row.avatar_hash);
    bind_optional(upsert_recipient_, 12, row.avatar_gh_sha);
    run(upsert_recipient_);
  }

  // Every card with its product names and notes, read by the store's three list queries.
  std::vector<service::db::CardRow> list_cards() {
    // The merge below needs kListCards, kListCardNames and kListNotes to yield rows in the same
    // ascending card_id order; a name or note row whose card_id is not among the cards is skipped.
    std::vector<service::db::CardRow> cards;
    while (sqlite3_step(list_cards_) == SQLITE_ROW) cards.push_back(card_columns(list_cards_));
    sqlite3_reset(list_cards_);

    // at only moves forward: for cards a, b, c and name rows b, b, c it steps past a once, appends
    // two names to b, then steps to c, so each pass is linear.
    std::size_t at = 0;
    while (sqlite3_step(list_names_) == SQLITE_ROW) {
      // The view is only valid until the next step, so it is compared at once and copied through
      // text before stepping again.
      const std::string_view card_id = view(list_names_, 0);
      while (at < cards.size() && cards[at].card_id < card_id) ++at;
      if (at < cards.size() && cards[at].card_id == card_id) {
        cards[at].product_names.push_back(text(list_names_, 1));
      }
    }
    sqlite3_reset(list_names_);

    // at restarts at the first card because the notes query walks the cards from the start again.
    at = 0;
    while (sqlite3_step(list_notes_) == SQLITE_ROW) {
      const std::string_view card_id = view(list_notes_, 0);
      while (at < cards.size() && cards[at].card_id < card_id) ++at;
      if (at < cards.size() && cards[at].card_id == card_id) {
        cards[at].notes.push_back({text(list_notes_, 1), text(list_notes_, 2)});
      }
    }
    sqlite3_reset(list_notes_);
    return cards;
  }

  // The card row `card_id` alone, by its key: the least a read of one card costs.
  std::optional<service::db::CardRow> card_row(const std::string& card_id) {
    // Stays empty when no row has the key.
    std::optional<service::db::CardRow> card;
    bind_text(get_card_, 1, card_id);
    if (sqlite3_step(get_card_) == SQLITE_ROW) card = card_columns(get_card_);
    // Resetting frees get_card_ for the next lookup, which card() relies on when it calls this
    // first.
    sqlite3_reset(get_card_);
    return card;
  }

  // The card `card_id` with its product names and notes: the store's three keyed queries.
  std::optional<service::db::CardRow> card(const std::string& card_id) {
    std::optional<service::db::CardRow> card = card_row(card_id);
    // A missing card returns empty without running the two keyed list queries.
    if (!card) return card;
    // Names and notes are appended in the order the keyed queries return them.
    bind_text(card_names_, 1, card_id);
    while (sqlite3_step(card_names_) == SQLITE_ROW) {
      card->product_names.push_back(text(card_names_, 0));
    }
    sqlite3_reset(card_names_);
    bind_text(card_notes_, 1, card_id);
    while (sqlite3_step(card_notes_) == SQLITE_ROW) {
      card->notes.push_back({text(card_notes_, 0), text(card_notes_, 1)});
    }
    sqlite3_reset(card_notes_);
    return card;
  }

  void upsert_product(const std::string& product_id) {
    // The same id is bound to both parameters of kUpsertProduct.
    bind_text(upsert_product_, 1, product_id);
    bind_text(upsert_product_, 2, product_id);
    run(upsert_product_);
  }

  void upsert_unit(const service::db::SerialInstanceRow& unit) {
    // Five parameters in the order of kUpsertSerialInstance; the card id and assignment time may
    // be NULL.
    bind_text(upsert_unit_, 1, unit.serial_id);
    bind_text(upsert_unit_, 2, unit.product_id);
    bind_text(upsert_unit_, 3, unit.state);
    bind_optional(upsert_unit_, 4, unit.assigned_card_id);
    bind_optional(upsert_unit_, 5, unit.assigned_at);
    run(upsert_unit_);
  }

  // The statements of a unit's removal inside one savepoint: read the unit, read its card's
  // references, write them as `drop_refs` makes them, release the unit.
  template <class DropRefs>
  void remove_unit(const std::string& serial_id, DropRefs&& drop_refs) {
    // All steps of the removal share one savepoint, opened here and closed by end_.
    run(begin_);
    bind_text(get_unit_, 1, serial_id);
    std::optional<std::string> card_id;
    // Column 3 of the unit row is its assigned card; a missing unit or a NULL card leaves card_id
    // empty, and the card's references are not touched.
    if (sqlite3_step(get_unit_) == SQLITE_ROW) card_id = optional_text(get_unit_, 3);
    sqlite3_reset(get_unit_);
    if (card_id) {
      bind_text(get_refs_, 1, *card_id);
      std::optional<std::string> refs;
      // A card row with NULL references is left as it is.
      if (sqlite3_step(get_refs_) == SQLITE_ROW) refs = optional_text(get_refs_, 0);
      sqlite3_reset(get_refs_);
      if (refs) {
        // drop_refs receives the current references and returns their new text; the bind copies
        // it, so the returned temporary may be freed at once.
        bind_text(set_refs_, 1, drop_refs(*refs));
        bind_text(set_refs_, 2, *card_id);
        run(set_refs_);
      }
    }
    // Whatever was found above, the unit is written back as Available with its card and assignment
    // time set to NULL.
    update_unit(serial_id, "Available", std::nullopt, std::nullopt);
    run(end_);
  }

  void update_unit(const std::string& serial_id, const std::string& state,
                   const std::optional<std::string>& card_id,
                   const std::optional<std::string>& assigned_at) {
    // The key serial_id is parameter 4, after the three values it sets.
    bind_text(update_unit_, 1, state);
    bind_optional(update_unit_, 2, card_id);
    bind_optional(update_unit_, 3, assigned_at);
    bind_text(update_unit_, 4, serial_id);
    run(update_unit_);
  }

 private:
  // The card columns of the current row of a whole-card query.
  static service::db::CardRow card_columns(sqlite3_stmt* statement) {
    // Columns 0 to 13 must match the select lists of kListCards and kGetCard, which both feed
    // this.
    service::db::CardRow card;
    card.card_id = text(statement, 0);
    card.recipient_id = optional_text(statement, 1);
    card.recipient_name = optional_text(statement, 2);
    card.shopify_order_id = optional_text(statement, 3);
    card.shopify_customer_id = optional_text(statement, 4);
    card.email = optional_text(statement, 5);
    card.shipment_status = optional_text(statement, 6);
    card.shipment_status_date = optional_text(statement, 7);
    card.partial_data = sqlite3_column_int64(statement, 8) != 0;
    card.is_unassigned = sqlite3_column_int64(statement, 9) != 0;
    card.unassigned_customer_name = optional_text(statement, 10);
    // The type check tells a NULL timestamp apart from a stored 0.
    if (sqlite3_column_type(statement, 11) != SQLITE_NULL) {
      card.last_updated_at = sqlite3_column_int64(statement, 11);
    }
    // NULL references read back as an empty JSON array.
    card.product_refs_json = optional_text(statement, 12).value_or("[]");
    if (sqlite3_column_type(statement, 13) != SQLITE_NULL) {
      card.github_issue_number = sqlite3_column_int64(statement, 13);
    }
    return card;
  }

  // Passes the text's explicit length, so the string_view needs no terminating NUL.
  sqlite3_stmt* prepare(service::db::StoreSql sql) {
    const std::string_view text = service::db::store_sql_text(sql);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, text.data(), static_cast<int>(text.size()), &statement, nullptr) !=
        SQLITE_OK) {
      fail(sqlite3_errmsg(db_));
    }
    return statement;
  }
  // Only for statements that return no rows: a row result counts as failure, like any error.
  void run(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) fail(sqlite3_errmsg(db_));
    sqlite3_reset(statement);
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away right after binding;
  // the explicit size keeps any embedded NUL bytes.
  static void bind_text(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text64(statement, index, value.data(), value.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
  }
  static void bind_optional(sqlite3_stmt* statement, int index,
                            const std::optional<std::string>& value) {
    if (value) {
      bind_text(statement, index, *value);
    } else {
      sqlite3_bind_null(statement, index);
    }
  }
  static std::string_view view(sqlite3_stmt* statement, int index) {
    // The bytes stay valid only until the statement is stepped, reset or finalized.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))};
  }
  static std::string text(sqlite3_stmt* statement, int index) {
    return std::string(view(statement, index));
  }
  static std::optional<std::string> optional_text(sqlite3_stmt* statement, int index) {
    // The column type is checked first, so a NULL column and an empty string stay distinct.
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
    return text(statement, index);
  }

  std::optional<service::db::Connection> connection_;
  sqlite3* db_ = nullptr;
  // Savepoint pair shared by upsert_card and remove_unit.
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* end_ = nullptr;
  sqlite3_stmt* upsert_card_ = nullptr;
  sqlite3_stmt* delete_names_ = nullptr;
  sqlite3_stmt* insert_name_ = nullptr;
  sqlite3_stmt* select_notes_ = nullptr;
  sqlite3_stmt* insert_note_ = nullptr;
  sqlite3_stmt* list_cards_ = nullptr;
  sqlite3_stmt* list_names_ = nullptr;
  sqlite3_stmt* list_notes_ = nullptr;
  sqlite3_stmt* upsert_recipient_ = nullptr;
  sqlite3_stmt* get_card_ = nullptr;
  sqlite3_stmt* card_names_ = nullptr;
  sqlite3_stmt* card_notes_ = nullptr;
  sqlite3_stmt* get_unit_ = nullptr;
  sqlite3_stmt* get_refs_ = nullptr;
  sqlite3_stmt* set_refs_ = nullptr;
  sqlite3_stmt* update_unit_ = nullptr;
  sqlite3_stmt* upsert_product_ = nullptr;
  sqlite3_stmt* upsert_unit_ = nullptr;
};

}  // namespace bench_support

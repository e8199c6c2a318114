#include "service/db/sqlite.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/debug_form.h"
#include "common/utc_time.h"
#include "service/db/migrations.h"

namespace service::db {

enum class SqliteStore::Sql : std::size_t {
  kUpsertCard,
  kDeleteCardNames,
  kInsertCardName,
  kSelectCardNotes,
  kDeleteCardNote,
  kInsertNote,
  kListCards,
  kListCardNames,
  kListNotes,
  kListNotesForCard,
  kSetCardIssueNumber,
  kListUnsyncedNotes,
  kMarkNoteSynced,
  kUpsertRecipient,
  kListRecipients,
  kUpsertProduct,
  kListProducts,
  kDeleteProductUnits,
  kDeleteProduct,
  kUpsertSerialInstance,
  kGetSerialInstance,
  kUpdateSerialState,
  kQueuePendingEdit,
  kCount,
};

std::string_view SqliteStore::sql_text(Sql sql) {
  switch (sql) {
    case Sql::kUpsertCard:
      return "INSERT INTO cards (card_id, recipient_id, shopify_order_id, shopify_customer_id, "
             "recipient_name, email, shipment_status, shipment_status_date, partial_data, "
             "is_unassigned, unassigned_customer_name, last_updated_at, product_refs_json) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
             "ON CONFLICT(card_id) DO UPDATE SET recipient_id = excluded.recipient_id, "
             "shopify_order_id = excluded.shopify_order_id, "
             "shopify_customer_id = excluded.shopify_customer_id, "
             "recipient_name = excluded.recipient_name, email = excluded.email, "
             "shipment_status = excluded.shipment_status, "
             "shipment_status_date = excluded.shipment_status_date, "
             "partial_data = excluded.partial_data, is_unassigned = excluded.is_unassigned, "
             "unassigned_customer_name = excluded.unassigned_customer_name, "
             "last_updated_at = excluded.last_updated_at, "
             "product_refs_json = excluded.product_refs_json";
    case Sql::kDeleteCardNames:
      return "DELETE FROM card_product_names WHERE card_id = ?1";
    case Sql::kInsertCardName:
      return "INSERT INTO card_product_names (card_id, position, name) VALUES (?1, ?2, ?3)";
    case Sql::kSelectCardNotes:
      return "SELECT note_date, content FROM notes WHERE card_id = ?1";
    case Sql::kDeleteCardNote:
      return "DELETE FROM notes WHERE card_id = ?1 AND note_date = ?2 AND content = ?3";
    case Sql::kInsertNote:
      return "INSERT INTO notes (card_id, note_date, content) VALUES (?1, ?2, ?3)";
    case Sql::kListCards:
      return "SELECT card_id, recipient_id, recipient_name, shopify_order_id, "
             "shopify_customer_id, email, shipment_status, shipment_status_date, partial_data, "
             "is_unassigned, unassigned_customer_name, last_updated_at, product_refs_json, "
             "github_issue_number FROM cards ORDER BY card_id";
    case Sql::kListCardNames:
      return "SELECT card_id, name FROM card_product_names ORDER BY card_id, position";
    case Sql::kListNotes:
      return "SELECT card_id, note_date, content FROM notes ORDER BY card_id, id";
    case Sql::kListNotesForCard:
      return "SELECT note_date, content FROM notes WHERE card_id = ?1 ORDER BY id";
    case Sql::kSetCardIssueNumber:
      return "UPDATE cards SET github_issue_number = ?1 WHERE card_id = ?2";
    case Sql::kListUnsyncedNotes:
      return "SELECT id, note_date, content FROM notes WHERE card_id = ?1 AND synced_at IS NULL "
             "ORDER BY note_date, id";
    case Sql::kMarkNoteSynced:
      return "UPDATE notes SET synced_at = ?1 WHERE id = ?2";
    case Sql::kUpsertRecipient:
      return "INSERT INTO recipients (recipient_id, github_item_id, discord_username, "
             "discord_user_id, purpose, purpose_color, vision_rx_od, vision_rx_os, "
             "product_names, product_shopify_urls, avatar_hash, avatar_gh_sha) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
             "ON CONFLICT(recipient_id) DO UPDATE SET github_item_id = excluded.github_item_id, "
             "discord_username = excluded.discord_username, "
             "discord_user_id = COALESCE(excluded.discord_user_id, recipients.discord_user_id), "
             "purpose = excluded.purpose, purpose_color = excluded.purpose_color, "
             "vision_rx_od = excluded.vision_rx_od, vision_rx_os = excluded.vision_rx_os, "
             "product_names = excluded.product_names, "
             "product_shopify_urls = excluded.product_shopify_urls, "
             "avatar_hash = COALESCE(excluded.avatar_hash, recipients.avatar_hash), "
             "avatar_gh_sha = COALESCE(excluded.avatar_gh_sha, recipients.avatar_gh_sha)";
    case Sql::kListRecipients:
      return "SELECT recipient_id, github_item_id, purpose, purpose_color, vision_rx_od, "
             "vision_rx_os, product_names, product_shopify_urls, discord_username, "
             "discord_user_id, avatar_hash, avatar_gh_sha FROM recipients ORDER BY recipient_id";
    case Sql::kUpsertProduct:
      return "INSERT OR REPLACE INTO products (product_id, name, image_url, shopify_product_url, "
             "is_serializable, github_issue_number) VALUES (?1, ?2, ?3, ?4, 1, ?5)";
    case Sql::kListProducts:
      return "SELECT product_id, name, image_url, shopify_product_url, github_issue_number "
             "FROM products ORDER BY name, product_id";
    case Sql::kDeleteProductUnits:
      return "DELETE FROM serial_instances WHERE product_id = ?1";
    case Sql::kDeleteProduct:
      return "DELETE FROM products WHERE product_id = ?1";
    case Sql::kUpsertSerialInstance:
      return "INSERT INTO serial_instances (serial_id, product_id, state, assigned_card_id, "
             "assigned_at, github_issue_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
             "ON CONFLICT(serial_id, product_id) DO UPDATE SET "
             "assigned_card_id = COALESCE(serial_instances.assigned_card_id, "
             "excluded.assigned_card_id), "
             "assigned_at = COALESCE(serial_instances.assigned_at, excluded.assigned_at)";
    case Sql::kGetSerialInstance:
      return "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, "
             "github_issue_number FROM serial_instances WHERE serial_id = ?1";
    case Sql::kUpdateSerialState:
      return "UPDATE serial_instances SET state = ?1, assigned_card_id = ?2, assigned_at = ?3 "
             "WHERE serial_id = ?4";
    case Sql::kQueuePendingEdit:
      return "INSERT INTO pending_edits (entity_type, entity_id, edit_type, payload, created_at, "
             "retry_count) VALUES (?1, ?2, ?3, ?4, ?5, 0)";
    case Sql::kCount:
      break;
  }
  return {};
}

namespace {

// Parameter forms: texts bind as views, flags as 1 or 0, the rest as they are.
std::string_view param(const std::string& text) { return text; }
std::int64_t param(bool flag) { return flag ? 1 : 0; }
template <class T>
const T& param(const T& value) {
  return value;
}

DbResult<void> read_column(const Statement& statement, int index, std::string& out) {
  auto value = statement.column_text(index);
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

DbResult<void> read_column(const Statement& statement, int index, std::optional<std::string>& out) {
  auto value = statement.column_optional_text(index);
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

DbResult<void> read_column(const Statement& statement, int index, std::int64_t& out) {
  auto value = statement.column_int64(index);
  if (!value) return std::unexpected(value.error());
  out = *value;
  return {};
}

DbResult<void> read_column(const Statement& statement, int index,
                           std::optional<std::int64_t>& out) {
  auto value = statement.column_optional_int64(index);
  if (!value) return std::unexpected(value.error());
  out = *value;
  return {};
}

DbResult<void> read_column(const Statement& statement, int index, bool& out) {
  auto value = statement.column_int64(index);
  if (!value) return std::unexpected(value.error());
  out = *value != 0;
  return {};
}

template <class T>
bool contains(const std::vector<T>& values, const T& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

class SqliteStore::Lease {
 public:
  explicit Lease(Statement& statement) : statement_(&statement) {}
  Lease(Lease&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  Lease& operator=(Lease&&) = delete;
  ~Lease() {
    if (statement_ != nullptr) statement_->reset();
  }

  // Binds `args` to parameters 1, 2, ... in order.
  template <class... Args>
  DbResult<void> bind(const Args&... args) {
    DbResult<void> result;
    int index = 0;
    (void)((result = statement_->bind(++index, param(args))).has_value() && ...);
    return result;
  }

  // Binds `args`, runs the statement to its end and rewinds it for the next run.
  template <class... Args>
  DbResult<void> run(const Args&... args) {
    auto result = bind(args...);
    if (result) result = statement_->run();
    statement_->reset();
    return result;
  }

  DbResult<bool> step() { return statement_->step(); }

  // Reads columns 0, 1, ... of the current row into `fields`.
  template <class... Fields>
  DbResult<void> read(Fields&... fields) const {
    DbResult<void> result;
    int index = 0;
    (void)((result = read_column(*statement_, index++, fields)).has_value() && ...);
    return result;
  }

  // Steps through every row, handing each to `on_row` (which returns DbResult<void>).
  template <class OnRow>
  DbResult<void> for_each_row(OnRow&& on_row) {
    while (true) {
      auto row = step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return {};
      if (auto done = on_row(*this); !done) return done;
    }
  }

 private:
  Statement* statement_;
};

std::string OpenError::to_message() const {
  return std::visit([](const auto& error) { return error.to_message(); }, cause);
}

std::string OpenError::to_debug() const {
  if (const auto* error = std::get_if<DbError>(&cause)) {
    return common::debug_variant("Database", error->to_debug());
  }
  return common::debug_variant("Migration", std::get<MigrationError>(cause).to_debug());
}

std::expected<std::shared_ptr<SqliteStore>, OpenError> SqliteStore::open_in_memory() {
  auto connection = Connection::open_in_memory();
  if (!connection) return std::unexpected(OpenError{connection.error()});
  if (auto on = connection->execute_batch("PRAGMA foreign_keys = ON;"); !on) {
    return std::unexpected(OpenError{on.error()});
  }
  if (auto migrated = run_migrations(*connection, store_migrations()); !migrated) {
    return std::unexpected(OpenError{migrated.error()});
  }
  return std::shared_ptr<SqliteStore>(new SqliteStore(std::move(*connection)));
}

SqliteStore::SqliteStore(Connection connection)
    : connection_(std::move(connection)), statements_(static_cast<std::size_t>(Sql::kCount)) {}

DbResult<SqliteStore::Lease> SqliteStore::statement(Sql sql) {
  std::optional<Statement>& slot = statements_[static_cast<std::size_t>(sql)];
  if (!slot) {
    auto prepared = connection_.prepare(sql_text(sql));
    if (!prepared) return std::unexpected(prepared.error());
    slot.emplace(std::move(*prepared));
  }
  return Lease(*slot);
}

DbResult<void> SqliteStore::upsert_card(const CardRow& row) {
  std::lock_guard lock(mutex_);
  {
    auto upsert = statement(Sql::kUpsertCard);
    if (!upsert) return std::unexpected(upsert.error());
    auto done =
        upsert->run(row.card_id, row.recipient_id, row.shopify_order_id, row.shopify_customer_id,
                    row.recipient_name, row.email, row.shipment_status, row.shipment_status_date,
                    row.partial_data, row.is_unassigned, row.unassigned_customer_name,
                    row.last_updated_at, row.product_refs_json);
    if (!done) return done;
  }
  {
    auto remove = statement(Sql::kDeleteCardNames);
    if (!remove) return std::unexpected(remove.error());
    if (auto done = remove->run(row.card_id); !done) return done;
  }
  if (!row.product_names.empty()) {
    auto insert = statement(Sql::kInsertCardName);
    if (!insert) return std::unexpected(insert.error());
    for (std::size_t position = 0; position < row.product_names.size(); ++position) {
      auto done = insert->run(row.card_id, static_cast<std::int64_t>(position),
                              row.product_names[position]);
      if (!done) return done;
    }
  }

  std::vector<NoteEntry> stored;
  {
    auto select = statement(Sql::kSelectCardNotes);
    if (!select) return std::unexpected(select.error());
    if (auto bound = select->bind(row.card_id); !bound) return bound;
    auto read = select->for_each_row([&](Lease& current) {
      NoteEntry note;
      auto done = current.read(note.date, note.content);
      if (done) stored.push_back(std::move(note));
      return done;
    });
    if (!read) return read;
  }
  for (const NoteEntry& note : stored) {
    if (contains(row.notes, note)) continue;
    auto remove = statement(Sql::kDeleteCardNote);
    if (!remove) return std::unexpected(remove.error());
    if (auto done = remove->run(row.card_id, note.date, note.content); !done) return done;
  }
  for (const NoteEntry& note : row.notes) {
    if (contains(stored, note)) continue;
    auto insert = statement(Sql::kInsertNote);
    if (!insert) return std::unexpected(insert.error());
    if (auto done = insert->run(row.card_id, note.date, note.content); !done) return done;
  }
  return {};
}

DbResult<std::vector<CardRow>> SqliteStore::list_cards() {
  std::lock_guard lock(mutex_);
  std::vector<CardRow> cards;
  {
    auto select = statement(Sql::kListCards);
    if (!select) return std::unexpected(select.error());
    auto read = select->for_each_row([&](Lease& current) {
      CardRow& card = cards.emplace_back();
      std::optional<std::string> product_refs_json;
      auto done = current.read(card.card_id, card.recipient_id, card.recipient_name,
                               card.shopify_order_id, card.shopify_customer_id, card.email,
                               card.shipment_status, card.shipment_status_date, card.partial_data,
                               card.is_unassigned, card.unassigned_customer_name,
                               card.last_updated_at, product_refs_json, card.github_issue_number);
      card.product_refs_json = product_refs_json ? std::move(*product_refs_json) : "[]";
      return done;
    });
    if (!read) return std::unexpected(read.error());
  }

  // Queries 2 and 3 come ordered by card id like the cards, so one forward pass over the
  // cards attaches each row to its card.
  std::string card_id;
  {
    auto select = statement(Sql::kListCardNames);
    if (!select) return std::unexpected(select.error());
    std::size_t card = 0;
    auto read = select->for_each_row([&](Lease& current) {
      std::string name;
      auto done = current.read(card_id, name);
      if (!done) return done;
      while (card < cards.size() && cards[card].card_id < card_id) ++card;
      if (card < cards.size() && cards[card].card_id == card_id) {
        cards[card].product_names.push_back(std::move(name));
      }
      return done;
    });
    if (!read) return std::unexpected(read.error());
  }
  {
    auto select = statement(Sql::kListNotes);
    if (!select) return std::unexpected(select.error());
    std::size_t card = 0;
    auto read = select->for_each_row([&](Lease& current) {
      NoteEntry note;
      auto done = current.read(card_id, note.date, note.content);
      if (!done) return done;
      while (card < cards.size() && cards[card].card_id < card_id) ++card;
      if (card < cards.size() && cards[card].card_id == card_id) {
        cards[card].notes.push_back(std::move(note));
      }
      return done;
    });
    if (!read) return std::unexpected(read.error());
  }
  return cards;
}

DbResult<void> SqliteStore::add_note(std::string_view card_id, const NoteEntry& note) {
  std::lock_guard lock(mutex_);
  auto insert = statement(Sql::kInsertNote);
  if (!insert) return std::unexpected(insert.error());
  return insert->run(card_id, note.date, note.content);
}

DbResult<std::vector<NoteEntry>> SqliteStore::list_notes_for_card(std::string_view card_id) {
  std::lock_guard lock(mutex_);
  auto select = statement(Sql::kListNotesForCard);
  if (!select) return std::unexpected(select.error());
  if (auto bound = select->bind(card_id); !bound) return std::unexpected(bound.error());
  std::vector<NoteEntry> notes;
  auto read = select->for_each_row([&](Lease& current) {
    NoteEntry& note = notes.emplace_back();
    return current.read(note.date, note.content);
  });
  if (!read) return std::unexpected(read.error());
  return notes;
}

DbResult<void> SqliteStore::set_card_issue_number(std::string_view card_id,
                                                  std::int64_t issue_number) {
  std::lock_guard lock(mutex_);
  auto update = statement(Sql::kSetCardIssueNumber);
  if (!update) return std::unexpected(update.error());
  return update->run(issue_number, card_id);
}

DbResult<std::vector<UnsyncedNote>> SqliteStore::list_unsynced_notes(std::string_view card_id) {
  std::lock_guard lock(mutex_);
  auto select = statement(Sql::kListUnsyncedNotes);
  if (!select) return std::unexpected(select.error());
  if (auto bound = select->bind(card_id); !bound) return std::unexpected(bound.error());
  std::vector<UnsyncedNote> notes;
  auto read = select->for_each_row([&](Lease& current) {
    UnsyncedNote& note = notes.emplace_back();
    return current.read(note.rowid, note.note_date, note.content);
  });
  if (!read) return std::unexpected(read.error());
  return notes;
}

DbResult<void> SqliteStore::mark_note_synced(std::int64_t rowid, std::string_view synced_at) {
  std::lock_guard lock(mutex_);
  auto update = statement(Sql::kMarkNoteSynced);
  if (!update) return std::unexpected(update.error());
  return update->run(synced_at, rowid);
}

DbResult<void> SqliteStore::upsert_recipient(const RecipientRow& row) {
  std::lock_guard lock(mutex_);
  auto upsert = statement(Sql::kUpsertRecipient);
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->run(row.recipient_id, row.github_item_id, row.discord_username,
                     row.discord_user_id, row.purpose, row.purpose_color, row.vision_rx_od,
                     row.vision_rx_os, row.product_names, row.product_shopify_urls, row.avatar_hash,
                     row.avatar_gh_sha);
}

DbResult<std::vector<RecipientRow>> SqliteStore::list_recipients() {
  std::lock_guard lock(mutex_);
  auto select = statement(Sql::kListRecipients);
  if (!select) return std::unexpected(select.error());
  std::vector<RecipientRow> recipients;
  auto read = select->for_each_row([&](Lease& current) {
    RecipientRow& row = recipients.emplace_back();
    std::optional<std::string> product_names;
    std::optional<std::string> product_shopify_urls;
    auto done =
        current.read(row.recipient_id, row.github_item_id, row.purpose, row.purpose_color,
                     row.vision_rx_od, row.vision_rx_os, product_names, product_shopify_urls,
                     row.discord_username, row.discord_user_id, row.avatar_hash, row.avatar_gh_sha);
    row.product_names = product_names.value_or("");
    row.product_shopify_urls = product_shopify_urls.value_or("");
    return done;
  });
  if (!read) return std::unexpected(read.error());
  return recipients;
}

DbResult<void> SqliteStore::upsert_product(const ProductRow& row) {
  std::lock_guard lock(mutex_);
  auto upsert = statement(Sql::kUpsertProduct);
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->run(row.product_id, row.name, row.image_url, row.shopify_product_url,
                     row.github_issue_number);
}

DbResult<std::vector<ProductRow>> SqliteStore::list_products() {
  std::lock_guard lock(mutex_);
  auto select = statement(Sql::kListProducts);
  if (!select) return std::unexpected(select.error());
  std::vector<ProductRow> products;
  auto read = select->for_each_row([&](Lease& current) {
    ProductRow& row = products.emplace_back();
    return current.read(row.product_id, row.name, row.image_url, row.shopify_product_url,
                        row.github_issue_number);
  });
  if (!read) return std::unexpected(read.error());
  return products;
}

DbResult<void> SqliteStore::delete_product(std::string_view product_id) {
  std::lock_guard lock(mutex_);
  {
    auto remove = statement(Sql::kDeleteProductUnits);
    if (!remove) return std::unexpected(remove.error());
    if (auto done = remove->run(product_id); !done) return done;
  }
  auto remove = statement(Sql::kDeleteProduct);
  if (!remove) return std::unexpected(remove.error());
  return remove->run(product_id);
}

DbResult<void> SqliteStore::upsert_serial_instance(const SerialInstanceRow& row) {
  std::lock_guard lock(mutex_);
  auto upsert = statement(Sql::kUpsertSerialInstance);
  if (!upsert) return std::unexpected(upsert.error());
  return upsert->run(row.serial_id, row.product_id, row.state, row.assigned_card_id,
                     row.assigned_at, row.github_issue_number);
}

DbResult<std::optional<SerialInstanceRow>> SqliteStore::get_serial_instance(
    std::string_view serial_id) {
  std::lock_guard lock(mutex_);
  auto select = statement(Sql::kGetSerialInstance);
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
  std::lock_guard lock(mutex_);
  auto update = statement(Sql::kUpdateSerialState);
  if (!update) return std::unexpected(update.error());
  return update->run(state, assigned_card_id, assigned_at, serial_id);
}

DbResult<void> SqliteStore::queue_pending_edit(std::string_view entity_type,
                                               std::string_view entity_id,
                                               std::string_view edit_type,
                                               std::string_view payload) {
  std::lock_guard lock(mutex_);
  const std::string created_at =
      common::format_utc_seconds(common::unix_seconds(std::chrono::system_clock::now()));
  auto insert = statement(Sql::kQueuePendingEdit);
  if (!insert) return std::unexpected(insert.error());
  return insert->run(entity_type, entity_id, edit_type, payload, created_at);
}

}  // namespace service::db

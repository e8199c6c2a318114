#include "service/db/migrations.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "service/db/migration_runner.h"
#include "service/db/store_sql.h"
#include "test_support/store_access.h"

namespace service::db {
namespace {

using test_support::query;
using test_support::QueryRow;
using test_support::QueryRows;

// Turns nullptr into nullopt so an expected row can match a NULL returned by query, such as
// dflt_value for a column with no default.
QueryRow row(std::initializer_list<const char*> values) {
  QueryRow out;
  for (const char* value : values) {
    out.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  return out;
}

TEST(StoreMigrations, NamesAndLineEnds) {
  const std::vector<Migration> migrations = store_migrations();
  const char* const names[] = {
      "V001__initial_schema",      "V002__add_recipient_columns", "V003__add_avatar_hash",
      "V004__products_schema_fix", "V005__card_product_refs",     "V006__card_issue_and_note_sync",
      "V007__serial_state_rename",
  };
  ASSERT_EQ(migrations.size(), 7u);
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    const std::string& sql = migrations[i].sql;
    SCOPED_TRACE(migrations[i].name);
    EXPECT_EQ(migrations[i].name, names[i]);
    EXPECT_TRUE(sql.starts_with("-- "));
    // Indices 0 to 5 (V001 to V006) use CRLF, and index 6 (V007) uses LF.
    const bool crlf = i < 6;
    EXPECT_TRUE(sql.ends_with(crlf ? "\r\n" : "\n"));
    // Every '\n' must be preceded by '\r' exactly when the script is CRLF; the at > 0 test keeps
    // the check from reading before the first byte.
    for (std::size_t at = sql.find('\n'); at != std::string::npos; at = sql.find('\n', at + 1)) {
      EXPECT_EQ(at > 0 && sql[at - 1] == '\r', crlf) << "line end at byte " << at;
    }
    if (!crlf) {
      // An LF script may not hold a stray '\r' anywhere, not only before line ends.
      EXPECT_EQ(sql.find('\r'), std::string::npos);
    }
  }
}

// The schema as the migrations leave it: per table, each column as
// "name type notnull default pk" and each reference as "from>table.to on_delete".
TEST(StoreMigrations, SchemaMatchesTheTables) {
  auto store = test_support::open_store();
  const std::map<std::string, std::vector<QueryRow>> columns = {
      {"recipients",
       {row({"recipient_id", "TEXT", "0", nullptr, "1"}),
        row({"github_item_id", "TEXT", "0", nullptr, "0"}),
        row({"shopify_customer_id", "TEXT", "0", nullptr, "0"}),
        row({"discord_username", "TEXT", "0", nullptr, "0"}),
        row({"discord_user_id", "TEXT", "0", nullptr, "0"}),
        row({"version", "INTEGER", "1", "1", "0"}), row({"purpose", "TEXT", "0", nullptr, "0"}),
        row({"purpose_color", "TEXT", "0", nullptr, "0"}),
        row({"vision_rx_od", "TEXT", "0", nullptr, "0"}),
        row({"vision_rx_os", "TEXT", "0", nullptr, "0"}),
        row({"product_names", "TEXT", "0", nullptr, "0"}),
        row({"product_shopify_urls", "TEXT", "0", nullptr, "0"}),
        row({"avatar_hash", "TEXT", "0", nullptr, "0"}),
        row({"avatar_gh_sha", "TEXT", "0", nullptr, "0"})}},
      {"cards",
       {row({"card_id", "TEXT", "0", nullptr, "1"}),
        row({"recipient_id", "TEXT", "0", nullptr, "0"}),
        row({"shopify_order_id", "TEXT", "0", nullptr, "0"}),
        row({"shopify_customer_id", "TEXT", "0", nullptr, "0"}),
        row({"recipient_name", "TEXT", "0", nullptr, "0"}),
        row({"email", "TEXT", "0", nullptr, "0"}),
        row({"shipment_status", "TEXT", "0", nullptr, "0"}),
        row({"shipment_status_date", "TEXT", "0", nullptr, "0"}),
        row({"partial_data", "INTEGER", "1", "0", "0"}),
        row({"is_unassigned", "INTEGER", "1", "0", "0"}),
        row({"unassigned_customer_name", "TEXT", "0", nullptr, "0"}),
        row({"last_updated_at", "INTEGER", "0", nullptr, "0"}),
        row({"product_refs_json", "TEXT", "0", "'[]'", "0"}),
        row({"github_issue_number", "INTEGER", "0", nullptr, "0"})}},
      {"card_product_names",
       {row({"id", "INTEGER", "0", nullptr, "1"}), row({"card_id", "TEXT", "1", nullptr, "0"}),
        row({"position", "INTEGER", "1", nullptr, "0"}), row({"name", "TEXT", "1", nullptr, "0"})}},
      {"notes",
       {row({"id", "INTEGER", "0", nullptr, "1"}), row({"card_id", "TEXT", "1", nullptr, "0"}),
        row({"note_date", "TEXT", "1", nullptr, "0"}), row({"content", "TEXT", "1", nullptr, "0"}),
        row({"synced_at", "TEXT", "0", nullptr, "0"})}},
      {"products",
       {row({"product_id", "TEXT", "0", nullptr, "1"}), row({"name", "TEXT", "1", nullptr, "0"}),
        row({"image_url", "TEXT", "0", nullptr, "0"}),
        row({"shopify_product_url", "TEXT", "0", nullptr, "0"}),
        row({"is_serializable", "INTEGER", "1", "0", "0"}),
        row({"github_issue_id", "TEXT", "0", nullptr, "0"}),
        row({"github_issue_number", "INTEGER", "0", nullptr, "0"})}},
      {"serial_instances",
       {row({"serial_id", "TEXT", "1", nullptr, "1"}),
        row({"product_id", "TEXT", "1", nullptr, "2"}),
        row({"state", "TEXT", "1", "'Created'", "0"}),
        row({"assigned_card_id", "TEXT", "0", nullptr, "0"}),
        row({"assigned_at", "TEXT", "0", nullptr, "0"}),
        row({"github_issue_number", "INTEGER", "0", nullptr, "0"})}},
      {"archive_records",
       {row({"card_id", "TEXT", "0", nullptr, "1"}),
        row({"archive_state", "INTEGER", "1", "0", "0"}),
        row({"archived_at", "TEXT", "0", nullptr, "0"})}},
      {"pending_edits",
       {row({"id", "INTEGER", "0", nullptr, "1"}), row({"entity_type", "TEXT", "1", nullptr, "0"}),
        row({"entity_id", "TEXT", "1", nullptr, "0"}),
        row({"edit_type", "TEXT", "1", nullptr, "0"}), row({"payload", "TEXT", "1", nullptr, "0"}),
        row({"created_at", "TEXT", "1", nullptr, "0"}),
        row({"retry_count", "INTEGER", "1", "0", "0"}),
        row({"last_attempted_at", "TEXT", "0", nullptr, "0"})}},
  };
  // References are listed in "from" order to match the query's ORDER BY. The CASCADE links delete
  // a card's names and notes along with the card.
  const std::map<std::string, std::vector<QueryRow>> references = {
      {"recipients", {}},
      {"cards", {row({"recipient_id", "recipients", "recipient_id", "NO ACTION"})}},
      {"card_product_names", {row({"card_id", "cards", "card_id", "CASCADE"})}},
      {"notes", {row({"card_id", "cards", "card_id", "CASCADE"})}},
      {"products", {}},
      {"serial_instances",
       {row({"assigned_card_id", "cards", "card_id", "NO ACTION"}),
        row({"product_id", "products", "product_id", "NO ACTION"})}},
      {"archive_records", {row({"card_id", "cards", "card_id", "NO ACTION"})}},
      {"pending_edits", {}},
  };

  // Collects table names in the map's sorted order so they can be compared with the sorted
  // sqlite_schema listing below.
  std::vector<QueryRow> tables;
  for (const auto& [table, expected] : columns) {
    SCOPED_TRACE(table);
    tables.push_back(row({table.c_str()}));
    EXPECT_EQ(
        query(*store, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                          table + "') ORDER BY cid"),
        expected);
    EXPECT_EQ(query(*store,
                    "SELECT \"from\", \"table\", \"to\", on_delete FROM "
                    "pragma_foreign_key_list('" +
                        table + "') ORDER BY \"from\""),
              references.at(table));
    // A freshly opened store must hold no rows.
    EXPECT_EQ(query(*store, "SELECT count(*) FROM " + table), QueryRows{row({"0"})});
  }
  // Apart from SQLite's internal tables and the history table, the store has exactly the eight
  // tables above.
  EXPECT_EQ(
      query(*store,
            "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
            "AND name <> 'corvane_schema_history' ORDER BY name"),
      tables);
  EXPECT_EQ(query(*store,
                  "SELECT name FROM sqlite_schema WHERE type = 'table' AND sql LIKE "
                  "'%AUTOINCREMENT%' ORDER BY name"),
            (QueryRows{row({"card_product_names"}), row({"notes"}), row({"pending_edits"})}));
}

// Each history row holds version i+1, the migration's name, an applied_on time in UTC to the
// second with a trailing Z, and the decimal migration_checksum of its text. The opened store also
// reports foreign_keys as 1.
TEST(StoreMigrations, OpenRecordsSevenMigrationsWithForeignKeysOn) {
  auto store = test_support::open_store();
  const std::vector<Migration> migrations = store_migrations();
  const auto history =
      query(*store,
            "SELECT version, name, applied_on, checksum FROM corvane_schema_history "
            "ORDER BY version");
  ASSERT_EQ(history.size(), 7u);
  const std::regex utc_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  for (std::size_t i = 0; i < history.size(); ++i) {
    EXPECT_EQ(history[i][0], std::to_string(i + 1));
    EXPECT_EQ(history[i][1], migrations[i].name);
    EXPECT_TRUE(std::regex_match(history[i][2].value_or(""), utc_time))
        << history[i][2].value_or("NULL");
    EXPECT_EQ(history[i][3], std::to_string(migration_checksum(migrations[i].sql)));
  }
  EXPECT_EQ(query(*store, "PRAGMA foreign_keys"), QueryRows{row({"1"})});
}

// The store's own indexes stand beside the migrations, not among them: the history keeps
// exactly the seven, and the card-id lookups of an upsert use the indexes.
TEST(StoreMigrations, OpenCreatesCardIdIndexesOutsideTheHistory) {
  auto store = test_support::open_store();
  // A single row of "1,2,3,4,5,6,7" shows that creating the indexes added no version.
  EXPECT_EQ(query(*store, "SELECT group_concat(version) FROM corvane_schema_history"),
            QueryRows{row({"1,2,3,4,5,6,7"})});
  // sql IS NOT NULL leaves out the automatic indexes SQLite builds for keys, which have no SQL
  // text.
  EXPECT_EQ(query(*store,
                  "SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                  "NULL ORDER BY tbl_name"),
            (QueryRows{row({"card_product_names", "card_product_names_card_id"}),
                       row({"notes", "notes_card_id"})}));
  for (StoreSql sql :
       {StoreSql::kDeleteCardNames, StoreSql::kSelectCardNotes, StoreSql::kDeleteCardNote}) {
    // For each of these statements, the detail text of the query plan must name an index; that
    // text is the last column of each plan row.
    const QueryRows plan = query(*store, "EXPLAIN QUERY PLAN " + std::string(store_sql_text(sql)));
    std::string details;
    for (const QueryRow& step : plan) details += step.back().value_or("") + "\n";
    EXPECT_NE(details.find("INDEX"), std::string::npos) << store_sql_text(sql) << "\n" << details;
  }
}

// Applies the first six migrations, inserts one unit with the default state and one with an
// explicit state, then applies the seventh. Only the defaulted 'Created' row becomes 'Available'.
// A row inserted afterwards, still taking the column default, reads 'Created'.
TEST(StoreMigrations, UnitStateDefaultsToCreatedAndMigrationSevenRenamesIt) {
  auto connection = Connection::open_in_memory();
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->execute_batch("PRAGMA foreign_keys = ON;"));
  std::vector<Migration> migrations = store_migrations();
  // The seventh migration is copied before pop_back removes it from the list.
  const Migration last = migrations.back();
  migrations.pop_back();
  ASSERT_TRUE(run_migrations(*connection, migrations));
  ASSERT_TRUE(connection->execute_batch(
      "INSERT INTO products (product_id, name) VALUES ('p', 'P');"
      "INSERT INTO serial_instances (serial_id, product_id) VALUES ('SN-1', 'p');"
      "INSERT INTO serial_instances (serial_id, product_id, state) VALUES ('SN-2', 'p', "
      "'Delivered');"));
  const char* states = "SELECT serial_id, state FROM serial_instances ORDER BY serial_id";
  EXPECT_EQ(query(*connection, states),
            (QueryRows{row({"SN-1", "Created"}), row({"SN-2", "Delivered"})}));

  migrations.push_back(last);
  // Versions one to six are already recorded, so this run applies only the seventh.
  ASSERT_TRUE(run_migrations(*connection, migrations));
  EXPECT_EQ(query(*connection, states),
            (QueryRows{row({"SN-1", "Available"}), row({"SN-2", "Delivered"})}));
  ASSERT_TRUE(connection->execute_batch(
      "INSERT INTO serial_instances (serial_id, product_id) VALUES ('SN-3', 'p');"));
  EXPECT_EQ(query(*connection, "SELECT state FROM serial_instances WHERE serial_id = 'SN-3'"),
            QueryRows{row({"Created"})});
}

}  // namespace
}  // namespace service::db

// Test helpers for the store: direct access to its connection, for writing rows the store
// never writes and reading columns it never returns, and a small query reader.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/db/sql.h"
#include "service/db/sqlite.h"

namespace service::db {

// Reaches the store's connection. Only for single-threaded test code.
class SqliteStoreTestPeer {
 public:
  static Connection& connection(SqliteStore& store) NO_THREAD_SAFETY_ANALYSIS {
    return store.connection_;
  }
};

}  // namespace service::db

namespace test_support {

// One result row: every column as SQLite's text form of its value, NULL as none.
using QueryRow = std::vector<std::optional<std::string>>;
using QueryRows = std::vector<QueryRow>;

// Runs `sql` on `connection` and returns its rows; a failure fails the calling test.
inline std::vector<QueryRow> query(service::db::Connection& connection, std::string_view sql) {
  std::vector<QueryRow> rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection.raw(), sql.data(), static_cast<int>(sql.size()), &statement,
                         nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg(connection.raw());
    return rows;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    QueryRow& row = rows.emplace_back();
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        row.emplace_back();
        continue;
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      row.emplace_back(
          std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
  }
  if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(connection.raw());
  sqlite3_finalize(statement);
  return rows;
}

inline std::vector<QueryRow> query(service::db::SqliteStore& store, std::string_view sql) {
  return query(service::db::SqliteStoreTestPeer::connection(store), sql);
}

// Runs statements with no results on the store's connection; a failure fails the test.
inline void execute(service::db::SqliteStore& store, std::string_view sql) {
  auto done = service::db::SqliteStoreTestPeer::connection(store).execute_batch(sql);
  if (!done) ADD_FAILURE() << sql << ": " << done.error().to_debug();
}

// A card row with only its id set.
inline service::db::CardRow card(std::string card_id) {
  service::db::CardRow row;
  row.card_id = std::move(card_id);
  return row;
}

// A freshly opened store; a failure fails the test and aborts it.
inline std::shared_ptr<service::db::SqliteStore> open_store() {
  auto store = service::db::SqliteStore::open_in_memory();
  if (!store) {
    ADD_FAILURE() << store.error().to_debug();
    std::abort();
  }
  return *store;
}

}  // namespace test_support

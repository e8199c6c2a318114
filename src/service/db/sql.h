// A thin RAII layer over the SQLite C library: one connection, prepared statements with
// numbered parameters, and SQLite's own errors handed back unchanged as values.
//
// Thread-safety: a `Connection` and its statements are not thread-safe; callers serialise
// access (the store holds one mutex per operation). Statements must not outlive their
// connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace service::db {

// An error of the database exactly as SQLite reported it.
struct DbError {
  int code = SQLITE_ERROR;           // primary result code, e.g. SQLITE_CONSTRAINT
  int extended_code = SQLITE_ERROR;  // e.g. SQLITE_CONSTRAINT_FOREIGNKEY
  std::string message;               // SQLite's message text for this failure

  // The message form: SQLite's message text as it is.
  std::string to_message() const;
  // The debug form: DbError { code: 19, extended_code: 787, message: "<quoted message>" }.
  std::string to_debug() const;

  bool operator==(const DbError&) const = default;
};

template <class T>
using DbResult = std::expected<T, DbError>;

class Statement;

// An open SQLite connection; closes it when destroyed.
class Connection {
 public:
  // Opens a new, empty in-memory database.
  [[nodiscard]] static DbResult<Connection> open_in_memory();

  // Runs every statement of `sql` in turn (no parameters, results discarded).
  [[nodiscard]] DbResult<void> execute_batch(std::string_view sql);

  // Prepares the first statement of `sql`.
  [[nodiscard]] DbResult<Statement> prepare(std::string_view sql);

  // How many rows the last INSERT, UPDATE or DELETE that finished on this connection
  // changed (rows changed by triggers not counted).
  std::int64_t changes() const { return sqlite3_changes64(handle_.get()); }

  sqlite3* raw() const { return handle_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  explicit Connection(sqlite3* db) : handle_(db) {}
  std::unique_ptr<sqlite3, Closer> handle_;
};

// The error SQLite holds on `db` for the failing result `rc`.
DbError last_error(sqlite3* db, int rc);

// A prepared statement; finalised when destroyed.
class Statement {
 public:
  // Binding: `index` counts from 1. Optional values bind NULL when empty. Texts are bound
  // as copies, byte for byte (NUL bytes included); an empty text, whatever its data
  // pointer, binds the empty text, never NULL.
  [[nodiscard]] DbResult<void> bind(int index, std::string_view text);
  [[nodiscard]] DbResult<void> bind(int index, const std::optional<std::string>& text);
  [[nodiscard]] DbResult<void> bind(int index, std::int64_t value);
  [[nodiscard]] DbResult<void> bind(int index, const std::optional<std::int64_t>& value);

  // Advances to the next row: true when a row is ready, false when the statement is done.
  [[nodiscard]] DbResult<bool> step();
  // Steps until done; a statement that yields rows is an error here.
  [[nodiscard]] DbResult<void> run();
  // Clears bindings and rewinds, so the statement can run again.
  void reset();
  // Runs the statement to its end and rewinds it, discarding any rows and any error: for
  // undoing work on a path that is already failing, where there is no one left to tell.
  void run_quietly() noexcept;

  // Column readers for the current row, `index` counting from 0. A column whose stored type
  // does not fit the field (for example a NULL or a number where text is required) gives
  // SQLite's SQLITE_MISMATCH error.
  [[nodiscard]] DbResult<std::string> column_text(int index) const;
  [[nodiscard]] DbResult<std::optional<std::string>> column_optional_text(int index) const;
  [[nodiscard]] DbResult<std::int64_t> column_int64(int index) const;
  [[nodiscard]] DbResult<std::optional<std::int64_t>> column_optional_int64(int index) const;

 private:
  friend class Connection;
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), handle_(statement) {}
  [[nodiscard]] DbResult<void> check_bind(int rc) const;
  DbError mismatch(int index, std::string_view wanted) const;

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> handle_;
};

}  // namespace service::db

/*
 * Wraps the SQLite C API in calls that return DbResult instead of raw codes. Connection opens the
 * in-memory database, runs batches and prepares statements. Each Statement binds parameters by
 * index, steps through rows and reads typed columns. Every failing code becomes a DbError through
 * last_error, which reconciles the code a call returned with the connection's own error state.
 */
#include "service/db/sql.h"

#include <climits>

#include "common/debug_form.h"

namespace service::db {

std::string DbError::to_message() const { return message; }

std::string DbError::to_debug() const {
  return common::debug_struct("DbError", {{"code", std::to_string(code)},
                                          {"extended_code", std::to_string(extended_code)},
                                          {"message", common::debug_quote(message)}});
}

// The low byte of an extended code is the primary code: an rc of 19 with a stored extended code of
// 1555 keeps 1555, since 1555 & 0xff is 19, while a stored code whose low byte differs is replaced
// by rc.
DbError last_error(sqlite3* db, int rc) {
  DbError error;
  error.extended_code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  // The connection's code can be stale when `rc` came from elsewhere (e.g. a bind).
  if ((error.extended_code & 0xff) != (rc & 0xff)) error.extended_code = rc;
  error.code = error.extended_code & 0xff;
  // The connection's message is used only when it belongs to the chosen code; otherwise SQLite's
  // generic text for rc is used.
  const char* text = db != nullptr && error.extended_code == sqlite3_extended_errcode(db)
                         ? sqlite3_errmsg(db)
                         : sqlite3_errstr(rc);
  error.message = text != nullptr ? text : "";
  return error;
}

DbResult<Connection> Connection::open_in_memory() {
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is wrapped before rc is checked, since sqlite3_open_v2 can set a handle even when
  // it fails, and last_error reads its message.
  Connection connection(db);
  if (rc != SQLITE_OK) return std::unexpected(last_error(db, rc));
  // From here on, codes returned by calls carry extended values, matching what
  // sqlite3_extended_errcode reports.
  sqlite3_extended_result_codes(db, 1);
  return connection;
}

DbResult<void> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated string, which a string_view does not promise; it runs each
  // statement in turn and stops at the first failure.
  std::string text(sql);
  const int rc = sqlite3_exec(raw(), text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(last_error(raw(), rc));
  return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  // sqlite3_prepare_v2 takes the length as an int, so longer text is refused with SQLITE_TOOBIG
  // rather than truncated.
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected(DbError{SQLITE_TOOBIG, SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG)});
  }
  sqlite3_stmt* statement = nullptr;
  // Only the first statement of sql is compiled; any text after it is ignored, because the tail
  // pointer is not requested.
  const int rc =
      sqlite3_prepare_v2(raw(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return std::unexpected(last_error(raw(), rc));
  }
  return Statement(raw(), statement);
}

DbResult<void> Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) return std::unexpected(last_error(db_, rc));
  return {};
}

DbResult<void> Statement::bind(int index, std::string_view text) {
  // SQLite binds NULL for a null pointer, and an empty view may have one: an empty text
  // is still a text.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the view may end as soon as this call
  // returns.
  return check_bind(
      sqlite3_bind_text64(handle_.get(), index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

DbResult<void> Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) return check_bind(sqlite3_bind_null(handle_.get(), index));
  return bind(index, std::string_view(*text));
}

DbResult<void> Statement::bind(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(handle_.get(), index, value));
}

DbResult<void> Statement::bind(int index, const std::optional<std::int64_t>& value) {
  if (!value) return check_bind(sqlite3_bind_null(handle_.get(), index));
  return bind(index, *value);
}

DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(handle_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(last_error(db_, rc));
}

// For statements without results: a returned row is reported as SQLITE_MISUSE and the statement is
// left mid-step.
DbResult<void> Statement::run() {
  auto row = step();
  if (!row) return std::unexpected(row.error());
  if (*row) {
    return std::unexpected(
        DbError{SQLITE_MISUSE, SQLITE_MISUSE, "statement returned rows where none were expected"});
  }
  return {};
}

void Statement::reset() {
  sqlite3_reset(handle_.get());
  sqlite3_clear_bindings(handle_.get());
}

// Step errors are ignored; the loop drains rows until a non-row result, then resets and clears the
// bindings so the statement can be reused.
void Statement::run_quietly() noexcept {
  while (sqlite3_step(handle_.get()) == SQLITE_ROW) {
  }
  reset();
}

DbError Statement::mismatch(int index, std::string_view wanted) const {
  return DbError{SQLITE_MISMATCH, SQLITE_MISMATCH,
                 "column " + std::to_string(index) + " cannot be read as " + std::string(wanted)};
}

DbResult<std::string> Statement::column_text(int index) const {
  // No type coercion: an integer or NULL column fails with SQLITE_MISMATCH instead of being
  // converted to text.
  if (sqlite3_column_type(handle_.get(), index) != SQLITE_TEXT)
    return std::unexpected(mismatch(index, "text"));
  const auto* bytes = sqlite3_column_text(handle_.get(), index);
  // The size is read after sqlite3_column_text, so it counts the bytes just fetched; embedded NUL
  // bytes are kept by the sized string constructor.
  const int size = sqlite3_column_bytes(handle_.get(), index);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

DbResult<std::optional<std::string>> Statement::column_optional_text(int index) const {
  // NULL becomes an empty optional; any other non-text type still fails through column_text.
  if (sqlite3_column_type(handle_.get(), index) == SQLITE_NULL) return std::optional<std::string>();
  auto text = column_text(index);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

DbResult<std::int64_t> Statement::column_int64(int index) const {
  if (sqlite3_column_type(handle_.get(), index) != SQLITE_INTEGER) {
    return std::unexpected(mismatch(index, "integer"));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(handle_.get(), index));
}

DbResult<std::optional<std::int64_t>> Statement::column_optional_int64(int index) const {
  if (sqlite3_column_type(handle_.get(), index) == SQLITE_NULL)
    return std::optional<std::int64_t>();
  auto value = column_int64(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::int64_t>(*value);
}

}  // namespace service::db

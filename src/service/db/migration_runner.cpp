/*
 * Validates a set of named SQL migrations, compares them with the history table in the same
 * database, and applies the missing ones. run_migrations drives the flow. parse_version checks
 * each name and keys the set by version, and read_history loads the recorded rows. Each recorded
 * row is then matched to a given migration by version, and to its text by migration_checksum.
 * apply runs each unrecorded migration together with its history row inside its own transaction.
 * MigrationError's two visitors turn each failure case into a sentence or a debug form.
 */
#include "service/db/migration_runner.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <optional>

#include "common/debug_form.h"
#include "common/utc_time.h"

namespace service::db {
namespace {

// The version of a "V<digits>__<description>" name, or none for any other form.
std::optional<std::int64_t> parse_version(std::string_view name) {
  // Anything not starting with an upper-case V is rejected before any digit is read.
  if (name.size() < 2 || name[0] != 'V') return std::nullopt;
  std::size_t end = 1;
  std::int64_t version = 0;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') {
    const int digit = name[end] - '0';
    // Rejects the digit that would push the value past the int64 maximum, checked before
    // multiplying so the arithmetic itself never overflows; leading zeros are accepted, so "V001"
    // and "V1" both give 1 and collide as a DuplicateVersion.
    if (version > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    version = version * 10 + digit;
    ++end;
  }
  // Needs at least one digit, "__" right after the digits and a non-empty description: "V12__init"
  // gives 12, while "V__init", "V12_init" and "V12__" give none.
  if (end == 1 || name.substr(end, 2) != "__" || end + 2 == name.size()) return std::nullopt;
  return version;
}

struct Recorded {
  std::string name;
  std::string checksum;
};

// Loads every history row into a map keyed by version; a NULL or non-text name or checksum, or a
// non-integer version, makes column_text or column_int64 fail and ends the read with that error.
[[nodiscard]] std::expected<std::map<std::int64_t, Recorded>, DbError> read_history(
    Connection& connection) {
  auto select = connection.prepare("SELECT version, name, checksum FROM " +
                                   std::string(kMigrationHistoryTable) + " ORDER BY version");
  if (!select) return std::unexpected(select.error());
  std::map<std::int64_t, Recorded> recorded;
  while (true) {
    auto row = select->step();
    if (!row) return std::unexpected(row.error());
    // step returned no row: the select is exhausted, so the collected history is complete.
    if (!*row) return recorded;
    auto version = select->column_int64(0);
    if (!version) return std::unexpected(version.error());
    auto name = select->column_text(1);
    if (!name) return std::unexpected(name.error());
    auto checksum = select->column_text(2);
    if (!checksum) return std::unexpected(checksum.error());
    // The version column is the table's primary key, so emplace never meets a duplicate key here.
    recorded.emplace(*version, Recorded{std::move(*name), std::move(*checksum)});
  }
}

// Runs the migration's statements and records it, as one transaction.
[[nodiscard]] DbResult<void> apply(Connection& connection, std::int64_t version,
                                   const Migration& migration) {
  // The migration body and its history insert share one failure path, so either error leads to the
  // rollback below.
  auto applied = [&]() -> DbResult<void> {
    if (auto done = connection.execute_batch(migration.sql); !done) return done;
    auto insert =
        connection.prepare("INSERT INTO " + std::string(kMigrationHistoryTable) +
                           " (version, name, applied_on, checksum) VALUES (?1, ?2, ?3, ?4)");
    if (!insert) return std::unexpected(insert.error());
    const std::string applied_on =
        common::format_utc_seconds(common::unix_seconds(std::chrono::system_clock::now()));
    // The checksum is stored as the decimal text of the unsigned hash, and run_migrations later
    // compares it as text against the same to_string form.
    const std::string checksum = std::to_string(migration_checksum(migration.sql));
    if (auto bound = insert->bind(1, version); !bound) return bound;
    if (auto bound = insert->bind(2, std::string_view(migration.name)); !bound) return bound;
    if (auto bound = insert->bind(3, std::string_view(applied_on)); !bound) return bound;
    if (auto bound = insert->bind(4, std::string_view(checksum)); !bound) return bound;
    return insert->run();
  };
  // If BEGIN fails nothing has run, so the error is returned without a rollback.
  if (auto begun = connection.execute_batch("BEGIN"); !begun) return begun;
  auto done = applied();
  // COMMIT runs only after the body and the history row both succeeded; a failed COMMIT falls
  // through to the rollback like any other error.
  if (done) done = connection.execute_batch("COMMIT");
  // The rollback's own result is dropped so the caller sees the error that caused it.
  if (!done) (void)connection.execute_batch("ROLLBACK");
  return done;
}

std::string quoted_pair(std::int64_t version, const std::string& name) {
  return "version: " + std::to_string(version) + ", name: " + common::debug_quote(name);
}

}  // namespace

// Each byte is XORed in before the multiply; swapping the two steps would change every recorded
// checksum and fail every applied migration with ChecksumMismatch.
std::uint64_t migration_checksum(std::string_view sql) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char byte : sql) {
    // The cast keeps bytes above 0x7f from sign-extending into the upper bits, so the hash depends
    // only on the byte values.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Each alternative of cause needs its own overload, since std::visit does not compile otherwise; a
// new case in MigrationError needs an operator here and in to_debug.
std::string MigrationError::to_message() const {
  struct Visitor {
    std::string operator()(const DbError& e) const {
      return "migration history failed: " + e.to_message();
    }
    std::string operator()(const InvalidName& e) const {
      return "invalid migration name " + common::debug_quote(e.name);
    }
    std::string operator()(const DuplicateVersion& e) const {
      return "two migrations share version " + std::to_string(e.version);
    }
    std::string operator()(const ChecksumMismatch& e) const {
      return "applied migration " + common::debug_quote(e.name) + " (version " +
             std::to_string(e.version) + ") differs from its text: checksum " + e.recorded +
             " recorded, " + e.expected + " now";
    }
    std::string operator()(const MissingMigration& e) const {
      return "applied migration " + common::debug_quote(e.name) + " (version " +
             std::to_string(e.version) + ") is missing";
    }
    std::string operator()(const Failed& e) const {
      return "migration " + common::debug_quote(e.name) + " failed: " + e.error.to_message();
    }
  };
  return std::visit(Visitor{}, cause);
}

// Single-payload cases use debug_variant; the cases with several fields use a brace form built
// from quoted_pair.
std::string MigrationError::to_debug() const {
  struct Visitor {
    std::string operator()(const DbError& e) const {
      return common::debug_variant("Database", e.to_debug());
    }
    std::string operator()(const InvalidName& e) const {
      return common::debug_variant("InvalidName", common::debug_quote(e.name));
    }
    std::string operator()(const DuplicateVersion& e) const {
      return common::debug_variant("DuplicateVersion", std::to_string(e.version));
    }
    std::string operator()(const ChecksumMismatch& e) const {
      return "ChecksumMismatch { " + quoted_pair(e.version, e.name) +
             ", recorded: " + common::debug_quote(e.recorded) +
             ", expected: " + common::debug_quote(e.expected) + " }";
    }
    std::string operator()(const MissingMigration& e) const {
      return "MissingMigration { " + quoted_pair(e.version, e.name) + " }";
    }
    std::string operator()(const Failed& e) const {
      return "Failed { " + quoted_pair(e.version, e.name) + ", error: " + e.error.to_debug() + " }";
    }
  };
  return std::visit(Visitor{}, cause);
}

// All names are checked before the database is touched, so an invalid or duplicate name leaves the
// database unchanged, without even creating the history table.
std::expected<void, MigrationError> run_migrations(Connection& connection,
                                                   const std::vector<Migration>& migrations) {
  // Pointers into migrations stay valid for the whole call because the vector is only read; the
  // ordered map gives the apply loop ascending version order.
  std::map<std::int64_t, const Migration*> by_version;
  for (const Migration& migration : migrations) {
    const auto version = parse_version(migration.name);
    if (!version)
      return std::unexpected(MigrationError{MigrationError::InvalidName{migration.name}});
    if (!by_version.emplace(*version, &migration).second) {
      return std::unexpected(MigrationError{MigrationError::DuplicateVersion{*version}});
    }
  }

  // Creating the history table runs outside any transaction, so the table stays even when a later
  // check fails.
  if (auto created = connection.execute_batch(
          "CREATE TABLE IF NOT EXISTS " + std::string(kMigrationHistoryTable) +
          " (version INTEGER PRIMARY KEY, name TEXT, applied_on TEXT, checksum TEXT)");
      !created) {
    return std::unexpected(MigrationError{created.error()});
  }
  auto recorded = read_history(connection);
  if (!recorded) return std::unexpected(MigrationError{recorded.error()});

  // Every recorded row must still be in the given set with the same text before anything new is
  // applied; one mismatch stops the run with nothing applied.
  for (const auto& [version, entry] : *recorded) {
    const auto given = by_version.find(version);
    if (given == by_version.end()) {
      return std::unexpected(MigrationError{MigrationError::MissingMigration{version, entry.name}});
    }
    const std::string expected = std::to_string(migration_checksum(given->second->sql));
    if (entry.checksum != expected) {
      return std::unexpected(MigrationError{
          MigrationError::ChecksumMismatch{version, entry.name, entry.checksum, expected}});
    }
  }

  for (const auto& [version, migration] : by_version) {
    // Any unrecorded version is applied, including one lower than versions already recorded: with
    // 1 and 3 recorded and 1 to 4 given, 2 and then 4 are applied.
    if (recorded->contains(version)) continue;
    // A failed migration stops the loop; those applied before it keep their history rows and are
    // skipped on the next run.
    if (auto applied = apply(connection, version, *migration); !applied) {
      return std::unexpected(
          MigrationError{MigrationError::Failed{version, migration->name, applied.error()}});
    }
  }
  return {};
}

}  // namespace service::db

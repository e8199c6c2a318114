// The schema-migration runner: applies ordered, named SQL migrations to a connection once
// each and records every applied migration, with a checksum of its text, in a history table.
//
// A migration's name is "V", its version number, two underscores and a description
// ("V001__initial_schema"); the version is taken from the digits. The runner creates its
// history table when missing, checks every recorded migration against the given set (same
// version present, same checksum of the exact text bytes, line ends included), then applies
// each missing migration in version order. Each migration runs by itself, together with its
// history row, so a failing migration leaves nothing of itself and the ones before it stay
// recorded.
//
// Thread-safety: the runner holds no state; callers serialise use of the connection.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "service/db/sql.h"

namespace service::db {

// One migration: its name and its SQL text (one or more statements).
struct Migration {
  std::string name;
  std::string sql;
};

// The table in which the runner records applied migrations: version INTEGER PRIMARY KEY,
// name TEXT, applied_on TEXT (UTC time text), checksum TEXT (unsigned 64-bit, decimal).
inline constexpr std::string_view kMigrationHistoryTable = "corvane_schema_history";

// The checksum recorded for a migration text: FNV-1a 64 over its exact bytes.
std::uint64_t migration_checksum(std::string_view sql);

// Why a run stopped.
struct MigrationError {
  // A name without the "V<digits>__<description>" form, or a version past 64 bits.
  struct InvalidName {
    std::string name;
  };
  // Two migrations of the given set share a version.
  struct DuplicateVersion {
    std::int64_t version = 0;
  };
  // A recorded migration's checksum differs from the checksum of the given text.
  struct ChecksumMismatch {
    std::int64_t version = 0;
    std::string name;      // as recorded
    std::string recorded;  // recorded checksum
    std::string expected;  // checksum of the given text
  };
  // A recorded migration is not in the given set.
  struct MissingMigration {
    std::int64_t version = 0;
    std::string name;  // as recorded
  };
  // A statement of a migration failed; the migration is not applied.
  struct Failed {
    std::int64_t version = 0;
    std::string name;
    DbError error;
  };

  // Failures on the history table itself carry SQLite's error alone.
  std::variant<DbError, InvalidName, DuplicateVersion, ChecksumMismatch, MissingMigration, Failed>
      cause;

  // A sentence naming the failure, with SQLite's message where there is one.
  std::string to_message() const;
  // The variant name followed by its payload in debug form.
  std::string to_debug() const;
};

// Brings `connection` up to the latest version of `migrations` (any order; applied by
// version). Returns the first failure; the migrations applied before it stay applied.
[[nodiscard]] std::expected<void, MigrationError> run_migrations(
    Connection& connection, const std::vector<Migration>& migrations);

}  // namespace service::db

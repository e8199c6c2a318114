/*
 * Tests run_migrations and migration_checksum on an in-memory SQLite connection. The fixture turns
 * foreign keys on and applies store_migrations() in SetUp, so each test starts with the seven
 * versions already recorded in corvane_schema_history. Tests then run again with a changed list
 * and check the history through query. The cases cover a rerun that applies only new versions, an
 * edited or missing applied migration that stops the run with a typed MigrationError before
 * anything new is applied, a failing migration that leaves none of its own changes, rejection of
 * malformed names and shared versions, and execution in version order rather than list order.
 */
#include "service/db/migration_runner.h"

#include <gtest/gtest.h>

#include "service/db/migrations.h"
#include "test_support/store_access.h"

namespace service::db {
namespace {

using test_support::query;
using test_support::QueryRows;

// A connection that already holds the store's seven migrations.
class MigrationRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open_in_memory();
    ASSERT_TRUE(opened);
    // The connection lives in an optional because it exists only once open_in_memory succeeds.
    connection_.emplace(std::move(*opened));
    ASSERT_TRUE(connection_->execute_batch("PRAGMA foreign_keys = ON;"));
    ASSERT_TRUE(run_migrations(*connection_, store_migrations()));
  }

  QueryRows versions() {
    return query(*connection_, "SELECT version FROM corvane_schema_history ORDER BY version");
  }

  std::optional<Connection> connection_;
};

// The hash is FNV-1a 64 over the raw bytes; these cases cover an input with no bytes, one byte and
// several bytes.
TEST_F(MigrationRunner, ChecksumIsFnv1a64OfTheBytes) {
  EXPECT_EQ(migration_checksum(""), 14695981039346656037ULL);
  EXPECT_EQ(migration_checksum("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(migration_checksum("foobar"), 0x85944171f73967e8ULL);
}

TEST_F(MigrationRunner, RerunAppliesOnlyNewMigrations) {
  std::vector<Migration> migrations = store_migrations();
  ASSERT_TRUE(run_migrations(*connection_, migrations));
  EXPECT_EQ(versions().size(), 7u);

  // The version comes from the digits in the name, so this row must be recorded as version 8.
  migrations.push_back({"V008__extra", "-- extra\nCREATE TABLE extra (x TEXT);\n"});
  ASSERT_TRUE(run_migrations(*connection_, migrations));
  EXPECT_EQ(versions().size(), 8u);
  EXPECT_EQ(query(*connection_, "SELECT name FROM corvane_schema_history WHERE version = 8"),
            QueryRows{{"V008__extra"}});
}

TEST_F(MigrationRunner, ChangedTextOfAnAppliedMigrationStopsTheRun) {
  std::vector<Migration> migrations = store_migrations();
  // Only the line ends change.
  std::string& sql = migrations[2].sql;
  // Erases the '\r' of each CRLF. Because erase shifts the text left, the next search starts at
  // the old '\n'. For example, "a\r\nb" finds 1, becomes "a\nb", and the search from 1 then finds
  // nothing.
  for (std::size_t at = sql.find("\r\n"); at != std::string::npos; at = sql.find("\r\n", at)) {
    sql.erase(at, 1);
  }
  // A new version is added so the test can show it is not applied once the check fails.
  migrations.push_back({"V008__extra", "CREATE TABLE extra (x TEXT);\n"});

  auto result = run_migrations(*connection_, migrations);
  ASSERT_FALSE(result);
  const auto* mismatch = std::get_if<MigrationError::ChecksumMismatch>(&result.error().cause);
  ASSERT_NE(mismatch, nullptr) << result.error().to_debug();
  EXPECT_EQ(mismatch->version, 3);
  EXPECT_EQ(mismatch->name, "V003__add_avatar_hash");
  // recorded is the stored checksum of the original text and expected is the checksum of the
  // edited text, both as decimal strings.
  EXPECT_EQ(mismatch->recorded, std::to_string(migration_checksum(store_migrations()[2].sql)));
  EXPECT_EQ(mismatch->expected, std::to_string(migration_checksum(sql)));
  EXPECT_EQ(versions().size(), 7u) << "nothing after the check is applied";
  EXPECT_TRUE(result.error().to_debug().starts_with(
      "ChecksumMismatch { version: 3, name: \"V003__add_avatar_hash\", recorded: \""));
}

TEST_F(MigrationRunner, RecordedMigrationMissingFromTheSetStopsTheRun) {
  std::vector<Migration> migrations = store_migrations();
  // Drops V007, which is already recorded, so the database holds a version the list no longer has.
  migrations.pop_back();
  auto result = run_migrations(*connection_, migrations);
  ASSERT_FALSE(result);
  const auto* missing = std::get_if<MigrationError::MissingMigration>(&result.error().cause);
  ASSERT_NE(missing, nullptr) << result.error().to_debug();
  EXPECT_EQ(missing->version, 7);
  EXPECT_EQ(missing->name, "V007__serial_state_rename");
  EXPECT_EQ(result.error().to_debug(),
            "MissingMigration { version: 7, name: \"V007__serial_state_rename\" }");
  EXPECT_EQ(result.error().to_message(),
            "applied migration \"V007__serial_state_rename\" (version 7) is missing");
}

TEST_F(MigrationRunner, FailingMigrationLeavesNothingOfItself) {
  std::vector<Migration> migrations = store_migrations();
  // The second statement is a syntax error. The table from the first statement must not remain,
  // and V009 must never run.
  migrations.push_back({"V008__half", "CREATE TABLE half (x TEXT);\nCREATE TABLE broken (;\n"});
  migrations.push_back({"V009__after", "CREATE TABLE after_half (x TEXT);\n"});

  auto result = run_migrations(*connection_, migrations);
  ASSERT_FALSE(result);
  const auto* failed = std::get_if<MigrationError::Failed>(&result.error().cause);
  ASSERT_NE(failed, nullptr) << result.error().to_debug();
  EXPECT_EQ(failed->version, 8);
  EXPECT_EQ(failed->error.code, SQLITE_ERROR);
  EXPECT_EQ(versions().size(), 7u);
  EXPECT_TRUE(
      query(*connection_, "SELECT name FROM sqlite_schema WHERE name IN ('half', 'after_half')")
          .empty());
}

TEST_F(MigrationRunner, RejectsMalformedNamesAndSharedVersions) {
  // In order, these lack the leading V, lack digits, put a letter before the digits, use a single
  // underscore, have nothing after the underscores, or give a version too large for a 64-bit
  // integer.
  const char* const bad_names[] = {"001__x", "V__x", "Vx1__x",
                                   "V1_x",   "V1__", "V99999999999999999999__x"};
  for (const char* name : bad_names) {
    auto result = run_migrations(*connection_, {{name, "SELECT 1;\n"}});
    ASSERT_FALSE(result) << name;
    const auto* invalid = std::get_if<MigrationError::InvalidName>(&result.error().cause);
    ASSERT_NE(invalid, nullptr) << result.error().to_debug();
    EXPECT_EQ(invalid->name, name);
  }
  // Leading zeros are ignored, so V10 and V010 both parse to 10 and clash.
  auto result = run_migrations(*connection_, {{"V10__a", "SELECT 1;"}, {"V010__b", "SELECT 1;"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_debug(), "DuplicateVersion(10)");
}

TEST_F(MigrationRunner, VersionOrderNotListOrderDecides) {
  // A fresh connection without the fixture's migrations. V2 is listed first and would fail if it
  // ran first, because table t would not exist yet.
  auto fresh = Connection::open_in_memory();
  ASSERT_TRUE(fresh);
  // Version 2 reads the table that version 1 creates.
  ASSERT_TRUE(run_migrations(*fresh, {{"V2__fill", "INSERT INTO t VALUES (1);"},
                                      {"V1__create", "CREATE TABLE t (x INTEGER);"}}));
  EXPECT_EQ(query(*fresh, "SELECT x FROM t"), QueryRows{{"1"}});
}

}  // namespace
}  // namespace service::db

/*
 * Builds the store's migration list in code: each migration is a name and a text joined from
 * literal lines by text with a chosen line end. store_migrations returns a fresh vector on each
 * call, in ascending version order, for run_migrations to validate and apply. Every byte of each
 * text feeds the checksum recorded when it is applied, SQL comment lines and line ends included.
 * The lines here must therefore stay byte for byte as they are once a database holds them.
 */
#include "service/db/migrations.h"

#include <initializer_list>
#include <string_view>

namespace service::db {
namespace {

// The lines of a migration text, each ended by `line_end`.
std::string text(std::string_view line_end, std::initializer_list<std::string_view> lines) {
  // Every line, the last one included, gets line_end after it, so {"a", "b"} with kCrLf gives
  // "a\r\nb\r\n"; dropping the final ending would change the checksum of every migration.
  std::string out;
  for (const std::string_view line : lines) {
    out += line;
    out += line_end;
  }
  return out;
}

// The choice of kCrLf or kLf is part of a migration's content: the same lines with the other
// ending give a different checksum.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

}  // namespace

// The runner takes versions from the names and sorts them itself, so push order here does not
// decide apply order.
std::vector<Migration> store_migrations() {
  std::vector<Migration> migrations;
  // CREATE TABLE IF NOT EXISTS lets this first migration succeed on a database that already has
  // these tables; the comment lines at its top are checksummed like the statements.
  migrations.push_back(Migration{
      "V001__initial_schema",
      text(kCrLf,
           {
               "-- The initial schema: recipients, their cards with product names and notes,",
               "-- products with their serialised units, archive records and the queue of",
               "-- edits waiting to be written back to GitHub.",
               "CREATE TABLE IF NOT EXISTS recipients (",
               "    recipient_id TEXT PRIMARY KEY,",
               "    github_item_id TEXT,",
               "    shopify_customer_id TEXT,",
               "    discord_username TEXT,",
               "    discord_user_id TEXT,",
               "    version INTEGER NOT NULL DEFAULT 1",
               ");",
               "CREATE TABLE IF NOT EXISTS cards (",
               "    card_id TEXT PRIMARY KEY,",
               "    recipient_id TEXT REFERENCES recipients(recipient_id),",
               "    shopify_order_id TEXT,",
               "    shopify_customer_id TEXT,",
               "    recipient_name TEXT,",
               "    email TEXT,",
               "    shipment_status TEXT,",
               "    shipment_status_date TEXT,",
               "    partial_data INTEGER NOT NULL DEFAULT 0,",
               "    is_unassigned INTEGER NOT NULL DEFAULT 0,",
               "    unassigned_customer_name TEXT,",
               "    last_updated_at INTEGER",
               ");",
               "CREATE TABLE IF NOT EXISTS card_product_names (",
               "    id INTEGER PRIMARY KEY AUTOINCREMENT,",
               "    card_id TEXT NOT NULL REFERENCES cards(card_id) ON DELETE CASCADE,",
               "    position INTEGER NOT NULL,",
               "    name TEXT NOT NULL",
               ");",
               "CREATE TABLE IF NOT EXISTS notes (",
               "    id INTEGER PRIMARY KEY AUTOINCREMENT,",
               "    card_id TEXT NOT NULL REFERENCES cards(card_id) ON DELETE CASCADE,",
               "    note_date TEXT NOT NULL,",
               "    content TEXT NOT NULL",
               ");",
               "CREATE TABLE IF NOT EXISTS products (",
               "    product_id TEXT PRIMARY KEY,",
               "    name TEXT NOT NULL,",
               "    image_url TEXT,",
               "    shopify_product_url TEXT,",
               "    is_serializable INTEGER NOT NULL DEFAULT 0,",
               "    github_issue_id TEXT",
               ");",
               "CREATE TABLE IF NOT EXISTS serial_instances (",
               "    serial_id TEXT NOT NULL,",
               "    product_id TEXT NOT NULL REFERENCES products(product_id),",
               "    state TEXT NOT NULL DEFAULT 'Created',",
               "    assigned_card_id TEXT REFERENCES cards(card_id),",
               "    assigned_at TEXT,",
               "    PRIMARY KEY (serial_id, product_id)",
               ");",
               "CREATE TABLE IF NOT EXISTS archive_records (",
               "    card_id TEXT PRIMARY KEY REFERENCES cards(card_id),",
               "    archive_state INTEGER NOT NULL DEFAULT 0,",
               "    archived_at TEXT",
               ");",
               "CREATE TABLE IF NOT EXISTS pending_edits (",
               "    id INTEGER PRIMARY KEY AUTOINCREMENT,",
               "    entity_type TEXT NOT NULL,",
               "    entity_id TEXT NOT NULL,",
               "    edit_type TEXT NOT NULL,",
               "    payload TEXT NOT NULL,",
               "    created_at TEXT NOT NULL",
               ");",
           })});
  // Six nullable columns with no default, so rows already stored read NULL in each; ALTER TABLE
  // ADD COLUMN has no IF NOT EXISTS form, so this text can run only once, which the history table
  // ensures.
  migrations.push_back(Migration{
      "V002__add_recipient_columns",
      text(kCrLf, {
                      "-- Recipient details read from the GitHub Project: purpose and its display",
                      "-- colour, vision prescriptions, and the product names and Shopify links as",
                      "-- two parallel comma-separated lists.",
                      "ALTER TABLE recipients ADD COLUMN purpose TEXT;",
                      "ALTER TABLE recipients ADD COLUMN purpose_color TEXT;",
                      "ALTER TABLE recipients ADD COLUMN vision_rx_od TEXT;",
                      "ALTER TABLE recipients ADD COLUMN vision_rx_os TEXT;",
                      "ALTER TABLE recipients ADD COLUMN product_names TEXT;",
                      "ALTER TABLE recipients ADD COLUMN product_shopify_urls TEXT;",
                  })});
  // Same shape as version 2: plain nullable text columns added to recipients.
  migrations.push_back(Migration{
      "V003__add_avatar_hash",
      text(kCrLf,
           {
               "-- The Discord avatar of a recipient: its hash, and the blob SHA of the copy",
               "-- kept on GitHub.",
               "ALTER TABLE recipients ADD COLUMN avatar_hash TEXT;",
               "ALTER TABLE recipients ADD COLUMN avatar_gh_sha TEXT;",
           })});
  // Adds a nullable integer column to two tables in one text; both ALTERs share the migration's
  // transaction, so a failure of the second leaves neither column.
  migrations.push_back(Migration{
      "V004__products_schema_fix",
      text(kCrLf,
           {
               "-- Products and their units are GitHub issues; keep each one's issue number.",
               "ALTER TABLE products ADD COLUMN github_issue_number INTEGER;",
               "ALTER TABLE serial_instances ADD COLUMN github_issue_number INTEGER;",
           })});
  // The DEFAULT '[]' makes cards stored before this migration, and later inserts that omit the
  // column, read an empty JSON list instead of NULL.
  migrations.push_back(Migration{
      "V005__card_product_refs",
      text(kCrLf,
           {
               "-- The products of a card as a JSON list of product and serial ids, in place",
               "-- of the free-form product names for product assignment.",
               "ALTER TABLE cards ADD COLUMN product_refs_json TEXT DEFAULT '[]';",
           })});
  // retry_count can be NOT NULL on an added column only because a non-null default is given;
  // existing pending edits start at 0.
  migrations.push_back(Migration{
      "V006__card_issue_and_note_sync",
      text(kCrLf,
           {
               "-- Cards get a GitHub issue, notes are marked once written back to it, and",
               "-- pending edits keep what their retry back-off needs.",
               "ALTER TABLE cards ADD COLUMN github_issue_number INTEGER;",
               "ALTER TABLE notes ADD COLUMN synced_at TEXT;",
               "ALTER TABLE pending_edits ADD COLUMN retry_count INTEGER NOT NULL DEFAULT 0;",
               "ALTER TABLE pending_edits ADD COLUMN last_attempted_at TEXT;",
           })});
  // The only migration written with LF line ends, and the only one that changes stored data rather
  // than the schema; rows inserted later without a state still take 'Created' from version 1's
  // default. The backslash quotes are C++ escapes, so the stored text holds plain double quotes.
  migrations.push_back(Migration{
      "V007__serial_state_rename",
      text(kLf,
           {
               "-- A unit that is ready to ship is \"Available\"; rename the stored \"Created\"",
               "-- states. The column default stays as it is.",
               "UPDATE serial_instances SET state = 'Available' WHERE state = 'Created';",
           })});
  return migrations;
}

}  // namespace service::db

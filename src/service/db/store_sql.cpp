/*
 * Maps each of the store's statements to its SQL text, and gives the index statements the store
 * runs when it opens. `store_sql_text` is a plain switch over the enumerators, so the store can
 * prepare each statement once and keep it in the slot of that enumerator's number. Parameter
 * numbers in each text follow the order the store binds its values. The three savepoint texts
 * share one savepoint name, so opening, releasing and rolling back all address the same savepoint.
 */
#include "service/db/store_sql.h"

namespace service::db {

// The card columns in the order the store reads them, for the queries of whole card rows.
#define SELECT_CARD                                                                       \
  "SELECT card_id, recipient_id, recipient_name, shopify_order_id, shopify_customer_id, " \
  "email, shipment_status, shipment_status_date, partial_data, is_unassigned, "           \
  "unassigned_customer_name, last_updated_at, product_refs_json, github_issue_number "    \
  "FROM cards "

std::string_view store_sql_text(StoreSql sql) {
  switch (sql) {
    // One savepoint around each operation that runs several statements.
    case StoreSql::kBeginOperation:
      // Outside a transaction, SAVEPOINT starts one, and the matching RELEASE commits it.
      return "SAVEPOINT store_operation";
    case StoreSql::kEndOperation:
      return "RELEASE store_operation";
    case StoreSql::kRollBackOperation:
      // ROLLBACK TO undoes the statements run since the savepoint but leaves the savepoint open,
      // so the operation still has to release it to end the transaction.
      return "ROLLBACK TO store_operation";
    case StoreSql::kUpsertCard:
      // Parameters run recipient_id, shopify_order_id, shopify_customer_id, then recipient_name,
      // which is not the field order of `CardRow`. `github_issue_number` is neither inserted nor
      // set here, so an existing card keeps its stored number. The update changes the row in
      // place, with no delete of the old row first.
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
    case StoreSql::kDeleteCardNames:
      return "DELETE FROM card_product_names WHERE card_id = ?1";
    case StoreSql::kInsertCardName:
      return "INSERT INTO card_product_names (card_id, position, name) VALUES (?1, ?2, ?3)";
    case StoreSql::kSelectCardNotes:
      return "SELECT note_date, content FROM notes WHERE card_id = ?1";
    case StoreSql::kDeleteCardNote:
      // Matches on date and content, so every copy of a note goes at once: a card holding the same
      // note twice loses both rows.
      return "DELETE FROM notes WHERE card_id = ?1 AND note_date = ?2 AND content = ?3";
    case StoreSql::kInsertNote:
      return "INSERT INTO notes (card_id, note_date, content) VALUES (?1, ?2, ?3)";
    case StoreSql::kListCards:
      // The columns come in `SELECT_CARD` order, with product_refs_json before
      // github_issue_number; a reader must take them by that position.
      return SELECT_CARD "ORDER BY card_id";
    case StoreSql::kGetCard:
      return SELECT_CARD "WHERE card_id = ?1";
    case StoreSql::kListCardNamesForCard:
      return "SELECT name FROM card_product_names WHERE card_id = ?1 ORDER BY position";
    case StoreSql::kGetCardProductRefs:
      return "SELECT product_refs_json FROM cards WHERE card_id = ?1";
    case StoreSql::kSetCardProductRefs:
      return "UPDATE cards SET product_refs_json = ?1 WHERE card_id = ?2";
    case StoreSql::kListCardNames:
      // Sorted by card id first, so each card's names come together and in position order.
      return "SELECT card_id, name FROM card_product_names ORDER BY card_id, position";
    case StoreSql::kListNotes:
      // Sorted by card id, then row id, so each card's notes come together in the order of their
      // row ids.
      return "SELECT card_id, note_date, content FROM notes ORDER BY card_id, id";
    case StoreSql::kListNotesForCard:
      return "SELECT note_date, content FROM notes WHERE card_id = ?1 ORDER BY id";
    case StoreSql::kSetCardIssueNumber:
      return "UPDATE cards SET github_issue_number = ?1 WHERE card_id = ?2";
    case StoreSql::kListUnsyncedNotes:
      // The row id breaks ties between notes of the same date.
      return "SELECT id, note_date, content FROM notes WHERE card_id = ?1 AND synced_at IS NULL "
             "ORDER BY note_date, id";
    case StoreSql::kMarkNoteSynced:
      return "UPDATE notes SET synced_at = ?1 WHERE id = ?2";
    case StoreSql::kUpsertRecipient:
      // COALESCE(new, stored) keeps the stored value only where the new one is NULL, and only for
      // discord_user_id, avatar_hash and avatar_gh_sha. For example, a stored avatar_hash with a
      // new none keeps the stored hash, while a new none for purpose clears it.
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
    case StoreSql::kListRecipients:
      return "SELECT recipient_id, github_item_id, purpose, purpose_color, vision_rx_od, "
             "vision_rx_os, product_names, product_shopify_urls, discord_username, "
             "discord_user_id, avatar_hash, avatar_gh_sha FROM recipients ORDER BY recipient_id";
    case StoreSql::kUpsertProduct:
      // INSERT OR REPLACE deletes a conflicting row and inserts a new one, so any column not
      // listed takes its default. `is_serializable` is always written as the literal 1.
      return "INSERT OR REPLACE INTO products (product_id, name, image_url, shopify_product_url, "
             "is_serializable, github_issue_number) VALUES (?1, ?2, ?3, ?4, 1, ?5)";
    case StoreSql::kListProducts:
      return "SELECT product_id, name, image_url, shopify_product_url, github_issue_number "
             "FROM products ORDER BY name, product_id";
    case StoreSql::kDeleteProductUnits:
      return "DELETE FROM serial_instances WHERE product_id = ?1";
    case StoreSql::kDeleteProduct:
      return "DELETE FROM products WHERE product_id = ?1";
    case StoreSql::kUpsertSerialInstance:
      return "INSERT INTO serial_instances (serial_id, product_id, state, assigned_card_id, "
             "assigned_at, github_issue_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
             "ON CONFLICT(serial_id, product_id) DO UPDATE SET "
             "assigned_card_id = COALESCE(serial_instances.assigned_card_id, "
             "excluded.assigned_card_id), "
             "assigned_at = COALESCE(serial_instances.assigned_at, excluded.assigned_at)";
    case StoreSql::kGetSerialInstance:
      // No ORDER BY: when several products share a serial id, which row comes first is not
      // defined.
      return "SELECT serial_id, product_id, state, assigned_card_id, assigned_at, "
             "github_issue_number FROM serial_instances WHERE serial_id = ?1";
    case StoreSql::kUpdateSerialState:
      return "UPDATE serial_instances SET state = ?1, assigned_card_id = ?2, assigned_at = ?3 "
             "WHERE serial_id = ?4";
    case StoreSql::kUpdateSerialStateIfUnchanged:
      // The condition does not depend on the row being updated, so every row of the serial id
      // is written, or none.
      return "UPDATE serial_instances SET state = ?1, assigned_card_id = ?2, assigned_at = ?3 "
             "WHERE serial_id = ?4 AND EXISTS (SELECT 1 FROM serial_instances WHERE "
             "serial_id = ?4 AND state = ?5 AND assigned_card_id IS ?6 AND assigned_at IS ?7)";
    case StoreSql::kQueuePendingEdit:
      // `retry_count` is the literal 0 and `last_attempted_at` is not listed, so it takes its
      // default.
      return "INSERT INTO pending_edits (entity_type, entity_id, edit_type, payload, created_at, "
             "retry_count) VALUES (?1, ?2, ?3, ?4, ?5, 0)";
    case StoreSql::kCount:
      break;
  }
  // Reached for `kCount` and for any value outside the enumerators: the text is empty.
  return {};
}

#undef SELECT_CARD

std::string_view store_index_sql() {
  // IF NOT EXISTS lets the batch run again on every open without failing. The (card_id, position)
  // index also serves a card's names ordered by position.
  return "CREATE INDEX IF NOT EXISTS card_product_names_card_id "
         "ON card_product_names (card_id, position);"
         "CREATE INDEX IF NOT EXISTS notes_card_id ON notes (card_id);";
}

}  // namespace service::db

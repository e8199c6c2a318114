// The SQL of the store's statements. Parameters are numbered in the order the store binds
// them; every value reaches SQLite as a bound parameter, never as part of the text.
#pragma once

#include <cstddef>
#include <string_view>

namespace service::db {

enum class StoreSql : std::size_t {
  kBeginOperation,
  kEndOperation,
  kRollBackOperation,
  kUpsertCard,
  kDeleteCardNames,
  kInsertCardName,
  kSelectCardNotes,
  kDeleteCardNote,
  kInsertNote,
  kListCards,
  kGetCard,
  kListCardNamesForCard,
  kGetCardProductRefs,
  kSetCardProductRefs,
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
  kUpdateSerialStateIfUnchanged,
  kQueuePendingEdit,
  kCount,  // the number of statements, not a statement
};

// The SQL text of `sql`; empty for `kCount`.
std::string_view store_sql_text(StoreSql sql);

// The indexes the store creates each time it opens, after the migrations and outside their
// history: one on the card id of `card_product_names` (then the position, which keeps the
// listing of all names in index order) and one on the card id of `notes`, so an upsert
// finds a card's names and notes without scanning every card's. Statements ending in semicolons,
// each "CREATE INDEX IF NOT EXISTS", for `Connection::execute_batch`.
std::string_view store_index_sql();

}  // namespace service::db

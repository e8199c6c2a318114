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
  kQueuePendingEdit,
  kCount,  // the number of statements, not a statement
};

// The SQL text of `sql`; empty for `kCount`.
std::string_view store_sql_text(StoreSql sql);

}  // namespace service::db

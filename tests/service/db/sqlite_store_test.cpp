/*
 * Tests general behaviour of the store: how OpenError passes on a database or migration failure,
 * texts surviving every kind of row byte for byte, empty string_views stored as empty texts rather
 * than NULL, and one store shared by many threads. Each test opens its own store through
 * test_support. The row counts it reads back with `query` confirm that every write landed as one
 * value in one row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "service/db/sqlite.h"
#include "test_support/store_access.h"

namespace service::db {
namespace {

using test_support::query;
using test_support::QueryRows;

// OpenError can wrap a DbError or a MigrationError: its message passes through unchanged, and its
// debug text names which kind of failure it holds.
TEST(SqliteStore, OpenErrorCarriesTheFailureUnchanged) {
  const DbError db{SQLITE_NOMEM, SQLITE_NOMEM, "out of memory"};
  const OpenError from_db{db};
  EXPECT_EQ(from_db.to_message(), "out of memory");
  EXPECT_EQ(from_db.to_debug(), "Database(" + db.to_debug() + ")");

  const MigrationError missing{MigrationError::MissingMigration{7, "V007__serial_state_rename"}};
  const OpenError from_runner{missing};
  EXPECT_EQ(from_runner.to_message(), missing.to_message());
  EXPECT_EQ(from_runner.to_debug(),
            "Migration(MissingMigration { version: 7, name: \"V007__serial_state_rename\" })");
}

// Texts reach the database only as bound parameters: quotes, NUL bytes, non-ASCII, line
// ends and SQL come back byte for byte, in every kind of row.
TEST(SqliteStore, TextsRoundTripByteForByte) {
  auto store = test_support::open_store();
  const std::string texts[] = {
      "it's \"quoted\" \\ back",
      std::string("nul\0inside\0", 11),
      "\xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xA6 \xE2\x80\x8B",
      "'); DROP TABLE cards; --",
      "line\r\nbreak\ttab",
      "?1 :name @x $y %s",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    RecipientRow recipient;
    recipient.recipient_id = text;
    recipient.purpose = text;
    recipient.product_names = text;
    recipient.discord_user_id = text;
    ASSERT_TRUE(store->upsert_recipient(recipient));

    CardRow card;
    card.card_id = text;
    card.recipient_id = text;
    card.recipient_name = text;
    card.email = text;
    card.product_names = {text, text + "2"};
    card.product_refs_json = text;
    card.notes = {{text, text}, {"2026-01-01", text}};
    ASSERT_TRUE(store->upsert_card(card));
    // Upserting the same notes again must recognise them as stored.
    ASSERT_TRUE(store->upsert_card(card));
    ASSERT_TRUE(store->add_note(text, {text, text + "!"}));

    ProductRow product;
    product.product_id = text;
    product.name = text;
    product.image_url = text;
    ASSERT_TRUE(store->upsert_product(product));
    SerialInstanceRow unit;
    unit.serial_id = text;
    unit.product_id = text;
    unit.state = text;
    unit.assigned_card_id = text;
    unit.assigned_at = text;
    ASSERT_TRUE(store->upsert_serial_instance(unit));
    ASSERT_TRUE(store->queue_pending_edit(text, text, text, text));

    auto recipients = store->list_recipients();
    ASSERT_TRUE(recipients);
    EXPECT_NE(std::find(recipients->begin(), recipients->end(), recipient), recipients->end());
    auto cards = store->list_cards();
    ASSERT_TRUE(cards);
    CardRow with_note = card;
    // A listed card holds its two upsert notes followed by the added one.
    with_note.notes.push_back({text, text + "!"});
    EXPECT_NE(std::find(cards->begin(), cards->end(), with_note), cards->end());
    auto products = store->list_products();
    ASSERT_TRUE(products);
    EXPECT_NE(std::find(products->begin(), products->end(), product), products->end());
    auto found = store->get_serial_instance(text);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, unit);
    auto unsynced = store->list_unsynced_notes(text);
    ASSERT_TRUE(unsynced);
    // Three notes are unsynced: the two from the upsert and the one added afterwards.
    EXPECT_EQ(unsynced->size(), 3u);
  }
  // Each text was stored as a value: every table still holds one row per text.
  const std::string count = std::to_string(std::size(texts));
  EXPECT_EQ(query(*store,
                  "SELECT (SELECT count(*) FROM cards), (SELECT count(*) FROM "
                  "recipients), (SELECT count(*) FROM pending_edits), (SELECT count(*) "
                  "FROM notes)"),
            (QueryRows{{count, count, count, std::to_string(3 * std::size(texts))}}));
  // The second queued edit's payload is the text with embedded NULs, read back at its full length.
  EXPECT_EQ(query(*store, "SELECT payload FROM pending_edits ORDER BY id")[1][0], texts[1]);
}

// An empty text is a value, not NULL, however the caller's view was made: a
// default-constructed view has no data pointer at all.
TEST(SqliteStore, EmptyViewsAreStoredAsEmptyTexts) {
  auto store = test_support::open_store();
  // A default view has a null data pointer and size 0, the case that must still bind as an empty
  // text.
  const std::string_view empty;
  ASSERT_TRUE(store->upsert_card(test_support::card("")));
  ASSERT_TRUE(store->add_note(empty, {"2026-01-01", "n"}));
  ASSERT_TRUE(store->set_card_issue_number(empty, 7));
  EXPECT_EQ(query(*store, "SELECT card_id, github_issue_number FROM cards"),
            (QueryRows{{"", "7"}}));

  // An empty synced_at still marks the note synced: it is stored as "" rather than NULL, and the
  // unsynced list comes back empty.
  ASSERT_TRUE(store->mark_note_synced(1, empty));
  auto unsynced = store->list_unsynced_notes(empty);
  ASSERT_TRUE(unsynced);
  EXPECT_TRUE(unsynced->empty());
  EXPECT_EQ(query(*store, "SELECT card_id, synced_at FROM notes"), (QueryRows{{"", ""}}));

  auto queued = store->queue_pending_edit(empty, empty, empty, empty);
  ASSERT_TRUE(queued) << queued.error().to_debug();
  EXPECT_EQ(query(*store, "SELECT entity_type, entity_id, edit_type, payload FROM pending_edits"),
            (QueryRows{{"", "", "", ""}}));
}

TEST(SqliteStore, SharedStoreServesManyThreads) {
  auto store = test_support::open_store();
  // 8 threads of 40 rounds each, every round writing its own card id, so the totals are 320 cards,
  // edits and notes, and 640 names.
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread holds its own copy of the shared_ptr, so the store outlives every thread.
    threads.emplace_back([store, t] {
      for (int round = 0; round < kRounds; ++round) {
        CardRow card;
        card.card_id = "card-" + std::to_string(t) + "-" + std::to_string(round);
        card.product_names = {"Lens", "Frame"};
        card.notes = {{"2026-01-01", "from " + std::to_string(t)}};
        EXPECT_TRUE(store->upsert_card(card));
        EXPECT_TRUE(store->add_note(card.card_id, {"2026-01-02", "added"}));
        EXPECT_TRUE(store->upsert_card(card));  // drops the added note again
        EXPECT_TRUE(store->queue_pending_edit("card", card.card_id, "SaveNote", "{}"));
        auto cards = store->list_cards();
        ASSERT_TRUE(cards);
        // Another thread's card may be between its note and its next upsert.
        for (const CardRow& listed : *cards) {
          EXPECT_EQ(listed.product_names, card.product_names);
          ASSERT_FALSE(listed.notes.empty());
          EXPECT_TRUE(listed.notes[0].content.starts_with("from "));
          EXPECT_LE(listed.notes.size(), 2u);
        }
        // Only this thread writes this card id, so after the second upsert its notes are exactly
        // the single one the card carries.
        auto notes = store->list_notes_for_card(card.card_id);
        ASSERT_TRUE(notes);
        EXPECT_EQ(*notes, card.notes);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  auto cards = store->list_cards();
  ASSERT_TRUE(cards);
  EXPECT_EQ(cards->size(), static_cast<std::size_t>(kThreads * kRounds));
  const std::string total = std::to_string(kThreads * kRounds);
  // The added notes were all dropped again, so exactly one note remains per card, alongside two
  // names per card.
  EXPECT_EQ(query(*store,
                  "SELECT (SELECT count(*) FROM pending_edits), (SELECT count(*) FROM "
                  "notes), (SELECT count(*) FROM card_product_names)"),
            (QueryRows{{total, total, std::to_string(2 * kThreads * kRounds)}}));
}

}  // namespace
}  // namespace service::db

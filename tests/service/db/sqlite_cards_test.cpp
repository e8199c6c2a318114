/*
 * Exercises SqliteStore's card, note and recipient tables against a real database. Each test opens
 * its own store and reads raw table contents through the test_support query and execute helpers,
 * which also plant triggers and corrupt values. These checks cover round trips, upserts that
 * update in place, byte-ordered listing, note reconciliation, merge_card's single
 * read-modify-write, and rollback when a late statement fails. Failure checks also confirm,
 * through SqliteStoreTestPeer, that no transaction is left open, so later calls on the same store
 * keep working.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "service/db/sqlite.h"
#include "test_support/store_access.h"

namespace service::db {
namespace {

using test_support::card;
using test_support::query;
using test_support::QueryRows;

// A recipient with only its id set; every other field keeps its default.
RecipientRow recipient(std::string recipient_id) {
  RecipientRow row;
  row.recipient_id = std::move(recipient_id);
  return row;
}

class StoreCards : public ::testing::Test {
 protected:
  // A failed listing is reported without aborting, and an empty list is returned so the test can
  // go on comparing.
  std::vector<CardRow> cards() {
    auto listed = store_->list_cards();
    EXPECT_TRUE(listed) << listed.error().to_debug();
    return listed.value_or(std::vector<CardRow>());
  }

  // Held as a shared_ptr so a thread started inside a test can keep the store alive.
  std::shared_ptr<SqliteStore> store_ = test_support::open_store();
};

TEST_F(StoreCards, EmptyStoreListsNothing) {
  EXPECT_TRUE(cards().empty());
  auto recipients = store_->list_recipients();
  ASSERT_TRUE(recipients);
  EXPECT_TRUE(recipients->empty());
}

TEST_F(StoreCards, CardRoundTripsAndUpsertOverwritesInPlace) {
  CardRow simple = card("CARD-1");
  simple.recipient_name = "Test User";
  ASSERT_TRUE(store_->upsert_card(simple));
  EXPECT_EQ(cards(), std::vector{simple});

  // alice is stored before a card names her as its recipient.
  ASSERT_TRUE(store_->upsert_recipient(recipient("alice")));
  CardRow full = card("CARD-1");
  full.recipient_id = "alice";
  full.shopify_order_id = "1001";
  full.shopify_customer_id = "77";
  full.email = "a@example.com";
  full.shipment_status = "Delivered";
  full.shipment_status_date = "2026-04-01";
  full.partial_data = true;
  full.is_unassigned = true;
  full.unassigned_customer_name = "Walk-in";
  full.last_updated_at = -5;
  full.product_names = {"Lens", "Frame", "Case"};
  full.product_refs_json = R"([{"product_id":"p1","serial_id":"SN-1"}])";
  full.notes = {{"2026-04-01", "first"}, {"2026-04-02", "second"}};
  ASSERT_TRUE(store_->upsert_card(full));
  EXPECT_EQ(cards(), std::vector{full});

  // A none overwrites, names are replaced with positions from 0, the row is not re-created.
  const auto rowid_before = query(*store_, "SELECT rowid FROM cards");
  // simple has none in every optional field, so writing it over full must clear each of them.
  CardRow fewer = simple;
  fewer.product_names = {"Case", "Lens"};
  ASSERT_TRUE(store_->upsert_card(fewer));
  EXPECT_EQ(cards(), std::vector{fewer});
  // The same rowid proves the conflict branch updated the existing row instead of deleting and
  // re-inserting it.
  EXPECT_EQ(query(*store_, "SELECT rowid FROM cards"), rowid_before);
  EXPECT_EQ(query(*store_, "SELECT position, name FROM card_product_names ORDER BY position"),
            (QueryRows{{"0", "Case"}, {"1", "Lens"}}));
}

// The two flags are neighbours in the statement: each combination must come back as written,
// through the insert and through the conflict branch, and land in its own column.
TEST_F(StoreCards, PartialDataAndUnassignedFlagsRoundTripIndependently) {
  struct Case {
    bool partial_data;
    bool is_unassigned;
  };
  // All four combinations, so a swapped or shared binding would fail at least one case.
  const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message() << "partial_data=" << test.partial_data
                                      << " is_unassigned=" << test.is_unassigned);
    // The table is emptied per case so each listing holds exactly one card.
    test_support::execute(*store_, "DELETE FROM cards");
    CardRow row = card("c");
    row.partial_data = test.partial_data;
    row.is_unassigned = test.is_unassigned;
    // First inserted, then written over a row holding the opposite of both flags.
    for (const char* branch : {"insert", "update"}) {
      SCOPED_TRACE(branch);
      // The update branch first stores the opposite flags, so both columns must actually change on
      // conflict.
      if (std::string_view(branch) == "update") {
        CardRow opposite = card("c");
        opposite.partial_data = !test.partial_data;
        opposite.is_unassigned = !test.is_unassigned;
        ASSERT_TRUE(store_->upsert_card(opposite));
      }
      ASSERT_TRUE(store_->upsert_card(row));
      EXPECT_EQ(cards(), std::vector{row});
      // The raw 1 and 0 values show each flag landed in its own column, not just that the round
      // trip agrees.
      EXPECT_EQ(query(*store_, "SELECT partial_data, is_unassigned FROM cards"),
                (QueryRows{{test.partial_data ? "1" : "0", test.is_unassigned ? "1" : "0"}}));
    }
  }
}

TEST_F(StoreCards, ListJoinsNamesAndNotesToTheirCardsInByteOrder) {
  // Card ids in byte order: "B" < "a" < "b" < "\xC3\xA9" (é).
  const char* const ids[] = {"b", "\xC3\xA9", "B", "a"};
  for (const char* id : ids) {
    CardRow row = card(id);
    // "a" gets no names and "B" no notes, so an empty child list must stay empty rather than pick
    // up a neighbour's rows.
    if (std::string(id) != "a")
      row.product_names = {std::string(id) + "-1", std::string(id) + "-2"};
    if (std::string(id) != "B") row.notes = {{"2026-01-01", std::string(id) + " note"}};
    ASSERT_TRUE(store_->upsert_card(row));
  }
  std::vector<CardRow> listed = cards();
  ASSERT_EQ(listed.size(), 4u);
  const char* const ordered[] = {"B", "a", "b", "\xC3\xA9"};
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string id = ordered[i];
    SCOPED_TRACE(id);
    EXPECT_EQ(listed[i].card_id, id);
    const std::vector<std::string> names =
        id == "a" ? std::vector<std::string>() : std::vector<std::string>{id + "-1", id + "-2"};
    const std::vector<NoteEntry> notes =
        id == "B" ? std::vector<NoteEntry>() : std::vector<NoteEntry>{{"2026-01-01", id + " note"}};
    EXPECT_EQ(listed[i].product_names, names);
    EXPECT_EQ(listed[i].notes, notes);
    // A card read by its id reads the same.
    EXPECT_EQ(store_->get_card(id), DbResult<std::optional<CardRow>>(listed[i]));
  }
  // Lookup is case-sensitive. An unknown id is a success holding nullopt, not an error.
  EXPECT_EQ(store_->get_card("A"), DbResult<std::optional<CardRow>>(std::nullopt));
}

TEST_F(StoreCards, NullProductRefsListAsEmptyJsonList) {
  ASSERT_TRUE(store_->upsert_card(card("c")));
  test_support::execute(*store_, "UPDATE cards SET product_refs_json = NULL");
  // A NULL refs column reads back as "[]" both from the list and from get_card.
  EXPECT_EQ(cards().at(0).product_refs_json, "[]");
  EXPECT_EQ(store_->get_card("c").value_or(std::nullopt).value_or(card("?")).product_refs_json,
            "[]");
}

// The merge sees the card as stored when it is written, notes added meanwhile included, and
// the notes stay as stored whatever the merged row holds.
TEST_F(StoreCards, MergeCardMergesWithTheRowAsStoredAtTheWrite) {
  CardRow row = card("c");
  row.shipment_status = "Delivered";
  row.product_names = {"Widget"};
  int merges = 0;
  // The merge callback gets the row to write and the stored row. The counter shows whether it ran.
  const CardMerge append_stored_names = [&merges](CardRow& merged, const CardRow& stored) {
    ++merges;
    for (const std::string& name : stored.product_names) merged.product_names.push_back(name);
    merged.notes = stored.notes;
  };
  auto first = store_->merge_card(row, append_stored_names);
  ASSERT_TRUE(first) << first.error().to_debug();
  // With no stored card, the callback is not called and the row is written as given.
  EXPECT_EQ(merges, 0);
  EXPECT_EQ(*first, row);
  EXPECT_EQ(cards(), std::vector{row});

  // Added between the two merges, this note must show up in the stored row the callback sees.
  ASSERT_TRUE(store_->add_note("c", {"2026-01-01", "saved meanwhile"}));
  row.shipment_status = "Returned";
  row.product_names = {"Gadget"};
  row.notes = {{"2026-01-02", "only in the row"}};
  auto second = store_->merge_card(row, append_stored_names);
  ASSERT_TRUE(second) << second.error().to_debug();
  EXPECT_EQ(merges, 1);
  CardRow merged = row;
  merged.product_names = {"Gadget", "Widget"};
  merged.notes = {{"2026-01-01", "saved meanwhile"}};
  // Row names come first, then stored names. The row's own note is dropped because the callback
  // copied the stored notes.
  EXPECT_EQ(*second, merged);
  EXPECT_EQ(cards(), std::vector{merged});
}

// A unit another thread takes off the card while the merge runs is taken off the merged row,
// not put back by it: the other thread's write waits for the merge's. The merge waits up to a
// quarter of a second for that write, so a store that let it in between its read and its write
// would have it land there, every time.
TEST_F(StoreCards, MergeCardLetsNoOtherWriteInBetweenItsReadAndItsWrite) {
  ASSERT_TRUE(store_->upsert_product({"p1", "Widget", std::nullopt, std::nullopt, std::nullopt}));
  CardRow stored = card("c");
  stored.product_refs_json = R"([{"product_id":"p1","serial_id":"SN-1"}])";
  ASSERT_TRUE(store_->upsert_card(stored));
  // SN-1 is assigned to card c, which lists it in its refs.
  ASSERT_TRUE(store_->upsert_serial_instance(
      {"SN-1", "p1", "Assigned", "c", "2026-01-01T00:00:00Z", std::nullopt}));

  const auto released = std::make_shared<std::promise<void>>();
  std::thread other_thread;
  // Inside the merge, the callback copies the stored refs and starts a thread that releases SN-1.
  // It then waits up to 250 ms for that release. If the store let the release run now, the merge
  // would later write back the stale refs and the check for "[]" would fail.
  const CardMerge take_stored_refs = [&](CardRow& row, const CardRow& stored_row) {
    row.product_refs_json = stored_row.product_refs_json;
    std::future<void> done = released->get_future();
    other_thread = std::thread([store = store_, released] {
      EXPECT_TRUE(store->release_serial_instance("SN-1", "Available",
                                                 [](std::string_view) { return "[]"; }));
      released->set_value();
    });
    (void)done.wait_for(std::chrono::milliseconds(250));
  };
  CardRow row = card("c");
  row.shipment_status = "Delivered";
  auto merged = store_->merge_card(row, take_stored_refs);
  // Joined before any ASSERT, so a failing assertion never destroys a joinable thread.
  other_thread.join();
  ASSERT_TRUE(merged) << merged.error().to_debug();

  auto after = store_->get_card("c");
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->shipment_status, "Delivered");
  // "Delivered" comes from the merge and "[]" from the release, so the release was applied after
  // the merge committed.
  EXPECT_EQ((*after)->product_refs_json, "[]");
}

TEST_F(StoreCards, MergeCardThatFailsWritesNothing) {
  CardRow stored = card("c");
  stored.product_names = {"Widget"};
  ASSERT_TRUE(store_->upsert_card(stored));
  CardRow row = card("c");
  row.recipient_name = "After";
  row.product_names = {"poison"};
  // Leaves the row exactly as passed in.
  const CardMerge keep_row = [](CardRow&, const CardRow&) {};

  test_support::execute(*store_,
                        "CREATE TRIGGER refuse_name BEFORE INSERT ON card_product_names "
                        "WHEN NEW.name = 'poison' BEGIN SELECT RAISE(ABORT, 'name refused'); END;");
  // The error carries the primary code, the extended code and the trigger's message.
  EXPECT_EQ(store_->merge_card(row, keep_row),
            std::unexpected(DbError{SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_TRIGGER, "name refused"}));
  // The recipient name is not "After", so the card row was rolled back along with its names.
  EXPECT_EQ(cards(), std::vector{stored});

  // A stored card that cannot be read is neither merged nor overwritten.
  test_support::execute(*store_, "UPDATE cards SET last_updated_at = 'text'");
  row.product_names = {"Gadget"};
  const CardMerge must_not_run = [](CardRow&, const CardRow&) { ADD_FAILURE() << "merged"; };
  auto unreadable = store_->merge_card(row, must_not_run);
  ASSERT_FALSE(unreadable);
  // The read fails with SQLITE_MISMATCH before the callback could run.
  EXPECT_EQ(unreadable.error().code, SQLITE_MISMATCH);
  EXPECT_EQ(query(*store_, "SELECT recipient_name, last_updated_at FROM cards"),
            (QueryRows{{std::nullopt, "text"}}));
  // A nonzero autocommit means the merge left no transaction or savepoint open.
  EXPECT_NE(sqlite3_get_autocommit(SqliteStoreTestPeer::connection(*store_).raw()), 0);
}

TEST_F(StoreCards, IssueNumberIsWrittenOnlyBySetCardIssueNumber) {
  ASSERT_TRUE(store_->upsert_card(card("c")));
  ASSERT_TRUE(store_->set_card_issue_number("c", 42));
  // A plain upsert leaves the issue number set earlier untouched.
  ASSERT_TRUE(store_->upsert_card(card("c")));
  EXPECT_EQ(cards().at(0).github_issue_number, 42);

  // Setting the number on an unknown card succeeds and creates no row.
  ASSERT_TRUE(store_->set_card_issue_number("nobody", 7));
  EXPECT_EQ(cards().size(), 1u);
}

// Notes are reconciled by (date, content): stored notes missing from the row lose every
// copy, row notes not stored are inserted once per occurrence, and notes on both sides keep
// their rows (id and synced mark) and their stored number of copies.
TEST_F(StoreCards, UpsertReconcilesNotes) {
  const NoteEntry a{"2026-01-01", "A"};
  const NoteEntry b{"2026-01-02", "B"};
  const NoteEntry c{"2026-01-03", "C"};
  const NoteEntry a_edited{"2026-01-01", "A edited"};
  const NoteEntry a_redated{"2026-01-09", "A"};
  struct Kept {
    NoteEntry note;
    bool kept;  // the stored row itself, with its id and synced mark
  };
  struct Case {
    const char* name;
    std::vector<NoteEntry> stored;
    std::vector<NoteEntry> row;
    std::vector<Kept> after;  // in row id order
  };
  // Each case maps to a count rule. For example, with {a, b, a} stored and {b, a, a, a} in the
  // row, the two stored a rows are at least as many as a appears, so none is added. Equally, none
  // is deleted, because a and b both appear in the row. The three stored rows stay.
  const Case cases[] = {
      {"delete, keep, insert", {a, b}, {b, c}, {{b, true}, {c, false}}},
      {"duplicates kept", {a, a}, {a}, {{a, true}, {a, true}}},
      {"empty row deletes all", {a, a}, {}, {}},
      {"row duplicates inserted", {}, {a, a}, {{a, false}, {a, false}}},
      {"edited content is a new note", {a}, {a_edited}, {{a_edited, false}}},
      {"changed date is a new note", {a}, {a_redated}, {{a_redated, false}}},
      {"stored count stays", {a, b, a}, {b, a, a, a}, {{a, true}, {b, true}, {a, true}}},
      {"new copies of a new note", {a}, {c, a, c}, {{a, true}, {c, false}, {c, false}}},
      {"nothing on either side", {}, {}, {}},
  };
  int n = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case uses its own card, so notes from earlier cases never mix in.
    const std::string card_id = "card-" + std::to_string(n++);
    ASSERT_TRUE(store_->upsert_card(card(card_id)));
    for (const NoteEntry& note : test.stored) ASSERT_TRUE(store_->add_note(card_id, note));
    // Every stored note is marked synced, so a kept row can be told apart by its non-null
    // synced_at.
    test_support::execute(*store_, "UPDATE notes SET synced_at = 'synced'");
    // Ids above this maximum can only belong to notes inserted by the upsert.
    const std::string max_id =
        query(*store_, "SELECT coalesce(max(id), 0) FROM notes")[0][0].value();

    CardRow row = card(card_id);
    row.notes = test.row;
    ASSERT_TRUE(store_->upsert_card(row));

    const QueryRows after =
        query(*store_, "SELECT id, note_date, content, synced_at FROM notes WHERE card_id = '" +
                           card_id + "' ORDER BY id");
    ASSERT_EQ(after.size(), test.after.size());
    std::vector<NoteEntry> expected_notes;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const Kept& expected = test.after[i];
      expected_notes.push_back(expected.note);
      EXPECT_EQ(after[i][1], expected.note.date);
      EXPECT_EQ(after[i][2], expected.note.content);
      EXPECT_EQ(after[i][3].has_value(), expected.kept) << "row " << i;
      // A kept note keeps its old id. A new one gets an id above max_id.
      EXPECT_EQ(std::stoll(*after[i][0]) <= std::stoll(max_id), expected.kept) << "row " << i;
    }
    auto listed = store_->list_notes_for_card(card_id);
    ASSERT_TRUE(listed);
    // list_notes_for_card returns notes in id order, matching the raw query.
    EXPECT_EQ(*listed, expected_notes);
  }
}

// Writing back a card read earlier must not delete a note added since the read.
TEST_F(StoreCards, UpsertKeepingNotesLeavesStoredNotesAlone) {
  ASSERT_TRUE(store_->upsert_card(card("c1")));
  ASSERT_TRUE(store_->add_note("c1", {"2026-01-01", "read with the card"}));
  CardRow read_earlier = cards().at(0);
  ASSERT_TRUE(store_->add_note("c1", {"2026-01-02", "added after the read"}));

  read_earlier.shipment_status = "Delivered";
  read_earlier.product_names = {"Widget"};
  read_earlier.notes.push_back({"2026-01-03", "only in the row"});
  // With CardNotes::Keep, the row's notes are ignored entirely. Stored notes are neither deleted
  // nor added to, while the other columns are still written.
  ASSERT_TRUE(store_->upsert_card(read_earlier, CardNotes::Keep));

  const CardRow after = cards().at(0);
  EXPECT_EQ(after.shipment_status, "Delivered");
  EXPECT_EQ(after.product_names, std::vector<std::string>{"Widget"});
  EXPECT_EQ(after.notes, (std::vector<NoteEntry>{{"2026-01-01", "read with the card"},
                                                 {"2026-01-02", "added after the read"}}));
}

// An upsert is all or nothing: a statement failing late (here a trigger refusing one
// product name or one note) leaves the card, its names and its notes exactly as they were,
// and the error is that statement's own.
TEST_F(StoreCards, FailedUpsertLeavesTheCardAsItWas) {
  // Both triggers refuse only the value "poison", so earlier inserts in the same upsert succeed
  // before the failure.
  test_support::execute(*store_,
                        "CREATE TRIGGER refuse_name BEFORE INSERT ON card_product_names "
                        "WHEN NEW.name = 'poison' BEGIN SELECT RAISE(ABORT, 'name refused'); END;"
                        "CREATE TRIGGER refuse_note BEFORE INSERT ON notes "
                        "WHEN NEW.content = 'poison' BEGIN SELECT RAISE(ABORT, 'note refused'); "
                        "END;");
  CardRow stored = card("c");
  stored.recipient_name = "Before";
  stored.product_names = {"Lens", "Frame"};
  stored.notes = {{"2026-01-01", "kept"}, {"2026-01-02", "dropped"}};
  ASSERT_TRUE(store_->upsert_card(stored));
  test_support::execute(*store_, "UPDATE notes SET synced_at = 'synced'");
  // Full raw snapshots also cover note ids and synced marks, not just what the listing shows.
  const QueryRows notes_before = query(*store_, "SELECT * FROM notes ORDER BY id");
  const QueryRows names_before = query(*store_, "SELECT * FROM card_product_names ORDER BY id");

  struct Case {
    const char* name;
    std::vector<std::string> product_names;
    std::vector<NoteEntry> notes;
    std::string message;
  };
  const Case cases[] = {
      {"third name refused", {"Case", "Strap", "poison"}, {{"2026-01-03", "new"}}, "name refused"},
      {"second new note refused",
       {"Case"},
       {{"2026-01-01", "kept"}, {"2026-01-03", "new"}, {"2026-01-04", "poison"}},
       "note refused"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CardRow changed = card("c");
    changed.recipient_name = "After";
    changed.product_names = test.product_names;
    changed.notes = test.notes;
    auto result = store_->upsert_card(changed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              (DbError{SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_TRIGGER, test.message}));
    // The card row, its names and its notes all match the pre-upsert state.
    EXPECT_EQ(cards(), std::vector{stored});
    EXPECT_EQ(query(*store_, "SELECT * FROM notes ORDER BY id"), notes_before);
    EXPECT_EQ(query(*store_, "SELECT * FROM card_product_names ORDER BY id"), names_before);
  }

  // The store goes on working, with no savepoint left open.
  EXPECT_NE(sqlite3_get_autocommit(SqliteStoreTestPeer::connection(*store_).raw()), 0);
  CardRow changed = card("c");
  changed.product_names = {"Case"};
  ASSERT_TRUE(store_->upsert_card(changed));
  EXPECT_EQ(cards(), std::vector{changed});
}

TEST_F(StoreCards, NotesAddListAndSync) {
  ASSERT_TRUE(store_->upsert_card(card("card-note")));
  ASSERT_TRUE(store_->add_note("card-note", {"2026-03-02", "Hello note"}));
  ASSERT_TRUE(store_->add_note("card-note", {"2026-03-01", "earlier"}));
  ASSERT_TRUE(store_->add_note("card-note", {"2026-03-03", "later"}));
  ASSERT_TRUE(store_->add_note("card-note", {"2026-03-01", "earlier"}));

  auto listed = store_->list_notes_for_card("card-note");
  ASSERT_TRUE(listed);
  // Notes list in insertion order, duplicates included.
  EXPECT_EQ(*listed, (std::vector<NoteEntry>{{"2026-03-02", "Hello note"},
                                             {"2026-03-01", "earlier"},
                                             {"2026-03-03", "later"},
                                             {"2026-03-01", "earlier"}}));

  auto unsynced = store_->list_unsynced_notes("card-note");
  ASSERT_TRUE(unsynced);
  // Unsynced notes are ordered by date, then by id. The two 03-01 notes (ids 2 and 4) come before
  // id 1.
  EXPECT_EQ(*unsynced, (std::vector<UnsyncedNote>{{2, "2026-03-01", "earlier"},
                                                  {4, "2026-03-01", "earlier"},
                                                  {1, "2026-03-02", "Hello note"},
                                                  {3, "2026-03-03", "later"}}));

  ASSERT_TRUE(store_->mark_note_synced(2, "2026-04-07"));
  ASSERT_TRUE(store_->mark_note_synced(3, "2026-04-07"));
  // Marking an unknown id succeeds and changes nothing.
  ASSERT_TRUE(store_->mark_note_synced(999, "2026-04-07"));
  unsynced = store_->list_unsynced_notes("card-note");
  ASSERT_TRUE(unsynced);
  EXPECT_EQ(*unsynced, (std::vector<UnsyncedNote>{{4, "2026-03-01", "earlier"},
                                                  {1, "2026-03-02", "Hello note"}}));
  // The given text is stored verbatim as synced_at.
  EXPECT_EQ(query(*store_, "SELECT synced_at FROM notes WHERE id = 2"), QueryRows{{"2026-04-07"}});
  auto other = store_->list_unsynced_notes("other-card");
  ASSERT_TRUE(other);
  // A card with no notes gives an empty list, not an error.
  EXPECT_TRUE(other->empty());
}

TEST_F(StoreCards, RecipientUpsertKeepsOrClearsPerColumn) {
  RecipientRow first = recipient("alice");
  first.github_item_id = "item-1";
  first.purpose = "Testing";
  first.purpose_color = "#00ff00";
  first.vision_rx_od = "-1.0";
  first.vision_rx_os = "-1.5";
  first.product_names = "Lens,Frame";
  first.product_shopify_urls = "u1,u2";
  first.discord_username = "alice#1";
  first.discord_user_id = "111";
  first.avatar_hash = "hash";
  first.avatar_gh_sha = "sha";
  ASSERT_TRUE(store_->upsert_recipient(first));
  auto listed = store_->list_recipients();
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, std::vector{first});
  // The raw row shows an unset shopify_customer_id as NULL and the first write as version 1.
  EXPECT_EQ(query(*store_, "SELECT shopify_customer_id, version FROM recipients"),
            (QueryRows{{std::nullopt, "1"}}));

  // None keeps the stored Discord user id and avatar fields, and clears everything else.
  ASSERT_TRUE(store_->upsert_recipient(recipient("alice")));
  RecipientRow expected = recipient("alice");
  expected.discord_user_id = "111";
  expected.avatar_hash = "hash";
  expected.avatar_gh_sha = "sha";
  listed = store_->list_recipients();
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, std::vector{expected});

  // Values replace them.
  RecipientRow replaced = recipient("alice");
  replaced.discord_user_id = "222";
  replaced.avatar_hash = "hash2";
  replaced.avatar_gh_sha = "sha2";
  ASSERT_TRUE(store_->upsert_recipient(replaced));
  listed = store_->list_recipients();
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, std::vector{replaced});
}

TEST_F(StoreCards, RecipientsListInIdOrderWithNullListsAsEmpty) {
  RecipientRow amy = recipient("amy");
  amy.product_names = "X";
  amy.product_shopify_urls = "Y";
  // Inserted as zed, Bob, amy but listed in byte order, where uppercase "Bob" sorts first.
  for (const RecipientRow& row : {recipient("zed"), recipient("Bob"), amy}) {
    ASSERT_TRUE(store_->upsert_recipient(row));
  }
  // NULL list columns read back as the same defaults a fresh RecipientRow has.
  test_support::execute(*store_,
                        "UPDATE recipients SET product_names = NULL, product_shopify_urls = NULL "
                        "WHERE recipient_id = 'amy'");
  auto listed = store_->list_recipients();
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (std::vector{recipient("Bob"), recipient("amy"), recipient("zed")}));
}

}  // namespace
}  // namespace service::db

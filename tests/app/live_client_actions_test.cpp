// The live client's catalogue and note actions, and the client under several threads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/live/card_issue_sync.h"
#include "app/live/note_sync.h"
#include "app/live/sync_fixtures.h"
#include "app/live_client.h"
#include "app/pending_edit_queue.h"
#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"
#include "test_support/gh_command_keys.h"
#include "test_support/scripted_runner.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using integrations::ProcessOutput;
using service::db::CatalogItem;
using service::db::NoteEntry;
using test_support::query;
using test_support::QueryRows;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// Must equal the date of the clock override below, since saved notes and synced_at values are
// dated from that clock.
constexpr char kToday[] = "2026-03-15";
// Upper bound for waiting on background note workers, both in the destructor and inside tests.
constexpr std::chrono::minutes kWorkerLimit(1);

// Members are destroyed in reverse order after the destructor body has already waited for the
// workers, so client_ and runner_ go before log_ and clock_.
class LiveClientActionsTest : public ::testing::Test {
 protected:
  using Answer = test_support::ScriptedRunner::Answer;

  // Workers read the clock and log: the override and the capture must outlive them.
  ~LiveClientActionsTest() override { EXPECT_TRUE(client_.wait_for_note_workers(kWorkerLimit)); }

  // A scripted gh answer with exit code 0 and the given stdout; failed gives exit code 1 and only
  // stderr.
  static Answer ok(std::string out = "") { return ProcessOutput{0, std::move(out), ""}; }
  static Answer failed(std::string err) { return ProcessOutput{1, "", std::move(err)}; }

  // Assumes the in-memory client always has a store; the reference is used directly by every query
  // helper.
  service::db::SqliteStore& store() { return *client_.store(); }

  // ASSERT_TRUE inside this void helper returns only from the helper, so a failed write does not
  // stop the calling test by itself.
  void store_card(const service::db::CardRow& row, std::optional<std::int64_t> issue_number) {
    ASSERT_TRUE(store().upsert_card(row));
    if (issue_number) {
      ASSERT_TRUE(store().set_card_issue_number(row.card_id, *issue_number));
    }
  }

  // Shares runner_ with the client, so tests script gh answers and inspect its calls; without this
  // call save_note posts nothing.
  void use_issues_client() {
    client_.set_issues_client(
        std::make_shared<integrations::github::GhIssuesClient>(integrations::github::GhIssuesClient{
            .gh_path = "gh", .owner = "acme", .repo = "ops", .runner = runner_}));
  }

  // Only once the workers have ended: the queries bypass the store's lock.
  QueryRows notes() {
    // Ordered by id, which is insertion order; the synced_at column is null for notes not yet
    // posted.
    return query(store(), "SELECT card_id, note_date, content, synced_at FROM notes ORDER BY id");
  }
  // Column 3 is the JSON payload, parsed by the concurrency test below.
  QueryRows pending_edits() {
    return query(
        store(),
        "SELECT entity_type, entity_id, edit_type, payload FROM pending_edits ORDER BY id");
  }

  // Midnight of 2026-03-15 in system time, so every date the client derives is kToday.
  common::ScopedClockOverride clock_{
      std::chrono::system_clock::time_point{std::chrono::sys_days{std::chrono::March / 15 / 2026}}};
  common::ScopedLogCapture log_;
  std::shared_ptr<test_support::ScriptedRunner> runner_ =
      std::make_shared<test_support::ScriptedRunner>();
  // value() throws if the in-memory client cannot be built, failing the fixture before any test
  // body runs.
  LiveClient client_ = LiveClient::new_in_memory(test_support::sync_config()).value();
};

TEST_F(LiveClientActionsTest, CatalogueAddsFindsAndRemovesItems) {
  const auto widget = client_.add_item("pkg-r3", "New Widget", std::nullopt, std::nullopt);
  ASSERT_TRUE(widget);
  // Only the length of the generated id is checked, not its characters.
  EXPECT_EQ(widget->size(), 36u);
  const auto gadget = client_.add_item("pkg-r3", "Gadget", "first", "second");
  ASSERT_TRUE(gadget);
  EXPECT_NE(*widget, *gadget);

  const CatalogItem widget_item{*widget, "New Widget", std::nullopt, std::nullopt};
  const CatalogItem gadget_item{*gadget, "Gadget", "first", "second"};
  EXPECT_THAT(client_.search_item_catalog("Widget"), ElementsAre(widget_item));
  // Search is case-insensitive: "gadGET" still finds "Gadget".
  EXPECT_THAT(client_.search_item_catalog("gadGET"), ElementsAre(gadget_item));
  // An empty query matches every active item; order is not guaranteed, hence the unordered
  // matcher.
  EXPECT_THAT(client_.search_item_catalog(""), UnorderedElementsAre(widget_item, gadget_item));

  EXPECT_TRUE(client_.remove_item(*widget));
  EXPECT_THAT(client_.search_item_catalog("Widget"), IsEmpty());
  EXPECT_TRUE(client_.remove_item(*widget));  // removed items stay stored, inactive
  // The error is the text of a NotFound value with the message quoted.
  EXPECT_EQ(client_.remove_item("item-x"), std::unexpected(R"(NotFound("item item-x not found"))"));
  // Quotes inside the id are escaped as \" within that quoted message.
  EXPECT_EQ(client_.remove_item("say \"hi\""),
            std::unexpected(R"(NotFound("item say \"hi\" not found"))"));
  // Only the removed widget disappears; the gadget stays active.
  EXPECT_THAT(client_.search_item_catalog(""), ElementsAre(gadget_item));
}

TEST_F(LiveClientActionsTest, SavedNoteIsDatedTodayAndWithoutIssuesClientNothingElseHappens) {
  store_card(test_support::card("card-note"), std::nullopt);
  EXPECT_TRUE(client_.save_note("card-note", "Hello note"));

  EXPECT_EQ(store().list_notes_for_card("card-note"),
            (std::vector<NoteEntry>{{kToday, "Hello note"}}));
  // A zero wait must succeed at once, showing no worker was started for this note.
  EXPECT_TRUE(client_.wait_for_note_workers(std::chrono::milliseconds(0)));
  EXPECT_THAT(pending_edits(), IsEmpty());
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// notes rows must reference a stored card; SQLite reports 19 (constraint) with extended code 787
// (foreign key).
TEST_F(LiveClientActionsTest, NoteOnACardThatIsNotStoredFailsAndStartsNoWorker) {
  use_issues_client();
  EXPECT_EQ(client_.save_note("nobody", "lost"),
            std::unexpected("SQLite note write error: DbError { code: 19, extended_code: 787, "
                            "message: \"FOREIGN KEY constraint failed\" }"));

  EXPECT_TRUE(client_.wait_for_note_workers(std::chrono::milliseconds(0)));
  EXPECT_THAT(notes(), IsEmpty());
  EXPECT_THAT(pending_edits(), IsEmpty());
  // The failed write happens before any gh call, so the runner records nothing.
  EXPECT_THAT(runner_->calls(), IsEmpty());
  EXPECT_THAT(log_.lines(), IsEmpty());
}

// Three cases: no issue number queues the note without one; a failing comment on #8 queues it with
// issue_number 8; a successful comment on #9 marks it synced today.
TEST_F(LiveClientActionsTest, WorkersWriteNotesBackOrQueueThem) {
  use_issues_client();
  store_card(test_support::card("c-none"), std::nullopt);
  store_card(test_support::card("c-fail"), 8);
  store_card(test_support::card("c-post"), 9);
  // Only the trailing word of stderr ("Unauthorized") reaches the log line.
  runner_->answer(test_support::gh_comment_key("acme/ops", 8), {failed("HTTP 401 Unauthorized")});
  runner_->answer(test_support::gh_comment_key("acme/ops", 9), {ok()});

  for (const char* card_id : {"c-none", "c-fail", "c-post"}) {
    EXPECT_TRUE(client_.save_note(card_id, std::string("note on ") + card_id));
  }
  // Must come before notes() and pending_edits(), which read without the store's lock.
  ASSERT_TRUE(client_.wait_for_note_workers(kWorkerLimit));

  EXPECT_THAT(notes(), UnorderedElementsAre(
                           QueryRows::value_type{"c-none", kToday, "note on c-none", std::nullopt},
                           QueryRows::value_type{"c-fail", kToday, "note on c-fail", std::nullopt},
                           QueryRows::value_type{"c-post", kToday, "note on c-post", kToday}));
  // c-post has no edit: a posted note is marked synced instead of queued.
  EXPECT_THAT(pending_edits(),
              UnorderedElementsAre(
                  QueryRows::value_type{"card", "c-none", "SaveNote",
                                        R"({"card_id":"c-none","content":"note on c-none"})"},
                  QueryRows::value_type{
                      "card", "c-fail", "SaveNote",
                      R"({"card_id":"c-fail","content":"note on c-fail","issue_number":8})"}));
  EXPECT_THAT(log_.lines(),
              UnorderedElementsAre("[note-sync] No issue number for c-none, queued SaveNote",
                                   "[note-sync] GH comment failed, queueing: Unauthorized",
                                   "[note-sync] Posted comment on issue #9 for c-post"));
}

// Several notes saved on one card from several threads while a sync cycle creates the card's
// issue and posts its unsynced notes. Whatever the interleaving, every note is stored once,
// and is either marked synced today or has a "SaveNote" edit queued; each worker logs one
// line. The cycle also rewrites the card from its order meanwhile, which must not delete a
// note saved after the cycle read the stored cards.
TEST_F(LiveClientActionsTest, NotesSavedWhileACycleCreatesTheCardsIssue) {
  constexpr int kThreads = 4;
  constexpr int kNotesPerThread = 5;
  // Project item I1 maps the recipient alice to customer 111, whose fulfilled order 1001 the
  // single orders page returns.
  test_support::SyncSources sources;
  sources.project->answer({test_support::project_row(
      "I1", {{"Title", "alice"}, {"Shopify Profile URL", test_support::customer_url("111")}})});
  sources.transport->answer(
      test_support::orders_page({{1001, 111, "A", "B", std::nullopt, "fulfilled"}}));
  client_.set_sync_sources(sources.project, sources.shopify, nullptr);
  use_issues_client();
  // Stored as the order will write it, so the issue's title is known before the cycle.
  service::db::CardRow alice = test_support::card("alice");
  alice.recipient_name = "alice";
  alice.shopify_order_id = "1001";
  alice.shopify_customer_id = "111";
  alice.shipment_status = "Delivered";
  store_card(alice, std::nullopt);
  // No cv-product issue exists, so the cycle creates the cv-card issue, whose URL yields #77, then
  // looks up its id 7700.
  runner_->answer(test_support::gh_list_key("acme/ops", "cv-product"), {ok("[]")});
  runner_->answer(
      test_support::gh_create_key("acme/ops", card_issue_title_from_row(alice), "cv-card"),
      {ok("https://github.com/acme/ops/issues/77\n")});
  runner_->answer(test_support::gh_issue_id_key("acme/ops", 77), {ok("7700\n")});
  runner_->answer(test_support::gh_comment_key("acme/ops", 77), {ok()});

  std::expected<void, std::string> cycle;
  // The result is written on the cycle thread and read only after the join below.
  std::thread cycle_thread([&] { cycle = client_.refresh_all(); });
  std::vector<std::thread> savers;
  std::vector<std::string> contents;
  // The main thread builds the same strings each saver sends, for the exact comparison at the end.
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kNotesPerThread; ++i) {
      contents.push_back("note " + std::to_string(t) + "-" + std::to_string(i));
    }
    savers.emplace_back([this, t] {
      for (int i = 0; i < kNotesPerThread; ++i) {
        EXPECT_TRUE(
            client_.save_note("alice", "note " + std::to_string(t) + "-" + std::to_string(i)));
      }
    });
  }
  // Savers and the cycle are joined before waiting, so no save_note call can start a worker after
  // the wait.
  for (std::thread& saver : savers) saver.join();
  cycle_thread.join();
  ASSERT_TRUE(client_.wait_for_note_workers(kWorkerLimit));
  ASSERT_TRUE(cycle) << cycle.error();

  const auto cards = store().list_cards();
  ASSERT_TRUE(cards);
  ASSERT_EQ(cards->size(), 1u);
  // The issue number comes from the trailing number of the URL the create call printed.
  EXPECT_EQ(cards->front().github_issue_number, 77);

  std::set<std::string> queued;
  for (const auto& edit : pending_edits()) {
    const auto payload = common::parse_json_strict(edit[3].value_or(""));
    ASSERT_TRUE(payload) << payload.error();
    const std::string content =
        common::json_string_or(common::find_json_pointer(*payload, "/content"), "");
    // Edits may carry no issue_number: comments on #77 always succeed, so only workers that ran
    // before the issue existed queue anything.
    EXPECT_EQ(edit, (QueryRows::value_type{"card", "alice", "SaveNote",
                                           save_note_payload("alice", content, std::nullopt)}));
    EXPECT_TRUE(queued.insert(content).second) << "queued twice: " << content;
  }
  std::vector<std::string> stored;
  for (const auto& note : notes()) {
    ASSERT_EQ(note.size(), 4u);
    const std::string content = note[2].value_or("");
    stored.push_back(content);
    EXPECT_EQ(note[1], kToday);
    // A synced note must be dated today; an unsynced one must have its own queued edit.
    if (note[3]) {
      EXPECT_EQ(note[3], kToday) << content;
    } else {
      EXPECT_TRUE(queued.contains(content)) << "neither synced nor queued: " << content;
    }
  }
  // Equality of the two multisets means no note was lost, duplicated or deleted when the cycle
  // rewrote the card.
  EXPECT_THAT(stored, UnorderedElementsAreArray(contents));

  std::map<std::string, int> posted_bodies;
  // Selects gh comment invocations by their second argument and counts identical bodies.
  for (const auto& call : runner_->calls()) {
    if (call.arguments[1] == "comment") ++posted_bodies[call.body.value_or("")];
  }
  for (const auto& [body, count] : posted_bodies) {
    EXPECT_LE(count, 2) << body;  // once by the cycle, once by the note's own worker at most
  }

  std::size_t note_sync_lines = 0;
  std::size_t no_issue_lines = 0;
  std::size_t created_lines = 0;
  for (const std::string& line : log_.lines()) {
    if (line == "[sync] Created cv-card issue #77 for alice") ++created_lines;
    if (!line.starts_with("[note-sync] ")) continue;
    ++note_sync_lines;
    if (line == "[note-sync] No issue number for alice, queued SaveNote") {
      ++no_issue_lines;
    } else {
      EXPECT_EQ(line, "[note-sync] Posted comment on issue #77 for alice");
    }
  }
  EXPECT_EQ(created_lines, 1u);
  // One note-sync line per saved note, that is per worker: 4 × 5 = 20.
  EXPECT_EQ(note_sync_lines, contents.size());
  // Each "no issue" line corresponds to exactly one distinct queued edit.
  EXPECT_EQ(no_issue_lines, queued.size());
}

TEST_F(LiveClientActionsTest, SnapshotsReadWhileRefreshesReplaceTheUnassignedCards) {
  constexpr int kCycles = 8;
  test_support::SyncSources sources;
  sources.project->answer({test_support::project_row(
      "I1", {{"Title", "alice"}, {"Shopify Profile URL", test_support::customer_url("111")}})});
  std::set<std::string> unassigned_ids;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // Each cycle serves a fresh pair: for cycle 3, order 1030 belongs to alice and order 1031,
    // from customer 999 with no project row, becomes unassigned card "unassigned:order:1031".
    const std::uint64_t order = 1000 + 10 * static_cast<std::uint64_t>(cycle);
    unassigned_ids.insert("unassigned:order:" + std::to_string(order + 1));
    sources.transport->answer(test_support::orders_page({
        {order, 111, "A", "B", std::nullopt, "fulfilled"},
        {order + 1, 999, "Jane", "Doe", std::nullopt, std::nullopt},
    }));
  }
  client_.set_sync_sources(sources.project, sources.shopify, nullptr);

  // The do-while makes each reader take at least one snapshot even if all refreshes finish first.
  std::atomic<bool> refreshing = true;
  std::thread refresher([&] {
    for (int cycle = 0; cycle < kCycles; ++cycle) EXPECT_TRUE(client_.refresh_all());
    refreshing = false;
  });
  const auto read_snapshots = [&] {
    do {
      const std::vector<RecipientCardSnapshot> cards = client_.fetch_card_snapshots();
      // At most two cards at any moment: alice plus one unassigned card, never two unassigned ones
      // from different cycles.
      ASSERT_LE(cards.size(), 2u);
      std::size_t stored = 0;
      // Stored cards come before unassigned ones, and the only stored card is alice.
      while (stored < cards.size() && !cards[stored].is_unassigned) {
        EXPECT_EQ(cards[stored].recipient_id, "alice");
        ++stored;
      }
      ASSERT_LE(stored, 1u);
      for (std::size_t i = stored; i < cards.size(); ++i) {
        EXPECT_TRUE(cards[i].is_unassigned);
        EXPECT_TRUE(unassigned_ids.contains(cards[i].recipient_id)) << cards[i].recipient_id;
        // The unassigned name joins first and last names: "Jane" and "Doe".
        EXPECT_EQ(cards[i].unassigned_customer_name, "Jane Doe");
      }
    } while (refreshing);
  };
  std::thread reader_a(read_snapshots);
  std::thread reader_b(read_snapshots);
  refresher.join();
  reader_a.join();
  reader_b.join();

  std::vector<std::string> ids;
  for (const RecipientCardSnapshot& card : client_.fetch_card_snapshots()) {
    ids.push_back(card.recipient_id);
  }
  // Only the last cycle's unassigned card survives: cycle 7 serves orders 1070 and 1071.
  EXPECT_THAT(ids, ElementsAre("alice", "unassigned:order:1071"));
}

TEST_F(LiveClientActionsTest, CatalogueFromSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kItemsPerThread = 25;
  std::vector<std::vector<std::string>> kept(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread pushes only into its own kept entry, so the vector needs no lock.
    threads.emplace_back([this, t, &kept] {
      for (int i = 0; i < kItemsPerThread; ++i) {
        const std::string name = "item " + std::to_string(t) + "-" + std::to_string(i);
        // extra_text_2 duplicates the name so readers can detect a row with mixed fields.
        const auto id = client_.add_item("pkg-" + std::to_string(t), name, std::nullopt, name);
        ASSERT_TRUE(id);
        // Odd i are removed, leaving 13 of 25 items per thread, 52 in all.
        if (i % 2 == 1) {
          EXPECT_TRUE(client_.remove_item(*id));
        } else {
          kept[static_cast<std::size_t>(t)].push_back(*id);
        }
        // Uppercase "ITEM " still matches every item, as search ignores case.
        for (const CatalogItem& found : client_.search_item_catalog("ITEM ")) {
          EXPECT_EQ(found.extra_text_2, found.name);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> expected;
  for (const std::vector<std::string>& ids : kept)
    expected.insert(expected.end(), ids.begin(), ids.end());
  std::vector<std::string> found;
  for (const CatalogItem& item : client_.search_item_catalog("")) found.push_back(item.id);
  EXPECT_THAT(found, UnorderedElementsAreArray(expected));
  // Every surviving id appears once: no duplicate rows or ids.
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()).size(), found.size());
}

}  // namespace
}  // namespace app

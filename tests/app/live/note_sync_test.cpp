/*
 * Tests the note-sync path in three parts. save_note_payload builds the compact JSON that a queued
 * SaveNote edit carries. NoteSyncWorkers counts running workers so that an owner can wait for all
 * of them to finish. run_note_sync does one pass: it either posts a comment through the scripted
 * gh runner or queues the note as a pending edit. The fixture shares one store, runner and client
 * between its helpers and the pass, so each test seeds cards and notes, scripts gh answers, runs
 * the pass, and then compares the notes table, the pending edits and the captured log lines.
 */
#include "app/live/note_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/pending_edit_queue.h"
#include "common/clock.h"
#include "common/log.h"
#include "test_support/gh_command_keys.h"
#include "test_support/scripted_runner.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using integrations::ProcessOutput;
using service::db::NoteEntry;
using test_support::query;
using test_support::QueryRows;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each case pins the exact text: keys in the order card_id, content, issue_number, no spaces,
// issue_number left out when it is nullopt, and JSON escapes for quote, backslash, newline and
// tab.
TEST(SaveNotePayload, CompactWithKeysInByteOrder) {
  struct Case {
    const char* what;
    std::string card_id;
    std::string content;
    std::optional<std::int64_t> issue_number;
    std::string expected;
  };
  // In the third case a valid multi-byte sequence passes through unchanged, while in the fourth
  // case a byte that is not valid UTF-8 is swapped for a replacement sequence instead of failing
  // the payload.
  const Case cases[] = {
      {"with issue number", "r1", "hello", 7,
       R"({"card_id":"r1","content":"hello","issue_number":7})"},
      {"without issue number", "r1", "hello", std::nullopt,
       R"({"card_id":"r1","content":"hello"})"},
      {"escaped texts", "a\"b", "line\n\t\\ Zo\xC3\xAB", std::nullopt,
       "{\"card_id\":\"a\\\"b\",\"content\":\"line\\n\\t\\\\ Zo\xC3\xAB\"}"},
      {"invalid UTF-8 is replaced", "r1", "x\xFFy", 1,
       "{\"card_id\":\"r1\",\"content\":\"x\xEF\xBF\xBDy\",\"issue_number\":1}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_note_payload(c.card_id, c.content, c.issue_number), c.expected) << c.what;
  }
}

// Zero running workers is idle even with a zero limit. Two started calls need two finished calls
// before the count is idle again.
TEST(NoteSyncWorkers, WaitAnswersWhetherNoneRuns) {
  const auto workers = std::make_shared<NoteSyncWorkers>();
  EXPECT_TRUE(workers->wait_until_idle(std::chrono::milliseconds(0)));

  workers->started();
  workers->started();
  EXPECT_FALSE(workers->wait_until_idle(std::chrono::milliseconds(1)));
  EXPECT_FALSE(workers->wait_until_idle(std::chrono::milliseconds::min()));  // as zero
  workers->finished();
  // One of the two workers is still counted, so the wait still times out.
  EXPECT_FALSE(workers->wait_until_idle(std::chrono::milliseconds(1)));

  // The last finish arrives from another thread, so the one-minute wait must be woken by it rather
  // than run out. The join is needed before the thread object is destroyed, or std::terminate
  // runs.
  std::thread last([workers] { workers->finished(); });
  EXPECT_TRUE(workers->wait_until_idle(std::chrono::minutes(1)));
  last.join();
}

// The largest limit is what an owner passes to wait for ever: it must neither overflow into an
// at once "not idle" nor end the wait while a worker runs.
TEST(NoteSyncWorkers, WaitWithTheLargestLimitLastsUntilTheLastWorkerEnds) {
  const auto workers = std::make_shared<NoteSyncWorkers>();
  workers->started();
  // returned is atomic because the main thread reads it while the waiter may still write it. idle
  // is read only after join, which orders that write.
  std::atomic<bool> returned = false;
  bool idle = false;
  std::thread waiter([&] {
    idle = workers->wait_until_idle(std::chrono::milliseconds::max());
    returned = true;
  });
  // If the largest limit overflowed into an already-passed deadline, the waiter would have
  // returned within this sleep and set returned.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(returned) << "the wait ended while a worker ran";
  workers->finished();
  waiter.join();
  EXPECT_TRUE(idle);
}

// One pass of the worker on the test's thread, against a scripted gh, with the clock pinned
// so that synced marks are known.
class RunNoteSyncTest : public ::testing::Test {
 protected:
  using Answer = test_support::ScriptedRunner::Answer;

  // ok and failed set the exit status, stdout and stderr that the runner hands back. A failed
  // answer's stderr text reappears inside Transport(...) in the log.
  static Answer ok() { return ProcessOutput{0, "", ""}; }
  static Answer failed(std::string err) { return ProcessOutput{1, "", std::move(err)}; }

  // Leaving issue_number as nullopt stores a card with no issue number, which makes run_note_sync
  // queue the note instead of calling gh.
  void store_card(const std::string& card_id, std::optional<std::int64_t> issue_number) {
    ASSERT_TRUE(store_->upsert_card(test_support::card(card_id)));
    if (issue_number) {
      ASSERT_TRUE(store_->set_card_issue_number(card_id, *issue_number));
    }
  }

  void add_note(const std::string& card_id, std::string date, std::string content) {
    ASSERT_TRUE(store_->add_note(card_id, NoteEntry{std::move(date), std::move(content)}));
  }

  void run(const std::string& card_id, const std::string& content) {
    run_note_sync(card_id, content, store_, issues_);
  }

  // Content and synced mark of every note, in insertion order.
  QueryRows notes() { return query(*store_, "SELECT content, synced_at FROM notes ORDER BY id"); }

  // Rows come in queue order with the raw payload text, so they can be compared with
  // save_note_payload output character by character.
  QueryRows pending_edits() {
    return query(
        *store_,
        "SELECT entity_type, entity_id, edit_type, payload FROM pending_edits ORDER BY id");
  }

  // The pass stamps synced marks from this clock, so the only mark it can write is the pinned
  // day's date string.
  common::ScopedClockOverride clock_{
      std::chrono::system_clock::time_point{std::chrono::sys_days{std::chrono::March / 15 / 2026}}};
  common::ScopedLogCapture log_;
  std::shared_ptr<service::db::SqliteStore> store_ = test_support::open_store();
  std::shared_ptr<test_support::ScriptedRunner> runner_ =
      std::make_shared<test_support::ScriptedRunner>();
  std::shared_ptr<const integrations::github::GhIssuesClient> issues_ =
      std::make_shared<integrations::github::GhIssuesClient>(integrations::github::GhIssuesClient{
          .gh_path = "gh", .owner = "acme", .repo = "ops", .runner = runner_});
};

// Both a card without an issue number and an unknown card id are queued and never reach gh. The
// stored note stays unmarked.
TEST_F(RunNoteSyncTest, WithoutAnIssueNumberTheNoteIsQueuedWithoutOne) {
  store_card("r1", std::nullopt);
  add_note("r1", "2026-03-15", "hello");
  run("r1", "hello");
  // A card id with no stored card is queued the same way.
  run("ghost", "boo");

  EXPECT_THAT(runner_->calls(), IsEmpty());
  EXPECT_EQ(pending_edits(),
            (QueryRows{{"card", "r1", "SaveNote", R"({"card_id":"r1","content":"hello"})"},
                       {"card", "ghost", "SaveNote", R"({"card_id":"ghost","content":"boo"})"}}));
  EXPECT_EQ(notes(), (QueryRows{{"hello", std::nullopt}}));
  EXPECT_THAT(log_.lines(), ElementsAre("[note-sync] No issue number for r1, queued SaveNote",
                                        "[note-sync] No issue number for ghost, queued SaveNote"));
}

// A failed comment still shows the posted body format. The queued payload keeps the issue number,
// so a later replay can target the same issue.
TEST_F(RunNoteSyncTest, FailedCommentIsLoggedAndQueuedWithTheIssueNumber) {
  store_card("r1", 7);
  add_note("r1", "2026-03-15", "hello");
  runner_->answer(test_support::gh_comment_key("acme/ops", 7), {failed("HTTP 502: bad gateway\n")});
  run("r1", "hello");

  EXPECT_THAT(runner_->bodies(), ElementsAre("`cv-note`\n\n> _hello_"));
  EXPECT_EQ(pending_edits(),
            (QueryRows{{"card", "r1", "SaveNote",
                        R"({"card_id":"r1","content":"hello","issue_number":7})"}}));
  EXPECT_EQ(notes(), (QueryRows{{"hello", std::nullopt}}));
  EXPECT_THAT(log_.lines(),
              ElementsAre(R"([note-sync] GH comment failed, queueing: Transport("HTTP 502: )"
                          R"(bad gateway\n"))"));
}

// Only one note is marked: the latest unsynced note of this card whose content equals the posted
// text. Of the two unsynced r1 notes with this content, the later one gets the mark, and the
// earlier one stays null. The already-synced note, the other contents and r2's identical note are
// left alone.
TEST_F(RunNoteSyncTest, PostedCommentMarksTheLastUnsyncedNoteWithThePostedContent) {
  store_card("r1", 7);
  store_card("r2", std::nullopt);
  add_note("r1", "2026-03-01", "hello");  // already posted and marked before
  ASSERT_TRUE(store_->mark_note_synced(1, "2026-03-01"));
  add_note("r1", "2026-03-02", "older note");
  add_note("r1", "2026-03-10", "hello");
  add_note("r1", "2026-03-15", "hello");  // the note saved now
  add_note("r1", "2026-03-15", "newer note");
  add_note("r2", "2026-03-15", "hello");  // another card's
  runner_->answer(test_support::gh_comment_key("acme/ops", 7), {ok()});
  run("r1", "hello");

  EXPECT_THAT(runner_->bodies(), ElementsAre("`cv-note`\n\n> _hello_"));
  EXPECT_EQ(notes(), (QueryRows{{"hello", "2026-03-01"},
                                {"older note", std::nullopt},
                                {"hello", std::nullopt},
                                {"hello", "2026-03-15"},
                                {"newer note", std::nullopt},
                                {"hello", std::nullopt}}));
  EXPECT_THAT(pending_edits(), IsEmpty());
  EXPECT_THAT(log_.lines(), ElementsAre("[note-sync] Posted comment on issue #7 for r1"));
}

// A posted comment with no unsynced note of equal content changes no row, yet is still logged as
// posted.
TEST_F(RunNoteSyncTest, PostedCommentWithoutAMatchingUnsyncedNoteMarksNothing) {
  store_card("r1", 7);
  add_note("r1", "2026-03-15", "other");
  runner_->answer(test_support::gh_comment_key("acme/ops", 7), {ok()});
  run("r1", "hello");

  EXPECT_EQ(notes(), (QueryRows{{"other", std::nullopt}}));
  EXPECT_THAT(log_.lines(), ElementsAre("[note-sync] Posted comment on issue #7 for r1"));
}

// With the notes table gone, the card read fails, and the store's error names the missing table.
// The pass stops before calling gh and before queueing anything.
TEST_F(RunNoteSyncTest, UnreadableCardsEndThePassWithNothingQueued) {
  store_card("r1", 7);
  test_support::execute(*store_, "DROP TABLE notes");
  run("r1", "hello");

  EXPECT_THAT(runner_->calls(), IsEmpty());
  EXPECT_THAT(pending_edits(), IsEmpty());
  EXPECT_THAT(log_.lines(), ElementsAre("[note-sync] Failed to read cards: DbError { code: 1, "
                                        "extended_code: 1, message: \"no such table: notes\" }"));
}

// The triggers make every queue insert and every note update fail. The three runs cover queueing
// without an issue number, marking after a post, and queueing after a failed post. No error line
// is added for the failed writes, and the queue message is still logged.
TEST_F(RunNoteSyncTest, FailedQueueingOrMarkingIsNotLoggedAndThePassGoesOn) {
  test_support::execute(*store_,
                        "CREATE TRIGGER refuse_edits BEFORE INSERT ON pending_edits BEGIN "
                        "SELECT RAISE(ABORT, 'queue closed'); END;"
                        "CREATE TRIGGER refuse_marks BEFORE UPDATE ON notes BEGIN "
                        "SELECT RAISE(ABORT, 'notes locked'); END;");
  store_card("r1", std::nullopt);
  store_card("r2", 7);
  store_card("r3", 8);
  add_note("r2", "2026-03-15", "posted");
  runner_->answer(test_support::gh_comment_key("acme/ops", 7), {ok()});
  runner_->answer(test_support::gh_comment_key("acme/ops", 8), {failed("boom")});
  run("r1", "a");
  run("r2", "posted");
  run("r3", "b");

  EXPECT_THAT(pending_edits(), IsEmpty());
  EXPECT_EQ(notes(), (QueryRows{{"posted", std::nullopt}}));
  EXPECT_THAT(log_.lines(),
              ElementsAre("[note-sync] No issue number for r1, queued SaveNote",
                          "[note-sync] Posted comment on issue #7 for r2",
                          R"([note-sync] GH comment failed, queueing: Transport("boom"))"));
}

}  // namespace
}  // namespace app

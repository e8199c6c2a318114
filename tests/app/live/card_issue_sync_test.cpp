/*
 * Checks how card rows are mirrored to GitHub issues. card_issue_body_from_row and
 * card_issue_title_from_row derive an issue's body and title from a CardRow.
 * queue_card_issue_edits compares rows before and after a change and queues body or title edits in
 * the store's pending_edits table. sync_card_issues creates missing issues through the gh command
 * line, and sync_note_comments posts unsynced notes as comments. Store tests open a fresh store
 * and capture the log; gh tests add a ScriptedRunner that returns preset answers per argument
 * list, and pin the clock so each note's synced mark is known.
 */
#include "app/live/card_issue_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pending_edit_queue.h"
#include "common/clock.h"
#include "common/log.h"
#include "test_support/scripted_runner.h"
#include "test_support/store_access.h"

namespace app {
namespace {

using integrations::ProcessOutput;
using service::db::CardRow;
using service::db::NoteEntry;
using test_support::query;
using test_support::QueryRows;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A card with an order, a recipient name, two products and a unit on the first.
CardRow alice() {
  CardRow row;
  row.card_id = "alice";
  row.recipient_name = "Alice";
  row.shopify_order_id = "1001";
  row.shipment_status = "Delivered";
  row.product_names = {"Widget", "Gadget"};
  // Only the first product carries a reference, and it supplies the serial that appears in titles.
  row.product_refs_json = R"([{"product_id":"prod-1","serial_id":"SN-001"}])";
  return row;
}

TEST(CardIssueBodyFromRow, CarriesTheRowsFieldsAndItsReadableReferences) {
  CardRow row = alice();
  row.recipient_id = "alice-key";
  row.shipment_status_date = "2026-03-01";
  // Extra keys are ignored, and a missing or null serial_id both read as no serial.
  row.product_refs_json =
      R"([{"product_id":"prod-1","serial_id":"SN-001","extra":1},{"product_id":"prod-2"},)"
      R"({"product_id":"prod-3","serial_id":null}])";
  const integrations::github::CardIssueBody body = card_issue_body_from_row(row);
  EXPECT_EQ(body.schema_version, 1u);
  EXPECT_EQ(body.card_id, "alice");
  EXPECT_EQ(body.recipient_key, "alice-key");
  EXPECT_EQ(body.shopify_order_id, "1001");
  EXPECT_EQ(body.product_refs,
            (std::vector<integrations::github::CardProductRef>{
                {"prod-1", "SN-001"}, {"prod-2", std::nullopt}, {"prod-3", std::nullopt}}));
  EXPECT_EQ(body.shipment_status, "Delivered");
  EXPECT_EQ(body.shipment_status_date, "2026-03-01");

  // Each of these makes the whole reference list unreadable, which yields an empty list rather
  // than an error: empty text, non-JSON, an object instead of an array, an entry without
  // product_id, or a repeated key.
  for (const char* unreadable : {"", "not json", R"({"product_id":"p"})", R"([{"serial_id":"S"}])",
                                 R"([{"product_id":"p","product_id":"q"}])"}) {
    row.product_refs_json = unreadable;
    row.recipient_id.reset();
    const integrations::github::CardIssueBody read = card_issue_body_from_row(row);
    EXPECT_THAT(read.product_refs, IsEmpty()) << unreadable;
    // An absent recipient_id becomes an empty recipient key.
    EXPECT_EQ(read.recipient_key, "");
  }
}

TEST(CardIssueTitleFromRow, NameProductsFirstSerialAndOrder) {
  struct Case {
    const char* what;
    std::optional<std::string> name;
    std::vector<std::string> products;
    std::string refs_json;
    std::optional<std::string> order;
    std::string expected;
  };
  // A title is the name, a dash and the first product name, then the first reference's serial if
  // present, (+n) for further product names, and [#order] when an order id exists. An absent name
  // reads Unknown, and an empty product list reads (no products). Only the first reference is
  // consulted, so a serial on a later one is not shown.
  const Case cases[] = {
      {"everything",
       "Alice",
       {"Widget", "Gadget"},
       R"([{"product_id":"p","serial_id":"SN-001"}])",
       "1001",
       "Alice - Widget SN-001 (+1) [#1001]"},
      {"no name", std::nullopt, {"Widget"}, "[]", std::nullopt, "Unknown - Widget"},
      {"an empty name stays empty", "", {"Widget"}, "[]", std::nullopt, " - Widget"},
      {"first reference without serial",
       "Bo",
       {"Widget"},
       R"([{"product_id":"p"},{"product_id":"q","serial_id":"SN-2"}])",
       "7",
       "Bo - Widget [#7]"},
      {"unreadable references", "Bo", {}, "garbage", std::nullopt, "Bo - (no products)"},
      {"serial without product names",
       "Bo",
       {},
       R"([{"product_id":"p","serial_id":"S"}])",
       std::nullopt,
       "Bo - (no products) S"},
  };
  for (const Case& c : cases) {
    CardRow row;
    row.card_id = "c";
    row.recipient_name = c.name;
    row.product_names = c.products;
    row.product_refs_json = c.refs_json;
    row.shopify_order_id = c.order;
    EXPECT_EQ(card_issue_title_from_row(row), c.expected) << c.what;
  }
}

TEST(CardEditPayloads, CompactWithKeysInByteOrder) {
  CardRow row = alice();
  row.card_id = "ada";
  const std::string body =
      integrations::github::render_card_issue_body(card_issue_body_from_row(row));
  // Payloads are compact JSON with keys in byte order. The embedded body is indented by two spaces
  // with sorted keys, and writes an absent status date as null.
  EXPECT_EQ(update_card_body_payload(body, 42),
            R"({"body":"```json\n{\n  \"card_id\": \"ada\",\n  \"product_refs\": [\n    {\n)"
            R"(      \"product_id\": \"prod-1\",\n      \"serial_id\": \"SN-001\"\n    }\n  ],\n)"
            R"(  \"recipient_key\": \"\",\n  \"schema_version\": 1,\n)"
            R"(  \"shipment_status\": \"Delivered\",\n  \"shipment_status_date\": null,\n)"
            R"(  \"shopify_order_id\": \"1001\"\n}\n```","issue_number":42})");
  EXPECT_EQ(update_card_title_payload(42, card_issue_title_from_row(row)),
            R"({"issue_number":42,"title":"Alice - Widget SN-001 (+1) [#1001]"})");
  // Quotes, backslashes and tabs are escaped in the title, while the non-ASCII bytes pass through
  // unescaped.
  EXPECT_EQ(update_card_title_payload(7, "Zo\xC3\xAB \"Z\" \\ \t"),
            "{\"issue_number\":7,\"title\":\"Zo\xC3\xAB \\\"Z\\\" \\\\ \\t\"}");
}

// Fixture holding a fresh store and a log capture; its helpers read pending_edits back in
// insertion order.
class CardIssueStoreTest : public ::testing::Test {
 protected:
  // entity type, entity id, edit type, payload and retry count of every queued edit.
  QueryRows pending_edits() {
    return query(*store_,
                 "SELECT entity_type, entity_id, edit_type, payload, retry_count "
                 "FROM pending_edits ORDER BY id");
  }

  std::vector<std::string> edit_types() {
    std::vector<std::string> types;
    for (const auto& row : query(*store_, "SELECT edit_type FROM pending_edits ORDER BY id")) {
      // A NULL edit_type is listed as the text NULL rather than skipped, so the row count stays
      // visible.
      types.push_back(row[0].value_or("NULL"));
    }
    return types;
  }

  // A new store per test, so no edits or cards carry over between tests.
  std::shared_ptr<service::db::SqliteStore> store_ = test_support::open_store();
  common::ScopedLogCapture log_;
};

using QueueCardIssueEdits = CardIssueStoreTest;

TEST_F(QueueCardIssueEdits, WhichChangesQueueWhichEdits) {
  struct Case {
    const char* what;
    void (*change)(CardRow&);
    std::vector<std::string> expected;
  };
  // Status and status date change only the body, and an absent date differs from an empty one.
  // Order id and recipient name change only the title. Any change to the reference JSON changes
  // both, even one of formatting alone. E-mail, customer id, product names and notes queue
  // nothing.
  const Case cases[] = {
      {"nothing", [](CardRow&) {}, {}},
      {"status", [](CardRow& r) { r.shipment_status = "In Transit"; }, {"UpdateCardBody"}},
      {"status date absent vs empty",
       [](CardRow& r) { r.shipment_status_date = ""; },
       {"UpdateCardBody"}},
      {"status date",
       [](CardRow& r) { r.shipment_status_date = "2026-03-01"; },
       {"UpdateCardBody"}},
      {"order id", [](CardRow& r) { r.shopify_order_id = "1002"; }, {"UpdateCardTitle"}},
      {"recipient name", [](CardRow& r) { r.recipient_name.reset(); }, {"UpdateCardTitle"}},
      {"references",
       [](CardRow& r) { r.product_refs_json = "[]"; },
       {"UpdateCardBody", "UpdateCardTitle"}},
      {"reference formatting only",
       [](CardRow& r) {
         r.product_refs_json = R"([{"product_id": "prod-1","serial_id":"SN-001"}])";
       },
       {"UpdateCardBody", "UpdateCardTitle"}},
      {"e-mail, customer, names, notes",
       [](CardRow& r) {
         r.email = "a@example.com";
         r.shopify_customer_id = "12345";
         r.product_names = {"Other"};
         r.notes = {NoteEntry{"2026-03-01", "n"}};
       },
       {}},
  };
  for (const Case& c : cases) {
    // Cleared per case so each case sees only its own edits.
    test_support::execute(*store_, "DELETE FROM pending_edits");
    CardRow after = alice();
    // Only the row after carries an issue number; the before row needs none for the comparison.
    after.github_issue_number = 42;
    c.change(after);
    queue_card_issue_edits(*store_, {alice()}, {after});
    EXPECT_EQ(edit_types(), c.expected) << c.what;
  }
}

TEST_F(QueueCardIssueEdits, OnlyRowsWithAnIssueAndARowBeforeAreCompared) {
  CardRow before_first = alice();
  CardRow before_second = alice();
  before_second.shipment_status = "In Transit";
  CardRow no_issue = alice();
  no_issue.card_id = "no-issue";
  no_issue.shipment_status = "Returned";
  CardRow new_card = alice();
  new_card.card_id = "new";
  new_card.github_issue_number = 9;
  CardRow after = alice();
  after.github_issue_number = 42;
  CardRow no_issue_before = alice();
  no_issue_before.card_id = "no-issue";

  // The first row before with the card id counts; it equals the row after.
  queue_card_issue_edits(*store_, {before_first, before_second, no_issue_before},
                         {no_issue, new_card, after});
  // no_issue changed but has no issue number, new_card has no row before, and after equals the
  // first before row with its card id. Nothing is queued or logged.
  EXPECT_THAT(pending_edits(), IsEmpty());
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(QueueCardIssueEdits, QueuedEditsCarryTheirPayloadsAndAreLogged) {
  CardRow before = alice();
  before.card_id = "ada";
  before.shipment_status = "In Transit";
  before.shopify_order_id = "1000";
  CardRow after = alice();
  after.card_id = "ada";
  after.github_issue_number = 42;
  // Status and order id both differ, so one body edit and one title edit are queued, body first.
  queue_card_issue_edits(*store_, {before}, {after});

  const std::string body =
      integrations::github::render_card_issue_body(card_issue_body_from_row(after));
  // Entity type is card, each payload matches the standalone builder's output, and retry_count
  // starts at 0.
  EXPECT_EQ(
      pending_edits(),
      (QueryRows{{"card", "ada", "UpdateCardBody", update_card_body_payload(body, 42), "0"},
                 {"card", "ada", "UpdateCardTitle",
                  R"({"issue_number":42,"title":"Alice - Widget SN-001 (+1) [#1001]"})", "0"}}));
  EXPECT_THAT(log_.lines(), ElementsAre("[sync] Queued UpdateCardBody for ada (issue #42)",
                                        "[sync] Queued UpdateCardTitle for ada (issue #42)"));
}

TEST_F(QueueCardIssueEdits, FailedQueueingIsLoggedAndTheWalkGoesOn) {
  test_support::execute(
      *store_,
      "CREATE TRIGGER refuse_c1 BEFORE INSERT ON pending_edits "
      "WHEN NEW.entity_id = 'c1' BEGIN SELECT RAISE(ABORT, 'queue closed'); END;");
  // The before rows have an empty reference list, so each card differs in its references and
  // queues both edits.
  CardRow before = alice();
  before.product_refs_json = "[]";
  CardRow c1 = alice();
  c1.card_id = "c1";
  c1.github_issue_number = 1;
  CardRow c1_before = before;
  c1_before.card_id = "c1";
  CardRow c2 = alice();
  c2.card_id = "c2";
  c2.github_issue_number = 2;
  CardRow c2_before = before;
  c2_before.card_id = "c2";
  queue_card_issue_edits(*store_, {c1_before, c2_before}, {c1, c2});

  // A trigger refuses inserts for c1 only. c1's two edits fail and are logged, and c2's are still
  // queued, so one failure does not stop the walk.
  EXPECT_EQ(edit_types(), (std::vector<std::string>{"UpdateCardBody", "UpdateCardTitle"}));
  // Store errors reach the log as their debug rendering.
  const std::string refused =
      R"(DbError { code: 19, extended_code: 1811, message: "queue closed" })";
  EXPECT_THAT(log_.lines(), ElementsAre("[sync] Failed to queue UpdateCardBody for c1: " + refused,
                                        "[sync] Failed to queue UpdateCardTitle for c1: " + refused,
                                        "[sync] Queued UpdateCardBody for c2 (issue #2)",
                                        "[sync] Queued UpdateCardTitle for c2 (issue #2)"));
}

// The card steps against a scripted gh, with the clock pinned so that synced marks are known.
class CardIssueGhTest : public CardIssueStoreTest {
 protected:
  using Answer = test_support::ScriptedRunner::Answer;

  // Scripted process results: exit code 0 with the given standard output, or exit code 1 with the
  // given standard error.
  static Answer ok(std::string out = "") { return ProcessOutput{0, std::move(out), ""}; }
  static Answer failed(std::string err) { return ProcessOutput{1, "", std::move(err)}; }

  // The exact gh argument list for creating a card issue. The body is passed through the file
  // named by kBodyFile, so tests read it back through runner_->bodies().
  static std::vector<std::string> create_key(const std::string& title) {
    return {"issue", "create",  "--repo",  "acme/ops",    "--title",
            title,   "--label", "cv-card", "--body-file", test_support::kBodyFile};
  }
  // Follow-up call reading the new issue's id. A create whose id lookup fails is logged as a
  // failed create, and no number is stored.
  static std::vector<std::string> id_key(int number) {
    return {"api", "repos/acme/ops/issues/" + std::to_string(number), "--jq", ".id"};
  }
  static std::vector<std::string> comment_key(int number) {
    return {"issue",    "comment",     std::to_string(number), "--repo",
            "acme/ops", "--body-file", test_support::kBodyFile};
  }

  // Upserts the row and fails the test with the store's debug text if the write fails.
  void store_card(const CardRow& row) {
    auto written = store_->upsert_card(row);
    ASSERT_TRUE(written) << written.error().to_debug();
  }

  // Content and synced mark of every note, in insertion order.
  QueryRows notes() { return query(*store_, "SELECT content, synced_at FROM notes ORDER BY id"); }

  // Every note marked synced while this override lives carries this pinned day as its synced_at.
  common::ScopedClockOverride clock_{
      std::chrono::system_clock::time_point{std::chrono::sys_days{std::chrono::March / 15 / 2026}}};
  std::shared_ptr<test_support::ScriptedRunner> runner_ =
      std::make_shared<test_support::ScriptedRunner>();
  // The client reaches gh only through the scripted runner.
  integrations::github::GhIssuesClient issues_{
      .gh_path = "gh", .owner = "acme", .repo = "ops", .runner = runner_};
};

using SyncCardIssues = CardIssueGhTest;

TEST_F(SyncCardIssues, CreatesTheMissingIssueStoresItsNumberAndPostsTheNotes) {
  CardRow with_notes = alice();
  with_notes.notes = {NoteEntry{"2026-03-02", "second"}, NoteEntry{"2026-03-01", "first"}};
  store_card(with_notes);
  CardRow numbered = alice();
  numbered.card_id = "bob";
  store_card(numbered);
  ASSERT_TRUE(store_->set_card_issue_number("bob", 5));
  CardRow unassigned = alice();
  unassigned.card_id = "unassigned:order:9";
  unassigned.is_unassigned = true;
  store_card(unassigned);
  // Only alice lacks an issue: bob already has number 5 and the unassigned card is skipped, so a
  // single create is scripted.
  runner_->answer(create_key("Alice - Widget SN-001 (+1) [#1001]"),
                  {ok("https://github.com/acme/ops/issues/77\n")});
  runner_->answer(id_key(77), {ok("987654\n")});
  runner_->answer(comment_key(77), {ok()});

  // The result counts the issues created.
  EXPECT_EQ(sync_card_issues(issues_, *store_), 1u);

  // Calls run in this order: the create with the rendered body, the id lookup with no body, then
  // the notes as comments, earliest date first even though they were stored latest first.
  EXPECT_THAT(runner_->bodies(),
              ElementsAre(integrations::github::render_card_issue_body(
                              card_issue_body_from_row(with_notes)),
                          std::nullopt, "`cv-note`\n\n> _first_", "`cv-note`\n\n> _second_"));
  auto cards = store_->list_cards();
  ASSERT_TRUE(cards);
  ASSERT_EQ(cards->size(), 3u);
  EXPECT_EQ((*cards)[0].github_issue_number, 77);            // alice
  EXPECT_EQ((*cards)[1].github_issue_number, 5);             // bob, untouched
  EXPECT_EQ((*cards)[2].github_issue_number, std::nullopt);  // the unassigned card
  // The notes table keeps insertion order, and both notes carry the pinned day as their synced
  // mark.
  EXPECT_EQ(notes(), (QueryRows{{"second", "2026-03-15"}, {"first", "2026-03-15"}}));
  EXPECT_THAT(log_.lines(), ElementsAre("[sync] Created cv-card issue #77 for alice"));
}

TEST_F(SyncCardIssues, FailedCreateIsLoggedAndTheNextCardFollows) {
  store_card(alice());
  CardRow carol = alice();
  carol.card_id = "carol";
  carol.recipient_name = "Carol";
  store_card(carol);
  // alice's create fails with a permission error, logged as Unauthorized. carol's create succeeds
  // but its id lookup fails, which is also logged as a failed create, with the transport error.
  runner_->answer(create_key("Alice - Widget SN-001 (+1) [#1001]"),
                  {failed("HTTP 403: Resource not accessible (FORBIDDEN)\n")});
  runner_->answer(create_key("Carol - Widget SN-001 (+1) [#1001]"),
                  {ok("https://github.com/acme/ops/issues/78\n")});
  // The issue exists, but its id lookup fails: no number is stored.
  runner_->answer(id_key(78), {failed("gh: connection reset\n")});

  // Neither card gets a number, so the count is 0. The three gh calls are two creates and one id
  // lookup, with no comments.
  EXPECT_EQ(sync_card_issues(issues_, *store_), 0u);
  EXPECT_EQ(runner_->calls().size(), 3u);
  EXPECT_THAT(
      log_.lines(),
      ElementsAre(
          "[sync] Failed to create cv-card issue for alice: Unauthorized",
          R"([sync] Failed to create cv-card issue for carol: Transport("gh: connection reset\n"))"));
}

TEST_F(SyncCardIssues, FailedNumberWriteSkipsTheNotesAndTheCount) {
  CardRow with_note = alice();
  with_note.notes = {NoteEntry{"2026-03-01", "hello"}};
  store_card(with_note);
  CardRow carol = alice();
  carol.card_id = "carol";
  carol.recipient_name = "Carol";
  store_card(carol);
  // The trigger refuses any update of alice's card row, so storing her number fails after the
  // issue already exists.
  test_support::execute(*store_,
                        "CREATE TRIGGER refuse_alice BEFORE UPDATE ON cards WHEN OLD.card_id = "
                        "'alice' BEGIN SELECT RAISE(ABORT, 'card locked'); END;");
  runner_->answer(create_key("Alice - Widget SN-001 (+1) [#1001]"),
                  {ok("https://github.com/acme/ops/issues/77\n")});
  runner_->answer(id_key(77), {ok("1\n")});
  runner_->answer(create_key("Carol - Widget SN-001 (+1) [#1001]"),
                  {ok("https://github.com/acme/ops/issues/78\n")});
  runner_->answer(id_key(78), {ok("2\n")});

  // No comment is scripted: alice's note must not be posted.
  EXPECT_EQ(sync_card_issues(issues_, *store_), 1u);
  // The four calls are two creates and two id lookups. alice's failed number write skips her notes
  // and leaves her out of the count.
  EXPECT_EQ(runner_->calls().size(), 4u);
  // alice's note keeps no synced mark, so a later run can still post it.
  EXPECT_EQ(notes(), (QueryRows{{"hello", std::nullopt}}));
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync] Failed to set issue number for alice: DbError { code: 19, "
                          "extended_code: 1811, message: \"card locked\" }",
                          "[sync] Created cv-card issue #78 for carol"));
}

TEST_F(SyncCardIssues, UnreadableCardsAreTheError) {
  test_support::execute(*store_, "DROP TABLE notes");
  // Reading the cards fails once the notes table is gone. The store's message becomes the error,
  // and gh is never called.
  EXPECT_EQ(sync_card_issues(issues_, *store_),
            std::unexpected(std::string("no such table: notes")));
  EXPECT_THAT(runner_->calls(), IsEmpty());
}

using SyncNoteComments = CardIssueGhTest;

TEST_F(SyncNoteComments, PostsInDateOrderAndAFailedCommentIsPostedAgainLater) {
  CardRow with_notes = alice();
  with_notes.notes = {NoteEntry{"2026-03-02", "b"}, NoteEntry{"2026-03-01", "a"},
                      NoteEntry{"2026-03-03", "c"}};
  store_card(with_notes);
  // Answers are consumed in call order: the first comment fails and the next three succeed.
  runner_->answer(comment_key(42), {failed("boom\n"), ok(), ok(), ok()});

  // Notes go out in date order: a fails, then b and c succeed. a is logged as rowid 2 because it
  // was the second note inserted.
  sync_note_comments(issues_, *store_, "alice", 42);
  EXPECT_EQ(notes(), (QueryRows{{"b", "2026-03-15"}, {"a", std::nullopt}, {"c", "2026-03-15"}}));
  EXPECT_THAT(
      log_.lines(),
      ElementsAre(
          R"([sync] Failed to post note comment for alice (rowid 2): Transport("boom\n"))"));

  // The second pass posts only a, the one note still without a synced mark.
  sync_note_comments(issues_, *store_, "alice", 42);
  EXPECT_EQ(notes(), (QueryRows{{"b", "2026-03-15"}, {"a", "2026-03-15"}, {"c", "2026-03-15"}}));
  EXPECT_THAT(runner_->bodies(), ElementsAre("`cv-note`\n\n> _a_", "`cv-note`\n\n> _b_",
                                             "`cv-note`\n\n> _c_", "`cv-note`\n\n> _a_"));

  // Nothing is left to post.
  sync_note_comments(issues_, *store_, "alice", 42);
  // Four comment calls in all, and the only log line is the first failure.
  EXPECT_EQ(runner_->calls().size(), 4u);
  EXPECT_EQ(log_.lines().size(), 1u);
}

TEST_F(SyncNoteComments, StoreFailuresAreLogged) {
  CardRow with_note = alice();
  with_note.notes = {NoteEntry{"2026-03-01", "a"}};
  store_card(with_note);
  runner_->answer(comment_key(42), {ok()});
  // The comment posts, but the trigger refuses the synced mark, so the note stays unsynced and the
  // failure is logged with its rowid.
  test_support::execute(*store_,
                        "CREATE TRIGGER refuse_mark BEFORE UPDATE ON notes "
                        "BEGIN SELECT RAISE(ABORT, 'read only'); END;");
  sync_note_comments(issues_, *store_, "alice", 42);
  EXPECT_EQ(notes(), (QueryRows{{"a", std::nullopt}}));

  // With the notes table dropped, reading unsynced notes fails before any gh call, so the call
  // count stays at one.
  test_support::execute(*store_, "DROP TABLE notes");
  sync_note_comments(issues_, *store_, "alice", 42);
  EXPECT_EQ(runner_->calls().size(), 1u);
  EXPECT_THAT(log_.lines(),
              ElementsAre("[sync] Failed to mark note synced (rowid 1): DbError { code: 19, "
                          "extended_code: 1811, message: \"read only\" }",
                          "[sync] Failed to read unsynced notes for alice: DbError { code: 1, "
                          "extended_code: 1, message: \"no such table: notes\" }"));
}

}  // namespace
}  // namespace app

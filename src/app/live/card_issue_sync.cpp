/*
 * Keeps GitHub issues for card rows in step with the local store. `sync_card_issues` creates an
 * issue for each assigned card row without one, records its number, then posts that card's
 * unsynced notes as comments through `sync_note_comments`. `queue_card_issue_edits` compares two
 * lists of rows and queues body and title edits for cards that already have an issue. Failures of
 * single cards are logged and the loop moves on.
 */
#include "app/live/card_issue_sync.h"

#include <algorithm>
#include <tuple>

#include "app/live/calendar.h"
#include "app/pending_edit_queue.h"
#include "common/log.h"
#include "integrations/github/card_product_ref.h"

namespace app {
namespace {

using integrations::github::CardIssueBody;
using integrations::github::CardProductRef;
using service::db::CardRow;

// The three fields are compared together as tuples; a change in any one of them counts.
bool body_fields_differ(const CardRow& before, const CardRow& after) {
  return std::tie(before.product_refs_json, before.shipment_status, before.shipment_status_date) !=
         std::tie(after.product_refs_json, after.shipment_status, after.shipment_status_date);
}

bool title_fields_differ(const CardRow& before, const CardRow& after) {
  return std::tie(before.product_refs_json, before.recipient_name, before.shopify_order_id) !=
         std::tie(after.product_refs_json, after.recipient_name, after.shopify_order_id);
}

// Queues one edit of the card and logs the outcome.
void queue_card_edit(service::db::SqliteStore& store, const CardRow& row,
                     const NewPendingEdit& edit) {
  // Dereferencing `github_issue_number` in the log line assumes the caller passes only rows that
  // have one, as `queue_card_issue_edits` does.
  auto queued = queue_edit(store, edit);
  if (queued) {
    common::log_line("[sync] Queued " + std::string(edit.edit_type) + " for " + row.card_id +
                     " (issue #" + std::to_string(*row.github_issue_number) + ")");
  } else {
    common::log_line("[sync] Failed to queue " + std::string(edit.edit_type) + " for " +
                     row.card_id + ": " + queued.error().to_debug());
  }
}

}  // namespace

CardIssueBody card_issue_body_from_row(const CardRow& row) {
  CardIssueBody body;
  // The schema version is fixed at 1; a row without a recipient id gives the empty recipient key.
  body.schema_version = 1;
  body.card_id = row.card_id;
  body.recipient_key = row.recipient_id.value_or("");
  body.shopify_order_id = row.shopify_order_id;
  body.product_refs = integrations::github::product_refs_or_empty(row.product_refs_json);
  body.shipment_status = row.shipment_status;
  body.shipment_status_date = row.shipment_status_date;
  return body;
}

std::string card_issue_title_from_row(const CardRow& row) {
  const std::vector<CardProductRef> refs =
      integrations::github::product_refs_or_empty(row.product_refs_json);
  // Only the first reference's serial goes into the title; no references, or a first reference
  // without one, gives none.
  const std::optional<std::string> first_serial =
      refs.empty() ? std::nullopt : refs.front().serial_id;
  return integrations::github::card_issue_title(row.recipient_name.value_or("Unknown"),
                                                row.product_names, first_serial,
                                                row.shopify_order_id);
}

void queue_card_issue_edits(service::db::SqliteStore& store,
                            const std::vector<CardRow>& rows_before,
                            const std::vector<CardRow>& rows_after) {
  for (const CardRow& after : rows_after) {
    if (!after.github_issue_number) continue;
    // Rows are matched by `card_id`; a row with no counterpart in `rows_before` queues nothing.
    const auto before = std::ranges::find(rows_before, after.card_id, &CardRow::card_id);
    if (before == rows_before.end()) continue;
    const std::int64_t issue_number = *after.github_issue_number;
    if (body_fields_differ(*before, after)) {
      const std::string body =
          integrations::github::render_card_issue_body(card_issue_body_from_row(after));
      queue_card_edit(store, after, update_card_body_edit(after.card_id, body, issue_number));
    }
    // Checked independently of the body, so one row may queue two edits, the body edit first.
    if (title_fields_differ(*before, after)) {
      queue_card_edit(
          store, after,
          update_card_title_edit(after.card_id, issue_number, card_issue_title_from_row(after)));
    }
  }
}

std::expected<std::uint64_t, std::string> sync_card_issues(
    const integrations::github::GhIssuesClient& issues, service::db::SqliteStore& store) {
  auto rows = store.list_cards();
  // Only this failure ends the run with an error; the message comes from `to_message`.
  if (!rows) return std::unexpected(rows.error().to_message());
  std::uint64_t created_count = 0;
  for (const CardRow& row : *rows) {
    // Cards that already have an issue, and unassigned cards, get none created.
    if (row.github_issue_number || row.is_unassigned) continue;
    const std::string title = card_issue_title_from_row(row);
    const std::string body =
        integrations::github::render_card_issue_body(card_issue_body_from_row(row));
    auto created = issues.create_issue(title, body, "cv-card");
    if (!created) {
      common::log_line("[sync] Failed to create cv-card issue for " + row.card_id + ": " +
                       created.error().to_debug());
      continue;
    }
    auto numbered =
        store.set_card_issue_number(row.card_id, static_cast<std::int64_t>(created->number));
    if (!numbered) {
      common::log_line("[sync] Failed to set issue number for " + row.card_id + ": " +
                       numbered.error().to_debug());
      continue;
    }
    // Notes are posted only after the number is stored, and the card counts as created only after
    // that.
    sync_note_comments(issues, store, row.card_id, created->number);
    ++created_count;
    common::log_line("[sync] Created cv-card issue #" + std::to_string(created->number) + " for " +
                     row.card_id);
  }
  return created_count;
}

void sync_note_comments(const integrations::github::GhIssuesClient& issues,
                        service::db::SqliteStore& store, std::string_view card_id,
                        std::uint64_t issue_number) {
  auto notes = store.list_unsynced_notes(card_id);
  if (!notes) {
    common::log_line("[sync] Failed to read unsynced notes for " + std::string(card_id) + ": " +
                     notes.error().to_debug());
    // A failed read of the notes posts nothing and is only logged.
    return;
  }
  for (const service::db::UnsyncedNote& note : *notes) {
    auto posted = issues.comment_on_issue(issue_number,
                                          integrations::github::note_comment_body(note.content));
    if (!posted) {
      common::log_line("[sync] Failed to post note comment for " + std::string(card_id) +
                       " (rowid " + std::to_string(note.rowid) + "): " + posted.error().to_debug());
      continue;
    }
    // A note is marked synced, dated with today's UTC day, only after its comment was posted; a
    // failed post leaves it unsynced.
    auto marked = store.mark_note_synced(note.rowid, today_iso_date());
    if (!marked) {
      common::log_line("[sync] Failed to mark note synced (rowid " + std::to_string(note.rowid) +
                       "): " + marked.error().to_debug());
    }
  }
}

}  // namespace app

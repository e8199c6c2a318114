// Card issue synchronisation: every recipient card has a GitHub issue labelled "cv-card"
// whose title and JSON body mirror the card and whose comments carry the card's notes.
// These steps queue body and title edits of cards whose issue exists, create the missing
// issues, and post the cards' unsynced notes.
//
// Every function runs on its caller's thread and blocks on the tool and the store; none
// keeps state or holds a lock of its own between store operations. The issues client and
// the store are only used during the call.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/github/issue_bodies.h"
#include "integrations/github/issues_client.h"
#include "service/db/sqlite.h"

namespace app {

// The card issue record of `row`: schema version 1, the card id, `recipient_id` as the
// recipient key ("" for none), the order id, the stored product references
// (`product_refs_json` read as a list; text that does not read gives none) and the shipment
// status and its date. Pure.
integrations::github::CardIssueBody card_issue_body_from_row(const service::db::CardRow& row);

// `card_issue_title` of the row's recipient name ("Unknown" when it has none), its product
// names, the serial of its first product reference (none when the list is empty or that
// reference has no serial; later references are not looked at) and its order id. Pure.
std::string card_issue_title_from_row(const service::db::CardRow& row);

// For each row of `rows_after` that has an issue number and a row of the same card id in
// `rows_before` (the first one), queues an "UpdateCardBody" edit of the rendered card issue
// body (`update_card_body_edit`) when `product_refs_json`, `shipment_status` or
// `shipment_status_date` differ, then an "UpdateCardTitle" edit of
// `card_issue_title_from_row` (`update_card_title_edit`) when `product_refs_json`,
// `recipient_name` or `shopify_order_id` differ, comparing the stored texts exactly. Each
// edit is logged as queued, or its failure with the store error's debug form; a failure
// never stops the walk.
void queue_card_issue_edits(service::db::SqliteStore& store,
                            const std::vector<service::db::CardRow>& rows_before,
                            const std::vector<service::db::CardRow>& rows_after);

// Creates a "cv-card" issue for every stored card that has no issue number and is not
// unassigned, in card id order; stores the new number and posts the card's unsynced notes
// (`sync_note_comments`). Returns the number of issues created and numbered. A failed
// create or a failed number write is logged with the error's debug form and the walk goes
// on; the only error is a failed read of the cards (the store error's message). An issue
// whose number could not be stored exists on GitHub and is created again by a later call.
[[nodiscard]] std::expected<std::uint64_t, std::string> sync_card_issues(
    const integrations::github::GhIssuesClient& issues, service::db::SqliteStore& store);

// Posts each unsynced note of the card (oldest date first) as a comment on `issue_number`
// and marks each posted note synced with today's UTC date. A note whose comment fails
// stays unsynced for a later call; failures (reading the notes, a comment, a mark) are
// logged with the error's debug form.
void sync_note_comments(const integrations::github::GhIssuesClient& issues,
                        service::db::SqliteStore& store, std::string_view card_id,
                        std::uint64_t issue_number);

}  // namespace app

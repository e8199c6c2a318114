// One pass of the live sync: recipients from the GitHub Project, their Shopify orders as
// cards, the cards and recipients written to the store, then the GitHub write-back and the
// return-state steps.
//
// The cycle runs on its caller's thread, starts no thread, waits for nothing and retries
// nothing. It writes its progress and every failure after the ingest as "[sync] " lines
// (common::log_line) and goes on; only a missing project source and a failed ingest end it
// with an error. Each store operation holds the store's own mutex for its statements only,
// so other users of the store may interleave between the cycle's writes; two cycles on one
// store at once are the caller's to prevent.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/live/recipient_list_entry.h"
#include "app/service_client.h"
#include "integrations/github/issues_client.h"
#include "integrations/shopify/graphql_client.h"
#include "integrations/shopify/http_client.h"
#include "service/db/sqlite.h"
#include "service/security/windows_credential_manager.h"
#include "service/sync/github_ingest.h"

namespace app {

// What a cycle hands back.
struct SyncOutcome {
  // One card per fetched order whose customer matches no recipient, in fetch order, with the
  // id "unassigned:order:{order id}". Never stored: keeping them is the caller's task.
  std::vector<RecipientCardSnapshot> unassigned_cards;
  // One entry per recipient of the ingest, in ingest order.
  std::vector<RecipientListEntry> recipients;
};

// Runs one cycle. Every pointer may be null (that client is missing, and its steps are
// skipped) and is only used during the call; `store` must not be null.
//
//  1. No `project_source`: fails with "No GitHub client available"; nothing is read,
//     written or logged.
//  2. Ingests the project rows of `config.github_project_node_id` (no other field is read).
//     A source error is logged and returned as "GitHub ingest failed: {GhError debug
//     form}"; nothing has been written.
//  3. Maps the recipients' Shopify profile URLs to customer ids (the first recipient of an
//     id keeps it).
//  4. Fetches the orders tagged "cor-vane" with `shopify` (none without it). Each order
//     becomes a card of the recipient holding its customer id, or an unassigned card.
//  5. Reads the stored cards (the rows before). Then merges each recipient card with the
//     card's row as stored at that moment (see `merge_with_stored_row`) and writes it, in
//     one store operation per card (`SqliteStore::merge_card`), so a change another thread
//     commits while the cycle runs (a unit taken off, a note saved) is kept; then upserts
//     each recipient (the store keeps a stored Discord user id and avatar values when the
//     new ones are none). A failed write is logged with the store error's debug form and
//     the cycle goes on. When the rows before cannot be read, "[sync] Failed to read stored
//     cards, no card written (non-fatal): {store error's debug form}" is logged and no card
//     is written (recipients and the later steps go on; the return-state step then sees
//     only the unassigned cards).
//  6. With `issues`: `sync_products`, `queue_card_issue_edits` (rows before against rows
//     now), `sync_card_issues`; their failures are logged. When the rows now cannot be read,
//     "[sync] Failed to read stored cards after the writes, edits queued from the rows
//     written (non-fatal): {store error's debug form}" is logged and the edits compare the
//     rows before with the rows the cycle wrote, so no edit of this cycle is lost.
//  7. With `graphql`: `sync_return_states` over the recipient cards (each carrying the
//     merged product references written for it) followed by the unassigned cards.
[[nodiscard]] std::expected<SyncOutcome, std::string> run_sync_cycle(
    const std::shared_ptr<service::db::SqliteStore>& store,
    const service::sync::ProjectRowSource* project_source,
    const integrations::shopify::ShopifyRestClient* shopify, const AppConfig& config,
    const integrations::github::GhIssuesClient* issues,
    const integrations::shopify::ShopifyGraphqlClient* graphql);

// The customer id at the end of a Shopify admin customer page URL: the text before the
// first "?", then before the first "#", trailing "/" removed, the piece after the last "/";
// that piece when it is non-empty and all ASCII digits, else none. No trimming, no check of
// host or path ("12345" alone yields "12345"). Pure.
std::optional<std::string> extract_customer_id_from_shopify_profile_url(std::string_view url);

// A card's shipment status from its order's fulfilment status, compared exactly: none gives
// "Unfulfilled", "fulfilled" "Delivered", "partial" "In Transit", "restocked" "Returned",
// any other text itself. Pure.
std::string shipment_status_from_fulfillment(const std::optional<std::string>& fulfillment);

// Merges the card `row` built from an order with the same card's `stored` row, in place:
// appends each stored product reference that carries a unit whose serial id no reference of
// the row carries yet (references without a unit are dropped), then each stored product
// name the row does not list yet, and takes the stored notes (the order brings none, so the
// upsert deletes no stored note). Product references that do not read count as none.
// Returns the merged references, which are also written to `row.product_refs_json`. Pure.
std::vector<ProductRef> merge_with_stored_row(service::db::CardRow& row,
                                              const service::db::CardRow& stored);

// The Shopify access token: the secret `credentials` hold under `config.shopify_secret_ref`,
// passed unchanged; none when the lookup fails (no credential under that reference
// included). Blocking; thread-safe as `get_secret` is.
std::optional<std::string> resolve_shopify_token(
    const AppConfig& config, const service::security::WindowsCredentialManager& credentials);

}  // namespace app

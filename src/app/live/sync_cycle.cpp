/*
 * Runs one sync pass: it ingests the GitHub Project's recipients and maps their Shopify profile
 * URLs to customer ids. Each tagged order is then paired with the recipient holding its customer
 * id, or else becomes an unassigned card. Recipient cards are merged with their stored rows and
 * written, and recipients are upserted. The optional steps follow in a fixed order: product and
 * card-issue sync when there is an issues client, then return states when there is a GraphQL
 * client. The rows read before any card write are kept so that the issue edits can compare them
 * with the rows afterwards.
 */
#include "app/live/sync_cycle.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/live/card_issue_sync.h"
#include "app/live/product_sync.h"
#include "app/live/return_states.h"
#include "app/live/snapshots.h"
#include "app/states.h"
#include "common/clock.h"
#include "common/debug_form.h"
#include "common/log.h"
#include "common/text.h"

namespace app {
namespace {

using integrations::ProjectRecipient;
using integrations::shopify::ShopifyOrder;
using service::db::CardRow;

// This tag selects the Shopify orders that take part in the cycle.
constexpr std::string_view kOrderTag = "cor-vane";

void log(std::string_view text) { common::log_line(text); }

// Joins with commas, with no spaces and no escaping: {"a", "b"} gives "a,b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += items[i];
  }
  return out;
}

void log_ingest(const service::sync::IngestOutcome& ingest) {
  log("[sync] GH ingest: " + std::to_string(ingest.recipients.size()) + " recipients, " +
      std::to_string(ingest.warnings.size()) + " warnings");
  for (const integrations::IngestWarning& warning : ingest.warnings) {
    log("[sync]   WARNING: item=" + warning.item + " reason=" + warning.reason);
  }
  for (const ProjectRecipient& recipient : ingest.recipients) {
    log("[sync]   Recipient: key=" + recipient.recipient_key +
        " shopify_url=" + common::debug_optional(recipient.shopify_profile_url));
  }
}

// Customer id → position of the first recipient with that id, in ingest order.
using CustomerIdMap = std::unordered_map<std::string, std::size_t>;

// A recipient without a URL, or whose URL yields no id, is left out. When two recipients yield the
// same id, try_emplace keeps the first: if recipients 0 and 3 both give "42", then "42" maps to 0
// and all of that customer's orders go to recipient 0.
CustomerIdMap map_customer_ids(const std::vector<ProjectRecipient>& recipients) {
  CustomerIdMap map;
  map.reserve(recipients.size());
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    const ProjectRecipient& recipient = recipients[i];
    if (!recipient.shopify_profile_url) continue;
    const std::string& url = *recipient.shopify_profile_url;
    std::optional<std::string> id = extract_customer_id_from_shopify_profile_url(url);
    if (!id) {
      log("[sync] WARNING: Could not extract customer ID from Shopify URL for '" +
          recipient.recipient_key + "': " + url);
      continue;
    }
    log("[sync] Mapped recipient '" + recipient.recipient_key + "' \u2192 customer_id=" + *id);
    map.try_emplace(std::move(*id), i);
  }
  log("[sync] Built customer-ID map with " + std::to_string(map.size()) + " entries from " +
      std::to_string(recipients.size()) + " GH recipients");
  return map;
}

// The fields both kinds of order card share.
RecipientCardSnapshot order_card(const ShopifyOrder& order) {
  // The recipient id and name stay empty here; each caller sets them.
  RecipientCardSnapshot card;
  card.shopify_customer_id = order.customer_id;
  card.shopify_order_id = order.id;
  card.email = order.email;
  card.shipment_status = shipment_status_from_fulfillment(order.fulfillment_status);
  card.last_updated_at = common::system_now();
  return card;
}

RecipientCardSnapshot recipient_card(const ProjectRecipient& recipient, const ShopifyOrder& order) {
  RecipientCardSnapshot card = order_card(order);
  card.recipient_id = recipient.recipient_key;
  // The display name is the recipient key, as in `list_entry`.
  card.recipient_name = recipient.recipient_key;
  card.discord_username = recipient.discord_username;
  card.discord_user_id = recipient.discord_user_id;
  card.purpose = recipient.purpose;
  card.purpose_color = recipient.purpose_color;
  card.vision_rx_od = recipient.vision_rx_od;
  card.vision_rx_os = recipient.vision_rx_os;
  card.recipient_product_names = recipient.product_names;
  card.recipient_product_shopify_urls = recipient.product_shopify_urls;
  return card;
}

RecipientCardSnapshot unassigned_card(const ShopifyOrder& order) {
  RecipientCardSnapshot card = order_card(order);
  // Joining with a space and then trimming keeps a missing half from leaving a stray space: first
  // "" and last "Lee" gives "Lee", and both empty gives "".
  std::string name(common::trim_white_space(order.first_name + " " + order.last_name));
  // The id is built from the order id, so the same order gets the same card id on every cycle.
  card.recipient_id = "unassigned:order:" + order.id;
  card.recipient_name = name;
  card.is_unassigned = true;
  card.unassigned_customer_name = std::move(name);
  return card;
}

service::db::RecipientRow recipient_row(const ProjectRecipient& recipient) {
  service::db::RecipientRow row;
  row.recipient_id = recipient.recipient_key;
  row.github_item_id = recipient.github_item_id;
  row.purpose = recipient.purpose;
  row.purpose_color = recipient.purpose_color;
  row.vision_rx_od = recipient.vision_rx_od;
  row.vision_rx_os = recipient.vision_rx_os;
  // The lists become comma-joined text, which `card_row_to_snapshot_with_recipient` splits back
  // into lists.
  row.product_names = joined(recipient.product_names);
  row.product_shopify_urls = joined(recipient.product_shopify_urls);
  row.discord_username = recipient.discord_username;
  row.discord_user_id = recipient.discord_user_id;
  row.avatar_hash = recipient.avatar_hash;
  row.avatar_gh_sha = recipient.avatar_gh_sha;
  return row;
}

RecipientListEntry list_entry(const ProjectRecipient& recipient) {
  // `has_shopify_profile_url` is true only when the URL yields a customer id, the same test that
  // decides whether the recipient enters the customer-id map.
  return RecipientListEntry{
      .recipient_key = recipient.recipient_key,
      .display_name = recipient.recipient_key,
      .has_shopify_profile_url =
          recipient.shopify_profile_url &&
          extract_customer_id_from_shopify_profile_url(*recipient.shopify_profile_url),
      .github_item_id = recipient.github_item_id,
  };
}

// An order whose customer is a recipient's.
struct RecipientOrder {
  // Both pointers point into vectors owned by `run_sync_cycle` (the ingest's recipients and the
  // fetched orders), which outlive every `RecipientOrder`.
  const ProjectRecipient* recipient;
  const ShopifyOrder* order;
};

// What the cycle wrote of the recipient cards.
struct WrittenCards {
  // The recipient cards, each with the product references written for it.
  std::vector<RecipientCardSnapshot> cards;
  // The row last written for each card id.
  std::unordered_map<std::string, CardRow> rows;
};

// Writes the card of each recipient order, merged with the card's row as stored when it is
// written: the read, the merge and the write are one store operation, so a unit the operator
// took off the card since the cycle began is not put back. Stored notes are left as they
// are. Keeps the cards when `keep_cards` and the rows written when `keep_rows`.
WrittenCards store_recipient_cards(service::db::SqliteStore& store,
                                   const std::vector<RecipientOrder>& recipient_orders,
                                   bool keep_cards, bool keep_rows) {
  WrittenCards written;
  if (keep_cards) written.cards.reserve(recipient_orders.size());
  for (const RecipientOrder& match : recipient_orders) {
    RecipientCardSnapshot card = recipient_card(*match.recipient, *match.order);
    // The store runs this callback inside its merge, passing the new row and the stored one. The
    // callback merges them in place and records the merged references on the card, so the
    // return-state step sees the units the store kept. If the callback is not called, the card
    // keeps the empty references it was built with.
    auto row = store.merge_card(snapshot_to_card_row(card),
                                [&card](CardRow& merged, const CardRow& stored) {
                                  card.product_refs = merge_with_stored_row(merged, stored);
                                });
    // A failed write is only logged. The card is still kept below, so the return-state step still
    // covers it.
    if (!row) {
      log("[sync] SQLite write error for card " + card.recipient_id + ": " +
          row.error().to_debug());
    } else if (keep_rows) {
      // insert_or_assign is used because one recipient with two orders yields two cards that share
      // the recipient key as their card id; the second write's row replaces the first in the map.
      written.rows.insert_or_assign(row->card_id, std::move(*row));
    }
    if (keep_cards) written.cards.push_back(std::move(card));
  }
  return written;
}

// The rows after the cycle's card writes, for when they cannot be read back: each row from
// before, replaced by the row the cycle last wrote for its card, with the issue number from
// before (card writes leave the stored number alone).
std::vector<CardRow> rows_as_written(const std::vector<CardRow>& rows_before,
                                     const std::unordered_map<std::string, CardRow>& written) {
  std::vector<CardRow> rows;
  rows.reserve(rows_before.size());
  for (const CardRow& before : rows_before) {
    const auto row = written.find(before.card_id);
    if (row == written.end()) {
      rows.push_back(before);
      continue;
    }
    rows.push_back(row->second);
    // Card writes leave the stored issue number alone, so the number from before is put back on
    // the written row.
    rows.back().github_issue_number = before.github_issue_number;
  }
  return rows;
}

}  // namespace

std::expected<SyncOutcome, std::string> run_sync_cycle(
    const std::shared_ptr<service::db::SqliteStore>& store,
    const service::sync::ProjectRowSource* project_source,
    const integrations::shopify::ShopifyRestClient* shopify, const AppConfig& config,
    const integrations::github::GhIssuesClient* issues,
    const integrations::shopify::ShopifyGraphqlClient* graphql) {
  if (project_source == nullptr) return std::unexpected("No GitHub client available");

  log("[sync] Fetching GH Project rows for project_id=" + config.github_project_node_id);
  auto ingest = service::sync::ingest_project_rows(
      *project_source, {.project_id = config.github_project_node_id, .source_argument = ""}, {});
  if (!ingest) {
    const std::string error = ingest.error().to_debug();
    log("[sync] GitHub ingest FAILED: " + error);
    return std::unexpected("GitHub ingest failed: " + error);
  }
  log_ingest(*ingest);
  const std::vector<ProjectRecipient>& recipients = ingest->recipients;
  const CustomerIdMap customer_ids = map_customer_ids(recipients);

  std::vector<ShopifyOrder> orders;
  // Without a Shopify client the order list stays empty, so no card is matched or written and only
  // recipients are upserted.
  if (shopify != nullptr) orders = shopify->fetch_tagged_orders(kOrderTag, std::nullopt);
  log("[sync] Fetched " + std::to_string(orders.size()) + " Shopify orders tagged 'cor-vane'");

  std::vector<RecipientOrder> recipient_orders;
  recipient_orders.reserve(orders.size());
  SyncOutcome outcome;
  for (const ShopifyOrder& order : orders) {
    // An order matches only by exact customer id. Orders whose customer no recipient maps to
    // become unassigned cards, kept in fetch order.
    if (auto owner = customer_ids.find(order.customer_id); owner != customer_ids.end()) {
      recipient_orders.push_back({&recipients[owner->second], &order});
    } else {
      outcome.unassigned_cards.push_back(unassigned_card(order));
    }
  }

  // The rows before are what the card-issue edits compare against. Without them no card is
  // written: an edit queued for a card changed in this cycle would otherwise be lost, since
  // the next cycle's rows before already hold the change.
  std::vector<CardRow> rows_before;
  WrittenCards written;
  // The rows before must be read ahead of any card write, so that the later comparison sees the
  // state from before this cycle.
  if (auto listed = store->list_cards()) {
    rows_before = std::move(*listed);
    // The return-state step is the only reader of the recipient cards once they are written.
    written =
        store_recipient_cards(*store, recipient_orders, graphql != nullptr, issues != nullptr);
  } else {
    log("[sync] Failed to read stored cards, no card written (non-fatal): " +
        listed.error().to_debug());
  }

  for (const ProjectRecipient& recipient : recipients) {
    // Inside this statement `written` is the upsert result, which shadows the written cards of the
    // outer scope.
    if (auto written = store->upsert_recipient(recipient_row(recipient)); !written) {
      log("[sync] SQLite recipient write error for " + recipient.recipient_key + ": " +
          written.error().to_debug());
    }
  }
  outcome.recipients.reserve(recipients.size());
  for (const ProjectRecipient& recipient : recipients) {
    outcome.recipients.push_back(list_entry(recipient));
  }

  if (issues != nullptr) {
    if (auto synced = sync_products(*issues, *store, shopify)) {
      log("[sync] Product sync complete: " + std::to_string(*synced) + " products synced");
    } else {
      log("[sync] Product sync failed (non-fatal): " + synced.error());
    }
    // These rows are read after the product sync, which is also given the store.
    auto rows_after = store->list_cards();
    if (!rows_after) {
      log("[sync] Failed to read stored cards after the writes, edits queued from the rows "
          "written (non-fatal): " +
          rows_after.error().to_debug());
      // The rows the cycle wrote stand in for a fresh read. If the first read failed, no card was
      // written and rows before is empty, so this result is empty too.
      rows_after = rows_as_written(rows_before, written.rows);
    }
    queue_card_issue_edits(*store, rows_before, *rows_after);
    if (auto created = sync_card_issues(*issues, *store)) {
      if (*created > 0) {
        log("[sync] Card issue sync complete: " + std::to_string(*created) + " issues created");
      }
    } else {
      log("[sync] Card issue sync failed (non-fatal): " + created.error());
    }
  }

  if (graphql != nullptr) {
    // The recipient cards are moved out because `written` is not used again. The unassigned cards
    // are copied because the outcome still returns them.
    std::vector<RecipientCardSnapshot> cards = std::move(written.cards);
    cards.insert(cards.end(), outcome.unassigned_cards.begin(), outcome.unassigned_cards.end());
    sync_return_states(*graphql, *store, cards);
  }
  return outcome;
}

// Example: "/admin/customers/12345/?tab=1" loses "?tab=1", then the trailing slash, leaving
// "12345" after the last slash. "/" trims to empty and gives none, as does a last piece such as
// "abc".
std::optional<std::string> extract_customer_id_from_shopify_profile_url(std::string_view url) {
  url = url.substr(0, url.find('?'));
  url = url.substr(0, url.find('#'));
  while (url.ends_with('/')) url.remove_suffix(1);
  if (const std::size_t slash = url.rfind('/'); slash != std::string_view::npos) {
    url.remove_prefix(slash + 1);
  }
  if (url.empty() || !common::all_ascii_digits(url)) {
    return std::nullopt;
  }
  return std::string(url);
}

// The comparison is exact, so any other text, such as an empty string or a differently cased word,
// is returned unchanged.
std::string shipment_status_from_fulfillment(const std::optional<std::string>& fulfillment) {
  if (!fulfillment) return std::string(shipment_status::kUnfulfilled);
  if (*fulfillment == "fulfilled") return std::string(shipment_status::kDelivered);
  if (*fulfillment == "partial") return std::string(shipment_status::kInTransit);
  if (*fulfillment == "restocked") return std::string(shipment_status::kReturned);
  return *fulfillment;
}

// References from the row are kept as they are, even without a unit. A stored reference is
// appended only when it has a serial id that no reference collected so far carries. Example: row
// [A(s1)] and stored [B(s1), C(s2), D(no unit)] give [A(s1), C(s2)].
std::vector<ProductRef> merge_with_stored_row(CardRow& row, const CardRow& stored) {
  std::vector<ProductRef> refs = product_refs_or_empty(row.product_refs_json);
  for (const ProductRef& kept : product_refs_or_empty(stored.product_refs_json)) {
    if (!kept.serial_id) continue;
    const bool carried = std::ranges::any_of(
        refs, [&](const ProductRef& ref) { return ref.serial_id == kept.serial_id; });
    if (!carried) refs.push_back(kept);
  }
  row.product_refs_json = product_refs_to_json(refs);
  // Stored names the row lacks are appended in stored order; duplicates already in the row stay.
  for (const std::string& name : stored.product_names) {
    if (std::ranges::find(row.product_names, name) == row.product_names.end()) {
      row.product_names.push_back(name);
    }
  }
  // The stored notes replace the row's notes entirely, so the write keeps exactly the notes that
  // are stored.
  row.notes = stored.notes;
  return refs;
}

std::optional<std::string> resolve_shopify_token(
    const AppConfig& config, const service::security::WindowsCredentialManager& credentials) {
  // Any lookup failure, whatever its cause, comes back as none.
  auto secret = credentials.get_secret(config.shopify_secret_ref);
  if (!secret) return std::nullopt;
  return std::move(*secret);
}

}  // namespace app

/*
 * Implements the live client. Card snapshots are read from the SQLite store and joined with their
 * recipients; the unassigned cards and the recipient list are kept in memory from the last
 * successful sync cycle. `refresh_all` runs one cycle through `run_sync_cycle` with the configured
 * sources and replaces the in-memory lists on success. A running flag stops two refreshes on this
 * client from overlapping. The item catalog lives in a mutex-guarded in-memory repository, and
 * saved notes go to the store and, when an issues client is set, to a background worker.
 */
#include "app/live_client.h"

#include <unordered_map>
#include <utility>

#include "app/live/calendar.h"
#include "app/live/snapshots.h"
#include "app/live/sync_cycle.h"

namespace app {
namespace {

// Holds the running flag from a successful claim to the end of the scope.
class SyncClaim {
 public:
  // compare_exchange_strong sets the flag only if it was false, so a second claim made while a
  // cycle runs fails and leaves the flag alone.
  explicit SyncClaim(std::atomic<bool>& running) : running_(running) {
    bool idle = false;
    claimed_ = running_.compare_exchange_strong(idle, true);
  }
  ~SyncClaim() {
    // Only the holder of the claim clears the flag, so a failed claim cannot release a running
    // cycle's flag.
    if (claimed_) running_.store(false);
  }
  SyncClaim(const SyncClaim&) = delete;
  SyncClaim& operator=(const SyncClaim&) = delete;

  bool claimed() const { return claimed_; }

 private:
  std::atomic<bool>& running_;
  bool claimed_ = false;
};

}  // namespace

// Shared state sits behind pointers, so const methods such as `refresh_all` can update it.
LiveClient::LiveClient(std::shared_ptr<service::db::SqliteStore> store, AppConfig config)
    : store_(std::move(store)),
      repository_(std::make_shared<Guarded<service::db::InMemoryRepository>>()),
      config_(std::move(config)),
      sync_running_(std::make_shared<std::atomic<bool>>(false)),
      unassigned_cards_(std::make_shared<Guarded<std::vector<RecipientCardSnapshot>>>()),
      recipients_(std::make_shared<Guarded<std::vector<RecipientListEntry>>>()) {}

std::expected<LiveClient, std::string> LiveClient::new_in_memory(AppConfig config) {
  auto store = service::db::SqliteStore::open_in_memory();
  // The store's error detail is dropped; only a fixed message is returned.
  if (!store) return std::unexpected("Failed to open in-memory SQLite");
  return LiveClient(std::move(*store), std::move(config));
}

std::shared_ptr<service::db::SqliteStore> LiveClient::store() const { return store_; }

void LiveClient::set_issues_client(
    std::shared_ptr<const integrations::github::GhIssuesClient> issues) {
  issues_client_ = std::move(issues);
}

void LiveClient::set_sync_sources(
    std::shared_ptr<const service::sync::ProjectRowSource> project_source,
    std::shared_ptr<const integrations::shopify::ShopifyRestClient> shopify,
    std::shared_ptr<const integrations::shopify::ShopifyGraphqlClient> graphql) {
  sync_sources_ = {std::move(project_source), std::move(shopify), std::move(graphql)};
}

std::vector<RecipientCardSnapshot> LiveClient::fetch_card_snapshots() const {
  // A failed read gives an empty list, so the result holds fewer cards instead of an error.
  std::vector<service::db::CardRow> rows =
      store_->list_cards().value_or(std::vector<service::db::CardRow>());
  const std::vector<service::db::RecipientRow> recipients =
      store_->list_recipients().value_or(std::vector<service::db::RecipientRow>());
  // The keys view the ids inside `recipients`, which stays alive and unchanged until the function
  // returns.
  std::unordered_map<std::string_view, const service::db::RecipientRow*> recipient_by_id;
  recipient_by_id.reserve(recipients.size());
  for (const service::db::RecipientRow& recipient : recipients) {
    // For a duplicated recipient id, the first row is used.
    recipient_by_id.try_emplace(recipient.recipient_id, &recipient);
  }

  std::vector<RecipientCardSnapshot> snapshots;
  snapshots.reserve(rows.size());
  for (service::db::CardRow& row : rows) {
    // Stored unassigned rows are skipped. Unassigned cards come only from the last cycle's
    // in-memory list, which is appended after the stored cards.
    if (row.is_unassigned) continue;
    const auto recipient = recipient_by_id.find(row.card_id);
    snapshots.push_back(card_row_to_snapshot_with_recipient(
        std::move(row), recipient == recipient_by_id.end() ? nullptr : recipient->second));
  }

  common::MutexLock lock(unassigned_cards_->mutex);
  snapshots.insert(snapshots.end(), unassigned_cards_->value.begin(),
                   unassigned_cards_->value.end());
  return snapshots;
}

std::expected<void, std::string> LiveClient::refresh_all() const {
  // The claim is held until the function returns, so it covers both the cycle and the list
  // updates.
  const SyncClaim claim(*sync_running_);
  if (!claim.claimed()) return std::unexpected("A sync cycle is already running");
  auto outcome =
      run_sync_cycle(store_, sync_sources_.project_source.get(), sync_sources_.shopify.get(),
                     config_, issues_client_.get(), sync_sources_.graphql.get());
  // On failure the lists from the previous cycle stay as they were.
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  {
    common::MutexLock lock(unassigned_cards_->mutex);
    unassigned_cards_->value = std::move(outcome->unassigned_cards);
  }
  common::MutexLock lock(recipients_->mutex);
  recipients_->value = std::move(outcome->recipients);
  return {};
}

// The id is ignored: refreshing one recipient runs a full cycle, with the same busy check.
std::expected<void, std::string> LiveClient::refresh_recipient(std::string_view) const {
  return refresh_all();
}

std::expected<std::string, std::string> LiveClient::add_item(
    std::string_view package_id, std::string_view name, std::optional<std::string> extra_text_1,
    std::optional<std::string> extra_text_2) const {
  // All catalog access goes through the repository's mutex.
  common::MutexLock lock(repository_->mutex);
  auto added = repository_->value.add_catalog_item(
      std::string(package_id), std::string(name), std::move(extra_text_1), std::move(extra_text_2));
  if (!added) return std::unexpected(added.error().to_debug());
  return std::move(*added);
}

std::expected<void, std::string> LiveClient::remove_item(std::string_view item_id) const {
  common::MutexLock lock(repository_->mutex);
  auto removed = repository_->value.remove_catalog_item(item_id);
  if (!removed) return std::unexpected(removed.error().to_debug());
  return {};
}

std::vector<service::db::CatalogItem> LiveClient::search_item_catalog(
    std::string_view query) const {
  common::MutexLock lock(repository_->mutex);
  return repository_->value.search_items(query);
}

std::expected<void, std::string> LiveClient::save_note(std::string_view card_id,
                                                       std::string_view content) const {
  // The note is dated today and stored first; a store failure returns before any sync starts.
  auto stored =
      store_->add_note(card_id, service::db::NoteEntry{today_iso_date(), std::string(content)});
  if (!stored) return std::unexpected("SQLite note write error: " + stored.error().to_debug());
  if (issues_client_) {
    // A worker that cannot start leaves the note unsynced in the store, as a worker cut
    // short by the end of the process does; the note itself is saved.
    (void)start_note_sync_worker(std::string(card_id), std::string(content), store_, issues_client_,
                                 note_workers_);
  }
  return {};
}

// Returns whether the note workers became idle within `limit`.
bool LiveClient::wait_for_note_workers(std::chrono::milliseconds limit) const {
  return note_workers_->wait_until_idle(limit);
}

}  // namespace app

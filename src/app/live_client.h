// The live data client of the dashboard: the dashboard's cards from the local store joined
// with the recipients, plus the unassigned cards of the last sync cycle, and the refresh
// that runs a sync cycle. The recipient entries a refresh keeps are `RecipientListEntry`
// records (app/live/recipient_list_entry.h, included here).
//
// Thread-safety: the dashboard calls a client through a shared, read-only reference from
// any thread. Every field that changes after construction is behind its own mutex or is
// itself thread-safe (the store guards its connection), and no operation holds two of the
// client's locks at once. The setters are not const: call them before the client is shared.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/live/note_sync.h"
#include "app/live/recipient_list_entry.h"
#include "app/service_client.h"
#include "common/mutex.h"
#include "integrations/github/issues_client.h"
#include "integrations/shopify/graphql_client.h"
#include "integrations/shopify/http_client.h"
#include "service/db/repository.h"
#include "service/db/sqlite.h"
#include "service/sync/github_ingest.h"

namespace app {

class LiveClient final : public DashboardActionClient {
 public:
  // A client over a new in-memory store, with an empty item catalogue, no cards or
  // recipients of a sync cycle, no issues client and no sync sources. Fails with "Failed to
  // open in-memory SQLite" when the store cannot be opened.
  [[nodiscard]] static std::expected<LiveClient, std::string> new_in_memory(AppConfig config);

  // A new shared handle to the client's store.
  std::shared_ptr<service::db::SqliteStore> store() const;

  // The GitHub issues client used by the sync cycle's write-back steps and by saved notes;
  // null for none.
  void set_issues_client(std::shared_ptr<const integrations::github::GhIssuesClient> issues);

  // What `refresh_all` runs a sync cycle with: the project-row source (null: a refresh fails
  // with "No GitHub client available") and the optional Shopify clients (null: their steps
  // are skipped). The client shares them; the source is used by one cycle at a time.
  void set_sync_sources(std::shared_ptr<const service::sync::ProjectRowSource> project_source,
                        std::shared_ptr<const integrations::shopify::ShopifyRestClient> shopify,
                        std::shared_ptr<const integrations::shopify::ShopifyGraphqlClient> graphql);

  // The stored cards ordered by card id, except rows flagged unassigned, each joined with
  // the stored recipient whose id is its card id; then copies of the unassigned cards of the
  // last sync cycle, in their order. The store is read twice (cards, recipients), whatever
  // the number of cards; a failed read counts as no rows. Logs nothing.
  std::vector<RecipientCardSnapshot> fetch_card_snapshots() const override;

  // Runs one sync cycle on the caller's thread with the sync sources, the issues client and
  // the configuration, then keeps its unassigned cards and recipient entries in place of
  // the last cycle's. The cycle's error is returned as it is, and keeps the last cycle's
  // lists. While a cycle runs, another refresh fails at once with "A sync cycle is already
  // running" instead of running a second cycle on the same store.
  [[nodiscard]] std::expected<void, std::string> refresh_all() const override;

  // The whole cycle of `refresh_all`: the sync has no narrower pass for one card.
  [[nodiscard]] std::expected<void, std::string> refresh_recipient(
      std::string_view recipient_id) const override;

  // Adds an active item to the package in the item catalogue and returns its new id (a
  // random version 4 UUID). Holds the repository's mutex for the catalogue call only. A
  // refusal of the catalogue is returned as its diagnostic text (`ServiceError::to_debug`).
  [[nodiscard]] std::expected<std::string, std::string> add_item(
      std::string_view package_id, std::string_view name, std::optional<std::string> extra_text_1,
      std::optional<std::string> extra_text_2) const override;

  // Removes the item from the catalogue (it stays stored, inactive; removing it again
  // succeeds). An id that names no item fails with the diagnostic text
  // NotFound("item {id} not found"). Holds the repository's mutex for the catalogue call only.
  [[nodiscard]] std::expected<void, std::string> remove_item(
      std::string_view item_id) const override;

  // The active catalogue items whose name contains `query` (Unicode lower-cased on both
  // sides; the empty query finds all), unsorted. Holds the repository's mutex for the
  // catalogue call only.
  std::vector<service::db::CatalogItem> search_item_catalog(std::string_view query) const override;

  // Stores the note `content` on the card `card_id`, dated with today's UTC day (the clock
  // is read once). A failed write, such as for a card id with no stored card, fails with
  // "SQLite note write error: {the store error's debug form}" and nothing else happens.
  // Then, with an issues client, starts a detached note-sync worker (see note_sync.h) for
  // the note, counted until it ends; without one, starts nothing. Returns without waiting
  // for the worker, whose outcome is not reported here.
  [[nodiscard]] std::expected<void, std::string> save_note(std::string_view card_id,
                                                           std::string_view content) const override;

  // Blocks until none of the note-sync workers started by this client (or a copy of it) runs
  // or `limit` has passed; answers whether none runs. `std::chrono::milliseconds::max()`
  // waits without a time limit (see `NoteSyncWorkers::wait_until_idle`). For owners that
  // must not end while a worker still writes, and for tests.
  [[nodiscard]] bool wait_for_note_workers(std::chrono::milliseconds limit) const;

 private:
  // A value and the mutex that guards it, shared between the client's copies and threads.
  template <class T>
  struct Guarded {
    common::Mutex mutex;
    T value GUARDED_BY(mutex);
  };

  struct SyncSources {
    std::shared_ptr<const service::sync::ProjectRowSource> project_source;
    std::shared_ptr<const integrations::shopify::ShopifyRestClient> shopify;
    std::shared_ptr<const integrations::shopify::ShopifyGraphqlClient> graphql;
  };

  LiveClient(std::shared_ptr<service::db::SqliteStore> store, AppConfig config);

  std::shared_ptr<service::db::SqliteStore> store_;
  std::shared_ptr<Guarded<service::db::InMemoryRepository>> repository_;
  AppConfig config_;
  // Set while a refresh runs its sync cycle.
  std::shared_ptr<std::atomic<bool>> sync_running_;
  std::shared_ptr<Guarded<std::vector<RecipientCardSnapshot>>> unassigned_cards_;
  std::shared_ptr<Guarded<std::vector<RecipientListEntry>>> recipients_;
  std::shared_ptr<const integrations::github::GhIssuesClient> issues_client_;
  // The refresh path's sources; set before the client is shared, read-only afterwards.
  SyncSources sync_sources_;
  // The note-sync workers running; shared with each of them.
  std::shared_ptr<NoteSyncWorkers> note_workers_ = std::make_shared<NoteSyncWorkers>();
};

}  // namespace app

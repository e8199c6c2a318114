#include "app/live/note_sync.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/live/calendar.h"
#include "app/pending_edit_queue.h"
#include "common/log.h"
#include "integrations/github/issue_bodies.h"

namespace app {
namespace {

// Counts its worker as ended when the worker's pass is over.
class FinishedOnExit {
 public:
  explicit FinishedOnExit(std::shared_ptr<NoteSyncWorkers> workers)
      : workers_(std::move(workers)) {}
  ~FinishedOnExit() { workers_->finished(); }
  FinishedOnExit(const FinishedOnExit&) = delete;
  FinishedOnExit& operator=(const FinishedOnExit&) = delete;

 private:
  std::shared_ptr<NoteSyncWorkers> workers_;
};

// Marks the last unsynced note of the card whose content is `content`; failures are not
// looked at.
void mark_posted_note(service::db::SqliteStore& store, std::string_view card_id,
                      std::string_view content) {
  auto notes = store.list_unsynced_notes(card_id);
  if (!notes) return;
  auto newest_first = *notes | std::views::reverse;
  const auto posted = std::ranges::find(newest_first, content, &service::db::UnsyncedNote::content);
  if (posted == newest_first.end()) return;
  (void)store.mark_note_synced(posted->rowid, today_iso_date());
}

}  // namespace

void NoteSyncWorkers::started() {
  common::MutexLock lock(mutex_);
  ++running_;
}

void NoteSyncWorkers::finished() {
  common::MutexLock lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool NoteSyncWorkers::wait_until_idle(std::chrono::milliseconds limit) const {
  using Clock = std::chrono::steady_clock;
  common::MutexLock lock(mutex_);
  const auto idle = [this]() REQUIRES(mutex_) { return running_ == 0; };
  // The deadline is computed here rather than by `wait_for`, whose `now + limit` overflows
  // for a limit near the largest: one beyond what the clock counts from now has none.
  const Clock::time_point now = Clock::now();
  limit = std::max(limit, std::chrono::milliseconds::zero());
  if (limit >=
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
    idle_.wait(mutex_, idle);
    return true;
  }
  return idle_.wait_until(mutex_, now + limit, idle);
}

void run_note_sync(std::string card_id, std::string content,
                   std::shared_ptr<service::db::SqliteStore> store,
                   std::shared_ptr<const integrations::github::GhIssuesClient> issues) {
  auto card = store->get_card(card_id);
  if (!card) {
    common::log_line("[note-sync] Failed to read cards: " + card.error().to_debug());
    return;
  }
  const std::optional<std::int64_t> issue_number =
      *card ? (*card)->github_issue_number : std::nullopt;
  if (!issue_number) {
    (void)queue_edit(*store, save_note_edit(card_id, content, std::nullopt));
    common::log_line("[note-sync] No issue number for " + card_id + ", queued SaveNote");
    return;
  }

  auto posted = issues->comment_on_issue(static_cast<std::uint64_t>(*issue_number),
                                         integrations::github::note_comment_body(content));
  if (!posted) {
    common::log_line("[note-sync] GH comment failed, queueing: " + posted.error().to_debug());
    (void)queue_edit(*store, save_note_edit(card_id, content, issue_number));
    return;
  }
  mark_posted_note(*store, card_id, content);
  common::log_line("[note-sync] Posted comment on issue #" + std::to_string(*issue_number) +
                   " for " + card_id);
}

bool start_note_sync_worker(std::string card_id, std::string content,
                            std::shared_ptr<service::db::SqliteStore> store,
                            std::shared_ptr<const integrations::github::GhIssuesClient> issues,
                            std::shared_ptr<NoteSyncWorkers> workers) {
  workers->started();
  try {
    std::thread([card_id = std::move(card_id), content = std::move(content),
                 store = std::move(store), issues = std::move(issues), workers]() mutable {
      // Declared first, so it counts the worker as ended after the pass, which releases the
      // store and the issues client before returning.
      const FinishedOnExit finished(std::move(workers));
      run_note_sync(std::move(card_id), std::move(content), std::move(store), std::move(issues));
    }).detach();
  } catch (const std::system_error&) {
    workers->finished();
    return false;
  }
  return true;
}

}  // namespace app

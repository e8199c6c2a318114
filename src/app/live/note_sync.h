// The write-back of a saved note: one pass on a worker thread of its own that posts the
// note as a comment on its card's GitHub issue and marks it synced, or queues a "SaveNote"
// pending edit for the later write-back.
//
// A worker owns everything it uses: copies of the card id and the note's content, and its
// own shared handles to the store and the issues client, which keep both alive until the
// pass ends. Workers are detached; the client counts them in a `NoteSyncWorkers` so that an
// owner can wait until the running ones have ended. Several workers may run at once, also
// for one card, and beside a sync cycle on the same store: each store operation holds the
// store's mutex for its own statements only, and nothing else is coordinated.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <string>

#include "common/mutex.h"
#include "integrations/github/issues_client.h"
#include "service/db/sqlite.h"

namespace app {

// The number of note-sync workers running. Shared through `std::shared_ptr` between the
// client and its workers, so that a worker may end after the client is gone.
// Thread-safety: every member may be called from any thread at any time.
class NoteSyncWorkers {
 public:
  NoteSyncWorkers() = default;
  NoteSyncWorkers(const NoteSyncWorkers&) = delete;
  NoteSyncWorkers& operator=(const NoteSyncWorkers&) = delete;

  // Counts one more worker as running.
  void started();

  // Counts one worker as ended and wakes the waiters when none is left. Must follow a
  // `started`.
  void finished();

  // Blocks until the count of running workers is zero or `limit` has passed, whichever
  // comes first; answers whether the count was zero. A negative limit counts as zero. A
  // limit longer than the steady clock can count from now, such as
  // `std::chrono::milliseconds::max()`, means no time limit: the call returns (true) only
  // once the count is zero.
  [[nodiscard]] bool wait_until_idle(std::chrono::milliseconds limit) const;

 private:
  mutable common::Mutex mutex_;
  mutable std::condition_variable_any idle_;
  std::size_t running_ GUARDED_BY(mutex_) = 0;
};

// One pass of the write-back of the note `content` saved on the card `card_id`, on the
// caller's thread; neither `store` nor `issues` may be null, and both are released before
// it returns.
//
//  1. Reads the card by its id. On failure logs "[note-sync] Failed to read cards: {store
//     error's debug form}" and ends: the note stays unsynced, nothing is queued.
//  2. Without a card of that id, or when the card has no issue number: queues "SaveNote"
//     (`save_note_edit`) without issue number, then logs "[note-sync] No issue number for
//     {card id}, queued SaveNote", and ends.
//  3. Posts `note_comment_body(content)` as a comment on the card's issue. On failure logs
//     "[note-sync] GH comment failed, queueing: {GhError's debug form}", queues "SaveNote"
//     with the issue number, and ends.
//  4. Once posted: of the card's unsynced notes (oldest date first) whose content equals
//     `content`, marks the last one synced with today's UTC day; then logs
//     "[note-sync] Posted comment on issue #{number} for {card id}".
// A failed queueing, reading of the unsynced notes or marking is not logged; the pass goes
// on. Blocks on the store and the tool; writes its lines through `common::log_line`.
void run_note_sync(std::string card_id, std::string content,
                   std::shared_ptr<service::db::SqliteStore> store,
                   std::shared_ptr<const integrations::github::GhIssuesClient> issues);

// Starts a detached thread that runs `run_note_sync` once with the given copies and
// handles, counted in `workers` from before this call returns until after the pass has
// released the store and the issues client and written its last line. Answers false, with
// nothing started or counted, when the system cannot start a thread. No argument may be
// null. Thread-safe.
[[nodiscard]] bool start_note_sync_worker(
    std::string card_id, std::string content, std::shared_ptr<service::db::SqliteStore> store,
    std::shared_ptr<const integrations::github::GhIssuesClient> issues,
    std::shared_ptr<NoteSyncWorkers> workers);

}  // namespace app

// Test helper: a GitHub Project row source that answers every call with the scripted rows or
// error, records each call, and can hold calls inside `fetch_project_rows` until released.
// Thread-safe: it may be scripted, called and inspected from several threads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/mutex.h"
#include "integrations/github/issues_client.h"
#include "integrations/recipient_reader.h"
#include "service/sync/github_ingest.h"

namespace test_support {

class ScriptedProjectSource final : public service::sync::ProjectRowSource {
 public:
  using Answer =
      std::expected<std::vector<integrations::ProjectRow>, integrations::github::GhError>;

  // One recorded call.
  struct Call {
    std::string project_id;
    std::string source_argument;

    bool operator==(const Call&) const = default;
  };

  // Every later call answers with `rows` (no rows until scripted).
  void answer(std::vector<integrations::ProjectRow> rows) {
    common::MutexLock lock(mutex_);
    answer_ = std::move(rows);
  }

  // Every later call fails with `error`.
  void fail(integrations::github::GhError error) {
    common::MutexLock lock(mutex_);
    answer_ = std::unexpected(std::move(error));
  }

  // Later calls wait inside `fetch_project_rows`, after being recorded, until `release`.
  void hold() {
    common::MutexLock lock(mutex_);
    held_ = true;
  }

  // Lets held calls, and every later call, go on.
  void release() {
    {
      common::MutexLock lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // Waits until at least `count` calls have been recorded.
  void wait_for_calls(std::size_t count) {
    common::MutexLock lock(mutex_);
    changed_.wait(mutex_, [&]() REQUIRES(mutex_) { return calls_.size() >= count; });
  }

  std::vector<Call> calls() const {
    common::MutexLock lock(mutex_);
    return calls_;
  }

  Answer fetch_project_rows(std::string_view project_id,
                            std::string_view source_argument) const override {
    common::MutexLock lock(mutex_);
    calls_.push_back({std::string(project_id), std::string(source_argument)});
    changed_.notify_all();
    changed_.wait(mutex_, [&]() REQUIRES(mutex_) { return !held_; });
    return answer_;
  }

 private:
  mutable common::Mutex mutex_;
  mutable std::condition_variable_any changed_;
  Answer answer_ GUARDED_BY(mutex_);
  mutable std::vector<Call> calls_ GUARDED_BY(mutex_);
  bool held_ GUARDED_BY(mutex_) = false;
};

}  // namespace test_support

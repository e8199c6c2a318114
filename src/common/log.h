// Log lines: one line per call, written to standard error by default.
//
// The core writes its log lines through `log_line`. The line sink is process-wide and may
// be replaced for the lifetime of a `ScopedLogCapture`, which is how tests read what the
// code under test logged without touching the process's real standard error.
// Thread-safety: `log_line` may be called from any thread at any time; lines never
// interleave. Installing and removing a capture must not race with itself (one capture at a
// time, created and destroyed on one thread), but may race with `log_line`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.h"

namespace common {

// Writes `line` followed by a line end to the current sink. `line` should hold no line end
// of its own.
void log_line(std::string_view line);

// Collects every line logged by any thread while it lives, instead of standard error.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // A copy of the lines logged so far, in the order they were logged.
  std::vector<std::string> lines() const;

  // Called by `log_line`; not for other callers.
  void append(std::string_view line);

 private:
  mutable Mutex mutex_;
  std::vector<std::string> lines_ GUARDED_BY(mutex_);
  ScopedLogCapture* previous_;  // the capture to restore; touched only under the sink's lock
};

}  // namespace common

#include "common/log.h"

#include <cstdio>

namespace common {
namespace {

// Constant-initialised, so both are ready before any static initialiser may log.
constinit Mutex g_sink_mutex;
constinit ScopedLogCapture* g_current_capture GUARDED_BY(g_sink_mutex) = nullptr;

}  // namespace

void log_line(std::string_view line) {
  MutexLock lock(g_sink_mutex);
  if (ScopedLogCapture* capture = g_current_capture) {
    capture->append(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

ScopedLogCapture::ScopedLogCapture() {
  MutexLock lock(g_sink_mutex);
  previous_ = g_current_capture;
  g_current_capture = this;
}

ScopedLogCapture::~ScopedLogCapture() {
  MutexLock lock(g_sink_mutex);
  g_current_capture = previous_;
}

std::vector<std::string> ScopedLogCapture::lines() const {
  MutexLock lock(mutex_);
  return lines_;
}

void ScopedLogCapture::append(std::string_view line) {
  MutexLock lock(mutex_);
  lines_.emplace_back(line);
}

}  // namespace common

#include "common/log.h"

#include <cstdio>

namespace common {
namespace {

// Where lines go: the live capture, or standard error when there is none.
struct Sink {
  Mutex mutex;
  ScopedLogCapture* capture GUARDED_BY(mutex) = nullptr;
};

// Made on first use, so it is ready for any static initialiser that logs.
Sink& sink() {
  static Sink instance;
  return instance;
}

}  // namespace

void log_line(std::string_view line) {
  Sink& current = sink();
  MutexLock lock(current.mutex);
  if (ScopedLogCapture* capture = current.capture) {
    capture->append(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

ScopedLogCapture::ScopedLogCapture() {
  Sink& current = sink();
  MutexLock lock(current.mutex);
  previous_ = current.capture;
  current.capture = this;
}

ScopedLogCapture::~ScopedLogCapture() {
  Sink& current = sink();
  MutexLock lock(current.mutex);
  current.capture = previous_;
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

#include "common/log.h"

#include <cstdio>

namespace common {
namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

ScopedLogCapture*& current_capture() {
  static ScopedLogCapture* capture = nullptr;
  return capture;
}

}  // namespace

void log_line(std::string_view line) {
  std::lock_guard lock(sink_mutex());
  if (ScopedLogCapture* capture = current_capture()) {
    capture->append(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

ScopedLogCapture::ScopedLogCapture() {
  std::lock_guard lock(sink_mutex());
  previous_ = current_capture();
  current_capture() = this;
}

ScopedLogCapture::~ScopedLogCapture() {
  std::lock_guard lock(sink_mutex());
  current_capture() = previous_;
}

std::vector<std::string> ScopedLogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void ScopedLogCapture::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
}

}  // namespace common

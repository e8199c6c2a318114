// Test helper: an HTTPS transport that records every request and answers each with the next
// scripted answer, in order. A request beyond the script fails like a refused connection.
// A hook can stand for what happens elsewhere while a request is on its way.
#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "integrations/shopify/https_transport.h"

namespace test_support {

using integrations::shopify::HttpFailure;
using integrations::shopify::HttpHeader;
using integrations::shopify::HttpRequest;
using integrations::shopify::HttpResponse;

class RecordingTransport final : public integrations::shopify::HttpsTransport {
 public:
  // The next answer: status 200 with `body` and the header fields `headers`.
  void answer(std::string body, std::vector<HttpHeader> headers = {}) {
    HttpResponse response;
    response.status = 200;
    for (HttpHeader& field : headers) response.headers.add(field.name, field.value);
    response.body = std::move(body);
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(response));
  }

  // The next answer: an error status, failing as a real transport does.
  void answer_status(long status) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::unexpected(HttpFailure{"", status}));
  }

  // The next answer: a request that could not be completed.
  void fail(std::string message) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::unexpected(HttpFailure{std::move(message), std::nullopt}));
  }

  // Runs `hook` once, on the thread of the next request, before that request is answered.
  void on_next_request(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }

  std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request) const override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      hook = std::exchange(hook_, nullptr);
    }
    if (hook) hook();
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (script_.empty()) return std::unexpected(HttpFailure{"connection refused", std::nullopt});
    auto next = std::move(script_.front());
    script_.pop_front();
    if (!next && next.error().status) {
      next.error().message = integrations::shopify::status_failure_message(
          request.method, request.url, *next.error().status);
    }
    return next;
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::deque<std::expected<HttpResponse, HttpFailure>> script_;
  mutable std::vector<HttpRequest> requests_;
  mutable std::function<void()> hook_;
};

}  // namespace test_support

/*
 * Sends one HTTP request through libcurl and turns the result into an HttpResponse or an
 * HttpFailure; it also holds the header lookup and failure texts that any transport can use.
 * CurlHttpsTransport::send builds a fresh easy handle and header list for each call, sets every
 * option, and performs the transfer into a local string. Only after that does it read the status
 * and the headers. No handle or buffer outlives a call; the only shared state is libcurl's
 * process-wide set-up, reached through curl_ready. Every failure text starts with the method and
 * the URL.
 */
#include "integrations/shopify/https_transport.h"

#include <curl/curl.h>

#include <memory>

#include "common/text.h"

namespace integrations::shopify {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Comparing sizes first skips the lowercase copies when the lengths differ.
  return a.size() == b.size() && common::to_lower_ascii(a) == common::to_lower_ascii(b);
}

// libcurl's process-wide set-up must run once before any handle exists and must not race
// with itself; a function-local static gives both.
bool curl_ready() {
  // A failed init is cached as well, so every later send fails the same way without trying again.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The deleters let unique_ptr free the handle and the list on every return path, early failures
// included.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t append_body(char* data, size_t size, size_t count, void* target) {
  // libcurl may deliver the body in several chunks, which are appended in turn. Returning the full
  // byte count is required; any other value makes libcurl abort the transfer.
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A header line must not be able to start another line of the request.
bool holds_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

class CurlHttpsTransport final : public HttpsTransport {
 public:
  [[nodiscard]] std::expected<HttpResponse, HttpFailure> send(
      const HttpRequest& request) const override {
    const std::string prefix =
        std::string(http_method_name(request.method)) + " " + request.url + ": ";
    auto fail = [&](std::string_view why) {
      return std::unexpected(HttpFailure{prefix + std::string(why), std::nullopt});
    };
    if (!curl_ready()) return fail("libcurl could not be initialised");
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return fail("libcurl could not create a request handle");
    CURL* handle = easy.get();

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const HttpHeader& header : request.headers) {
      // A ':' in the name is rejected because it would move the boundary between name and value.
      if (header.name.empty() || holds_line_break(header.name) || holds_line_break(header.value) ||
          header.name.find(':') != std::string::npos) {
        return fail("invalid request header name or value");
      }
      // "Name;" is libcurl's way of sending a header with an empty value.
      const std::string line =
          header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
      if (extended == nullptr) return fail("out of memory building request headers");
      // curl_slist_append returns the head of the same list when the list is not empty, so
      // ownership is released before reset; otherwise reset would free the list it is about to
      // hold. On a null return the old list stays owned and is freed on return.
      header_list.release();
      header_list.reset(extended);
    }

    // The error buffer receives libcurl's description of a failed transfer; it never holds
    // request headers, so the access token cannot leak through it.
    char error_buffer[CURL_ERROR_SIZE] = {};
    std::string body;
    CURLcode setup = CURLE_OK;
    // Once one setopt fails, the remaining ones are skipped and the first error code is kept for
    // the check below.
    auto set = [&](CURLoption option, auto value) {
      if (setup == CURLE_OK) setup = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_buffer);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
    set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTPHEADER, header_list.get());
    set(CURLOPT_WRITEFUNCTION, append_body);
    set(CURLOPT_WRITEDATA, &body);
    // The size is set before the data so libcurl does not measure the body with strlen, which lets
    // zero bytes be sent. libcurl does not copy POSTFIELDS, so the body must stay alive until the
    // perform; `request` outlives it.
    if (request.method == HttpMethod::Post) {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      set(CURLOPT_POSTFIELDS, request.body.data());
    } else {
      set(CURLOPT_HTTPGET, 1L);
    }
    if (setup != CURLE_OK) return fail(curl_easy_strerror(setup));

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
      // error_buffer was zeroed beforehand, so an empty first byte means libcurl wrote nothing,
      // and the generic text for the code is used instead.
      return fail(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result));
    }

    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    // A 3xx answer passes this check and is returned like any other success.
    if (response.status >= 400) {
      return std::unexpected(HttpFailure{
          status_failure_message(request.method, request.url, response.status), response.status});
    }
    // Only the fields of the final answer: no 1xx, CONNECT or trailer fields.
    curl_header* previous = nullptr;
    // Passing the previous field continues the walk, and -1 selects the last request of the
    // transfer.
    while (curl_header* field = curl_easy_nextheader(handle, CURLH_HEADER, -1, previous)) {
      response.headers.add(field->name, field->value);
      previous = field;
    }
    response.body = std::move(body);
    return response;
  }
};

}  // namespace

std::string_view http_method_name(HttpMethod method) {
  return method == HttpMethod::Post ? "POST" : "GET";
}

void HttpHeaders::add(std::string name, std::string value) {
  fields_.push_back(HttpHeader{std::move(name), std::move(value)});
}

// For example "Link: a" followed by "link: b" gives "a, b".
std::optional<std::string> HttpHeaders::value(std::string_view name) const {
  std::optional<std::string> combined;
  for (const HttpHeader& field : fields_) {
    if (!equal_ignoring_ascii_case(field.name, name)) continue;
    if (combined) {
      *combined += ", " + field.value;
    } else {
      combined = field.value;
    }
  }
  return combined;
}

std::string HttpFailure::to_message() const { return message; }

std::string status_failure_message(HttpMethod method, std::string_view url, long status) {
  return std::string(http_method_name(method)) + " " + std::string(url) + ": status code " +
         std::to_string(status);
}

std::shared_ptr<const HttpsTransport> make_curl_transport() {
  return std::make_shared<const CurlHttpsTransport>();
}

}  // namespace integrations::shopify

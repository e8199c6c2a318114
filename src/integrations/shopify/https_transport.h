// The HTTPS seam of the Shopify clients: one request in, one whole response (or a failure
// text) out. The clients build requests and read responses; how bytes reach the store is
// the transport's business, so tests put a recording transport in its place.
//
// Secrets travel only in request headers. Failure texts name the method and the URL, never
// a header, so a URL must carry no secret.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace integrations::shopify {

enum class HttpMethod { Get, Post };

// "GET" or "POST".
std::string_view http_method_name(HttpMethod method);

struct HttpHeader {
  std::string name;
  std::string value;

  friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<HttpHeader> headers;
  // Sent as is with a POST; a GET sends no body.
  std::string body;
};

// Response header fields in the order received, names as the server spelled them. A field
// may come more than once.
class HttpHeaders {
 public:
  void add(std::string name, std::string value);

  // The field `name`, matched without regard to ASCII case: none when absent, its value
  // when it came once, and its values joined by ", " in arrival order when it came more
  // than once (the combined form HTTP defines for list-valued fields such as "Link").
  std::optional<std::string> value(std::string_view name) const;

 private:
  std::vector<HttpHeader> fields_;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers;
  std::string body;
};

// Why a request brought no usable response. `status` is set when the server answered with
// an error status (400 and above); `message` then ends with ": status code " and the number.
// Otherwise (connection, TLS, protocol) `message` describes the failure.
struct HttpFailure {
  std::string message;
  std::optional<long> status;

  // The failure text, `message` as it is: what the clients hand on.
  std::string to_message() const;
};

class HttpsTransport {
 public:
  virtual ~HttpsTransport() = default;

  // Sends `request` and waits for the whole response. Answers with status 400 and above are
  // failures (`HttpFailure::status` set); every other answer, redirects included, is
  // returned as received. Implementations are safe to call from several threads at once.
  [[nodiscard]] virtual std::expected<HttpResponse, HttpFailure> send(
      const HttpRequest& request) const = 0;
};

// `method` + " " + `url` + ": status code " + `status`: the failure text of an error status.
std::string status_failure_message(HttpMethod method, std::string_view url, long status);

// The production transport on libcurl: http and https URLs only, TLS peer and host
// verification always on against the system's root authorities, one connection handle per
// request, no time-outs and no redirect following (an answer is returned as it comes).
// The returned object keeps no state and may be shared by any number of threads.
std::shared_ptr<const HttpsTransport> make_curl_transport();

}  // namespace integrations::shopify

// The libcurl transport against a real HTTP server on the loopback interface.
#include "integrations/shopify/https_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "common/json.h"
#include "common/log.h"
#include "integrations/shopify/http_client.h"

namespace integrations::shopify {
namespace {

using namespace std::string_literals;

constexpr const char* kToken = "shpat_loopback_secret_0123";

// A loopback port with nothing listening on it: bound once to learn a free number, then
// released without listening.
int closed_port() {
  // Finds a free loopback port by binding with port 0, reading the kernel's choice back through
  // getsockname, then closing the socket without listening, so a connection to that port is
  // expected to fail. Any failure aborts, because ASSERT macros cannot be used in a function that
  // returns int.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Value-initialisation leaves sin_port at 0, which tells bind to pick any free port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  ::close(fd);
  // sin_port is stored in network byte order, so it is converted before use as a number.
  return ntohs(address.sin_port);
}

class CurlTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sends two Link headers whose names differ only in case; the first test expects them joined
    // into one comma-separated value, previous first and next second.
    server_.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("LINK", "<http://127.0.0.1/p1>; rel=\"previous\"");
      res.set_header("link", "<http://127.0.0.1/p3>; rel=\"next\"");
      res.set_content(R"({"orders":[]})", "application/json");
    });
    server_.Get("/limited", [](const httplib::Request&, httplib::Response& res) {
      res.status = 429;
      res.set_content("slow down", "text/plain");
    });
    // Answers with the status given in the path, so /status/503 answers 503. Only 302 also gets a
    // Location header, which lets the test check that the redirect comes back as received.
    server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      if (res.status == 302) res.set_header("Location", "/page");
      res.set_content("answer", "text/plain");
    });
    server_.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
      // The std::string literal keeps the embedded NUL and the bytes that are not valid UTF-8; a
      // plain char pointer would stop at the NUL.
      res.set_content("a\0b\xFF\xC3("s, "application/octet-stream");
    });
    server_.Get("/html", [](const httplib::Request&, httplib::Response& res) {
      // A body that is not JSON, used to make response_json fail.
      res.set_content("<html>\xFF</html>", "text/html");
    });
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      // Guards the three received_ fields; the test reads them under the same mutex.
      std::lock_guard lock(mutex_);
      received_body_ = req.body;
      received_content_type_ = req.get_header_value("Content-Type");
      received_token_ = req.get_header_value("X-Shopify-Access-Token");
      res.status = 201;
      res.set_content("stored", "text/plain");
    });
    // Binding before the thread starts makes port_ known at once; a failed bind gives a port that
    // is not positive and stops SetUp.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks until stop, so it runs on its own thread. The wait loop that
    // follows keeps the first request from arriving before the server is accepting.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void TearDown() override {
    // stop makes listen_after_bind return, so the join below does not hang. The joinable check
    // covers a SetUp that stopped before the thread was created.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Leaves the method at its default; the tests expect that default to appear as "GET" in error
  // texts. The token header is attached, so every request carries the secret.
  static HttpRequest get(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"X-Shopify-Access-Token", kToken}};
    return request;
  }

  // One transport is shared by every test, and the concurrency test calls it from eight threads at
  // once.
  std::shared_ptr<const HttpsTransport> transport_ = make_curl_transport();
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string received_body_;
  std::string received_content_type_;
  std::string received_token_;
};

// Header lookup ignores case, and repeated headers come back as one joined value. A missing header
// gives nullopt, and find_next_page_url picks the rel="next" URL out of the joined Link value.
TEST_F(CurlTransportTest, ReturnsStatusBodyAndRepeatedHeadersCaseInsensitively) {
  const auto response = transport_->send(get(url("/page")));
  ASSERT_TRUE(response.has_value()) << response.error().to_message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, R"({"orders":[]})");
  const std::string both =
      "<http://127.0.0.1/p1>; rel=\"previous\", <http://127.0.0.1/p3>; rel=\"next\"";
  EXPECT_EQ(response->headers.value("Link"), both);
  EXPECT_EQ(response->headers.value("lInK"), both);
  EXPECT_EQ(find_next_page_url(response->headers.value("link")), "http://127.0.0.1/p3");
  EXPECT_EQ(response->headers.value("content-type"), "application/json");
  EXPECT_EQ(response->headers.value("X-Absent"), std::nullopt);
  ASSERT_TRUE(response_json(*response).has_value());
}

TEST_F(CurlTransportTest, BodiesTravelByteForByte) {
  const auto binary = transport_->send(get(url("/binary")));
  ASSERT_TRUE(binary.has_value()) << binary.error().to_message();
  EXPECT_EQ(binary->body, "a\0b\xFF\xC3("s);

  HttpRequest post;
  post.method = HttpMethod::Post;
  post.url = url("/echo");
  post.headers = {{"X-Shopify-Access-Token", kToken}, {"Content-Type", "application/json"}};
  // Mixes multibyte UTF-8, a NUL and a byte that is not valid UTF-8, so any text handling or
  // C-string copy of the body would change what the server receives.
  post.body = "{\"query\":\"\xE2\x82\xAC\"}\0\xFF tail"s;
  const auto answer = transport_->send(post);
  ASSERT_TRUE(answer.has_value()) << answer.error().to_message();
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(answer->body, "stored");
  // The handler wrote these fields on the server thread before its response was sent, so they are
  // complete by this point.
  std::lock_guard lock(mutex_);
  EXPECT_EQ(received_body_, post.body);
  EXPECT_EQ(received_content_type_, "application/json");
  EXPECT_EQ(received_token_, kToken);
}

TEST_F(CurlTransportTest, ErrorStatusIsAFailureThatKeepsTheStatus) {
  const auto response = transport_->send(get(url("/limited")));
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().status, 429);
  // Error texts take the form "METHOD url: status code N". An unrouted path gets the server's
  // default 404, which is kept in the same way.
  EXPECT_EQ(response.error().to_message(), "GET " + url("/limited") + ": status code 429");

  const auto missing = transport_->send(get(url("/nowhere")));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().status, 404);
}

// 400 is the first failing status; every answer below it, redirects included, comes back as
// received (a redirect is not followed).
TEST_F(CurlTransportTest, StatusesFromFourHundredUpAreFailures) {
  struct Case {
    long status;
    bool failure;
  };
  // 399 and 400 sit on either side of the boundary; 302 checks that a redirect is returned rather
  // than followed.
  const Case cases[] = {
      {200, false}, {204, false}, {302, false}, {399, false}, {400, true}, {401, true},
      {403, true},  {404, true},  {499, true},  {500, true},  {503, true}, {599, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.status);
    const std::string target = url("/status/" + std::to_string(test.status));
    const auto response = transport_->send(get(target));
    if (test.failure) {
      ASSERT_FALSE(response.has_value()) << response->status;
      EXPECT_EQ(response.error().status, test.status);
      EXPECT_EQ(response.error().to_message(),
                "GET " + target + ": status code " + std::to_string(test.status));
      continue;
    }
    ASSERT_TRUE(response.has_value()) << response.error().to_message();
    EXPECT_EQ(response->status, test.status);
    // The handler sets "answer" even for 204, but the test expects an empty body for that status.
    EXPECT_EQ(response->body, test.status == 204 ? "" : "answer");
    // Location must appear for 302 only, which shows the redirect was handed back as received.
    EXPECT_EQ(response->headers.value("Location"),
              test.status == 302 ? std::optional<std::string>("/page") : std::nullopt);
  }
}

TEST_F(CurlTransportTest, BodyThatIsNotJsonFailsToRead) {
  const auto response = transport_->send(get(url("/html")));
  ASSERT_TRUE(response.has_value()) << response.error().to_message();
  const auto json = response_json(*response);
  ASSERT_FALSE(json.has_value());
  // Errors from response_json start with a fixed prefix, whatever the parser reports after it.
  EXPECT_TRUE(json.error().starts_with("Failed to read JSON: ")) << json.error();
}

// Each request fails before any status exists: the connection is refused, the scheme is file or
// gopher, the URL cannot be parsed, a header value holds CRLF, or a header name holds a colon and
// a space. Each error must have no status and must read "GET <url>: " followed by a reason that is
// not empty.
TEST_F(CurlTransportTest, UnusableRequestsFailWithATextAndNoStatus) {
  HttpRequest injected = get(url("/page"));
  injected.headers.push_back({"X-Extra", "a\r\nX-Shopify-Access-Token: other"});
  HttpRequest bad_name = get(url("/page"));
  bad_name.headers.push_back({"X-A: b", "c"});
  const HttpRequest requests[] = {
      get("http://127.0.0.1:" + std::to_string(closed_port()) + "/orders.json"),
      get("file:///etc/hostname"),
      get("gopher://127.0.0.1/"),
      get("not a url"),
      injected,
      bad_name,
  };
  for (const HttpRequest& request : requests) {
    const auto response = transport_->send(request);
    ASSERT_FALSE(response.has_value()) << request.url;
    EXPECT_FALSE(response.error().status.has_value()) << request.url;
    EXPECT_TRUE(response.error().to_message().starts_with("GET " + request.url + ": "))
        << response.error().to_message();
    // A longer text than the prefix proves a reason follows it.
    EXPECT_GT(response.error().to_message().size(), ("GET " + request.url + ": ").size());
  }
}

// Gathers every failure text: a refused connection, a 429 for both GET and POST, a rejected
// scheme, CRLF placed inside the token header itself, and a JSON read failure. It adds every log
// line captured while the test runs, and none of them may contain the token or its "shpat_"
// prefix.
TEST_F(CurlTransportTest, TheTokenNeverAppearsInAFailureOrLogLine) {
  common::ScopedLogCapture capture;
  HttpRequest injected = get(url("/page"));
  // The token is followed by an injected line, so a rejection message that quotes the header value
  // would leak it.
  injected.headers[0].value = std::string(kToken) + "\r\nX-Other: 1";
  HttpRequest post = get(url("/limited"));
  post.method = HttpMethod::Post;
  const HttpRequest requests[] = {
      get("http://127.0.0.1:" + std::to_string(closed_port()) + "/"),
      get(url("/limited")),
      post,
      get("file:///etc/hostname"),
      injected,
  };
  std::vector<std::string> texts;
  for (const HttpRequest& request : requests) {
    const auto response = transport_->send(request);
    ASSERT_FALSE(response.has_value()) << request.url;
    texts.push_back(response.error().to_message());
  }
  const auto html = transport_->send(get(url("/html")));
  ASSERT_TRUE(html.has_value()) << html.error().to_message();
  const auto unreadable = response_json(*html);
  ASSERT_FALSE(unreadable.has_value());
  texts.push_back(unreadable.error());
  for (const std::string& line : capture.lines()) texts.push_back(line);
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find(kToken), std::string::npos) << text;
    EXPECT_EQ(text.find("shpat_"), std::string::npos) << text;
  }
}

// Eight threads send at once through the shared transport; a result counts only if it succeeded
// with the exact body. The count is updated under results_mutex, and all eight must match.
TEST_F(CurlTransportTest, ConcurrentRequestsEachGetTheirOwnAnswer) {
  std::vector<std::thread> threads;
  std::mutex results_mutex;
  int successes = 0;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      const auto response = transport_->send(get(url("/page")));
      std::lock_guard lock(results_mutex);
      if (response && response->body == R"({"orders":[]})") ++successes;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(successes, 8);
}

}  // namespace
}  // namespace integrations::shopify

/*
 * Runs each GitHub issue operation as one child run of the client's `gh` program and turns its
 * output into typed results. Every method builds a fixed argument list and goes through `run_gh`,
 * or through `run_gh_with_body_file` when it has a body; that helper writes the body to a
 * `BodyFile`, appends the file's path, runs the tool and removes the file. `judge_run` then turns
 * a start failure into Transport and a nonzero exit into the error chosen by
 * `classify_gh_failure`. Each method parses standard output last: `create_issue` parses the
 * printed URL and then calls `fetch_issue_database_id`, the issue list is parsed strictly, and
 * sub-issues leniently.
 */
#include "integrations/github/issues_client.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "common/json.h"
#include "common/text.h"

namespace integrations::github {
namespace {

using common::Json;

// A body file of one call: a new file in the system temporary folder, removed when the
// object goes away.
class BodyFile {
 public:
  // Creates "<stem>-XXXXXX.txt" exclusively with owner-only rights and writes `body` to
  // it. The error is the system's text.
  [[nodiscard]] static std::expected<BodyFile, std::string> create(std::string_view stem,
                                                                   std::string_view body) {
    // The error_code overload reports a missing temporary folder as a returned message instead of
    // throwing.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return std::unexpected(ec.message());
    // The six X's must come right before the four-character ".txt" suffix; mkostemps replaces them
    // in place through `path.data()`, so `path` names the real file afterwards.
    std::string path = (folder / (std::string(stem) + "-XXXXXX.txt")).string();
    // The suffix length 4 keeps ".txt" out of the random part, and O_CLOEXEC keeps the descriptor
    // out of any child started meanwhile by another thread.
    const int fd = ::mkostemps(path.data(), 4, O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::strerror(errno));
    // The owner is made before any write, so every later early return deletes the half-written
    // file through the destructor.
    BodyFile file(path);
    std::size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at `written` until the whole
    // body is in; an empty body skips the loop and leaves an empty file.
    while (written < body.size()) {
      const ssize_t n = ::write(fd, body.data() + written, body.size() - written);
      // A write interrupted by a signal is retried instead of being reported.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return std::unexpected(std::strerror(error));
      }
      written += static_cast<std::size_t>(n);
    }
    // A failed close is reported as well, since buffered data may not have reached the file;
    // `file` is then destroyed and removes it.
    if (::close(fd) != 0) return std::unexpected(std::strerror(errno));
    return file;
  }

  // The moved-from object is left with an empty path, so only one object ever deletes the file.
  BodyFile(BodyFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  BodyFile& operator=(BodyFile&&) = delete;
  ~BodyFile() { remove(); }

  // Removes the file now; a failed removal is ignored.
  void remove() {
    // An empty path means moved-from or already removed, so a second call and the destructor after
    // an explicit remove do nothing.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    path_.clear();
  }

  const std::string& path() const { return path_; }

 private:
  explicit BodyFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The outcome of a run: the start failure, or the classification of the finished run.
[[nodiscard]] GhResult<ProcessOutput> judge_run(std::expected<ProcessOutput, std::string> output) {
  // A runner error means the child never ran (or its output could not be read), as opposed to a
  // run that finished with a failure.
  if (!output) return std::unexpected(GhError::transport("gh exec failed: " + output.error()));
  // A nonzero exit is classified from its standard error; a zero exit keeps the whole output for
  // the caller to parse.
  if (auto ok = classify_gh_failure(*output); !ok) return std::unexpected(ok.error());
  return std::move(*output);
}

[[nodiscard]] GhResult<ProcessOutput> run_gh(const GhIssuesClient& client,
                                             const std::vector<std::string>& arguments) {
  // Used by the operations that send no body.
  return judge_run(client.runner->run(client.gh_path, arguments));
}

// Writes the body file, appends its path as the last argument and runs the tool. The file
// is removed before the run's outcome is looked at.
[[nodiscard]] GhResult<ProcessOutput> run_gh_with_body_file(const GhIssuesClient& client,
                                                            std::string_view file_stem,
                                                            std::string_view body,
                                                            std::string_view write_failure,
                                                            std::vector<std::string> arguments) {
  auto file = BodyFile::create(file_stem, body);
  // The caller's prefix is followed by the system's text, e.g. "Failed to write temp body file: "
  // plus the errno message.
  if (!file) return std::unexpected(GhError::transport(std::string(write_failure) + file.error()));
  // The path goes last, so each caller ends its argument list with "--body-file" for this path to
  // complete it.
  arguments.push_back(file->path());
  auto output = client.runner->run(client.gh_path, arguments);
  // The file is deleted right after the run and before its outcome is judged, so it never outlives
  // a failed run either.
  file->remove();
  return judge_run(std::move(output));
}

// Accepts only plain decimal digits filling the whole text: "42" gives 42, "42x" or "+42" give the
// invalid-digit reason, and "18446744073709551616" gives the too-large reason. Empty text is
// checked first so it gets its own reason.
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_u64_decimal(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty text"));
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return std::unexpected(std::string("number too large to fit in 64 bits"));
  }
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(std::string("invalid digit found in text"));
  }
  return value;
}

// Invalid UTF-8 bytes are replaced rather than rejected, then white space is trimmed from both
// ends, so a tool's trailing newline never reaches the parsers.
std::string decoded_trimmed_stdout(const ProcessOutput& output) {
  return std::string(common::trim_white_space(common::utf8_lossy(output.stdout_bytes)));
}

[[nodiscard]] std::expected<std::string, std::string> required_text(const Json& object,
                                                                    const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::unexpected("missing field \"" + std::string(key) + "\"");
  if (!it->is_string()) {
    return std::unexpected("field \"" + std::string(key) + "\" is not a string");
  }
  return it->get<std::string>();
}

// The number must be a JSON unsigned integer, so a negative value, a fraction or a string fails
// the row; then title, body and url must each be strings, and the first missing or wrong one gives
// the reason.
[[nodiscard]] std::expected<GhIssueRow, std::string> read_issue_row(const Json& value) {
  if (!value.is_object()) return std::unexpected(std::string("expected an object"));
  GhIssueRow row;
  const auto number = value.find("number");
  if (number == value.end()) return std::unexpected(std::string("missing field \"number\""));
  if (!number->is_number_unsigned()) {
    return std::unexpected(std::string("field \"number\" is not an unsigned 64-bit integer"));
  }
  row.number = number->get<std::uint64_t>();
  // Each pair ties a JSON key to the member it fills, so adding a text field needs only one more
  // pair.
  for (auto [key, field] :
       {std::pair{"title", &row.title}, std::pair{"body", &row.body}, std::pair{"url", &row.url}}) {
    auto text = required_text(value, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  return row;
}

// Never fails: a missing key, a non-integer or an unsigned value above the signed 64-bit maximum
// all read as 0, e.g. 9223372036854775808 gives 0. The unsigned test comes first so such values
// are range-checked before any signed read.
std::int64_t lenient_i64(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

std::string lenient_text(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// A non-object element becomes an all-default SubIssue, so one odd element never fails the whole
// list.
SubIssue read_sub_issue(const Json& value) {
  if (!value.is_object()) return {};
  return SubIssue{lenient_i64(value, "number"), lenient_i64(value, "id"),
                  lenient_text(value, "title"), lenient_text(value, "body")};
}

}  // namespace

// Lower-cases first so that any casing matches, e.g. "HTTP 403: Forbidden" contains "forbidden"
// and returns true.
bool is_auth_failure_text(std::string_view error_text) {
  const std::string lower = common::to_lower_full(error_text);
  for (std::string_view word : {"unauthorized", "forbidden", "authentication"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

[[nodiscard]] GhResult<void> classify_gh_failure(const ProcessOutput& run) {
  if (run.succeeded()) return {};
  std::string error_text = common::utf8_lossy(run.stderr_bytes);
  // The rights test runs before the not-found test, so text holding both "404" and "Unauthorized"
  // gives Unauthorized.
  if (is_auth_failure_text(error_text)) return std::unexpected(GhError::unauthorized());
  if (error_text.find("404") != std::string::npos ||
      error_text.find("Could not resolve") != std::string::npos) {
    return std::unexpected(GhError::not_found());
  }
  return std::unexpected(GhError::transport(std::move(error_text)));
}

std::string GhIssuesClient::repo_slug() const { return owner + "/" + repo; }

GhResult<CreatedIssue> GhIssuesClient::create_issue(std::string_view title, std::string_view body,
                                                    std::string_view label) const {
  // Title and label go to the tool as single arguments with no shell, so quotes or spaces in them
  // need no escaping.
  auto output =
      run_gh_with_body_file(*this, "cor-vane-issue-body", body, "Failed to write temp body file: ",
                            {"issue", "create", "--repo", repo_slug(), "--title",
                             std::string(title), "--label", std::string(label), "--body-file"});
  if (!output) return std::unexpected(output.error());
  CreatedIssue created;
  created.url = decoded_trimmed_stdout(*output);
  // The issue number is the URL's last path segment, e.g. ".../issues/57" gives "57"; output
  // without a slash is parsed whole.
  const std::size_t slash = created.url.rfind('/');
  const std::string_view last_segment = slash == std::string::npos
                                            ? std::string_view(created.url)
                                            : std::string_view(created.url).substr(slash + 1);
  // A URL ending in "/" leaves an empty segment, which fails parsing.
  const auto number = parse_u64_decimal(last_segment);
  if (!number) {
    return std::unexpected(
        GhError::transport("Failed to parse issue number from URL: " + created.url));
  }
  created.number = *number;
  // A second tool run; if it fails, the issue has already been created.
  const auto id = fetch_issue_database_id(created.number);
  if (!id) return std::unexpected(id.error());
  created.id = *id;
  return created;
}

GhResult<void> GhIssuesClient::edit_issue_body(std::uint64_t number, std::string_view body) const {
  auto output = run_gh_with_body_file(
      *this, "cor-vane-issue-body", body, "Failed to write temp body file: ",
      {"issue", "edit", std::to_string(number), "--repo", repo_slug(), "--body-file"});
  if (!output) return std::unexpected(output.error());
  return {};
}

GhResult<void> GhIssuesClient::comment_on_issue(std::uint64_t number, std::string_view body) const {
  // Adding the issue number only changes the file name's stem; the random part of each file
  // already keeps concurrent calls apart.
  auto output = run_gh_with_body_file(
      *this, "cor-vane-comment-" + std::to_string(number), body,
      "Failed to write temp comment file: ",
      {"issue", "comment", std::to_string(number), "--repo", repo_slug(), "--body-file"});
  if (!output) return std::unexpected(output.error());
  return {};
}

GhResult<std::vector<GhIssueRow>> GhIssuesClient::list_open_issues(std::string_view label) const {
  auto output =
      run_gh(*this, {"issue", "list", "--repo", repo_slug(), "--label", std::string(label),
                     "--state", "open", "--limit", "1000", "--json", "number,title,body,url"});
  if (!output) return std::unexpected(output.error());
  const auto fail = [](const std::string& reason) {
    return std::unexpected(GhError::transport("Failed to parse list_issues response: " + reason));
  };
  const auto value = common::parse_json_strict(common::utf8_lossy(output->stdout_bytes));
  if (!value) return fail(value.error());
  if (!value->is_array()) return fail("expected a JSON array");
  std::vector<GhIssueRow> rows;
  rows.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    auto row = read_issue_row((*value)[i]);
    // The first bad element fails the whole list, and its index goes in the reason, e.g. "element
    // 3: missing field \"url\"".
    if (!row) return fail("element " + std::to_string(i) + ": " + row.error());
    rows.push_back(std::move(*row));
  }
  return rows;
}

GhResult<std::vector<SubIssue>> GhIssuesClient::list_sub_issues(std::uint64_t number) const {
  auto output = run_gh(
      *this,
      {"api", "repos/" + owner + "/" + repo + "/issues/" + std::to_string(number) + "/sub_issues",
       "--paginate"});
  if (!output) return std::unexpected(output.error());
  const auto elements =
      common::parse_json_array_sequence_strict(common::utf8_lossy(output->stdout_bytes));
  if (!elements) {
    return std::unexpected(
        GhError::transport("Failed to parse subissues response: " + elements.error()));
  }
  std::vector<SubIssue> sub_issues;
  sub_issues.reserve(elements->size());
  // read_sub_issue cannot fail, so every parsed element yields one entry in page order.
  for (const Json& element : *elements) sub_issues.push_back(read_sub_issue(element));
  return sub_issues;
}

GhResult<std::uint64_t> GhIssuesClient::fetch_issue_database_id(std::uint64_t number) const {
  auto output = run_gh(
      *this,
      {"api", "repos/" + owner + "/" + repo + "/issues/" + std::to_string(number), "--jq", ".id"});
  if (!output) return std::unexpected(output.error());
  const std::string text = decoded_trimmed_stdout(*output);
  // Trimmed output such as "123456789" gives 123456789; "null" or any non-digit text fails with
  // the parser's reason.
  const auto id = parse_u64_decimal(text);
  if (!id) {
    return std::unexpected(
        GhError::transport("Failed to parse database_id '" + text + "': " + id.error()));
  }
  return *id;
}

}  // namespace integrations::github

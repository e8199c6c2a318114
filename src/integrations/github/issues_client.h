// The GitHub issues client: every operation runs GitHub's command-line tool `gh` as a
// child process with a fixed argument list and reads its answer.
//
// The client keeps no state beyond its settings, makes no retries and writes no log
// lines; callers log what it returns. Issue and comment bodies never go on the command
// line: each call writes its body to a fresh file of its own in the system temporary
// folder (created exclusively, owner-only), hands the tool that file's full path, and
// removes it as soon as the tool's run is over, so concurrent calls never share a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/github/gh_error.h"
#include "integrations/process_runner.h"

namespace integrations::github {

// The result of `create_issue`.
struct CreatedIssue {
  std::string url;           // the new issue's web address as the tool printed it, trimmed
  std::uint64_t number = 0;  // the issue number within the repository
  std::uint64_t id = 0;      // the issue's numeric database id

  bool operator==(const CreatedIssue&) const = default;
};

// One open issue as `list_open_issues` reads it.
struct GhIssueRow {
  std::uint64_t number = 0;
  std::string title;
  std::string body;
  std::string url;

  bool operator==(const GhIssueRow&) const = default;
};

// One sub-issue, read leniently: numbers that are not JSON integers within the signed
// 64-bit range read as 0, texts that are not JSON strings as empty.
struct SubIssue {
  std::int64_t number = 0;
  std::int64_t id = 0;
  std::string title;
  std::string body;

  bool operator==(const SubIssue&) const = default;
};

// Whether `error_text`, lower-cased by the full Unicode rules, contains "unauthorized",
// "forbidden" or "authentication".
[[nodiscard]] bool is_auth_failure_text(std::string_view error_text);

// Success for a run that exited successfully (whatever its standard error holds).
// Otherwise standard error is decoded as UTF-8 (invalid bytes as U+FFFD), untrimmed, and
// gives Unauthorized when it speaks of missing rights, else NotFound when it contains
// "404" or "Could not resolve" (case-sensitive), else Transport with the whole text.
[[nodiscard]] GhResult<void> classify_gh_failure(const ProcessOutput& run);

// The client. A plain record, shared read-only; its methods are blocking and may be called
// from several threads at once. Every operation fails with Transport "gh exec failed: "
// and the system's text when the tool cannot be started.
struct GhIssuesClient {
  // The tool's program, used unchanged: a name without a slash (such as "gh") is looked up
  // on PATH, a path with a slash is used as given.
  std::filesystem::path gh_path;
  std::string owner;  // the repository owner's login
  std::string repo;   // the repository name
  // Starts the tool; shared with whoever else holds it, and never null.
  std::shared_ptr<const ProcessRunner> runner = system_process_runner();

  // "{owner}/{repo}".
  std::string repo_slug() const;

  // gh issue create --repo S --title T --label L --body-file F, then the id lookup of
  // the printed issue number. Errors: a body file that cannot be written (Transport
  // "Failed to write temp body file: ..."), the tool's failure, "Failed to parse issue
  // number from URL: ...", or the id lookup's error (the issue then exists on GitHub).
  [[nodiscard]] GhResult<CreatedIssue> create_issue(std::string_view title, std::string_view body,
                                                    std::string_view label) const;

  // gh issue edit N --repo S --body-file F.
  [[nodiscard]] GhResult<void> edit_issue_body(std::uint64_t number, std::string_view body) const;

  // gh issue comment N --repo S --body-file F. A comment file that cannot be written is
  // Transport "Failed to write temp comment file: ...".
  [[nodiscard]] GhResult<void> comment_on_issue(std::uint64_t number, std::string_view body) const;

  // gh issue list of at most 1000 open issues carrying `label`, in the tool's order. Output
  // that is not a JSON array of complete rows (or has a key twice) is Transport
  // "Failed to parse list_issues response: ...".
  [[nodiscard]] GhResult<std::vector<GhIssueRow>> list_open_issues(std::string_view label) const;

  // gh api repos/{owner}/{repo}/issues/N/sub_issues --paginate. The tool prints one JSON
  // array per page; the pages' elements are joined in order. Output that is not one or
  // more arrays separated by white space is Transport "Failed to parse subissues
  // response: ...".
  [[nodiscard]] GhResult<std::vector<SubIssue>> list_sub_issues(std::uint64_t number) const;

  // gh api repos/{owner}/{repo}/issues/N --jq .id. Output that is not an unsigned decimal
  // integer is Transport "Failed to parse database_id '<output>': <reason>".
  [[nodiscard]] GhResult<std::uint64_t> fetch_issue_database_id(std::uint64_t number) const;
};

}  // namespace integrations::github

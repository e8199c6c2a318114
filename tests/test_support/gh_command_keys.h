// Test helper: the argument lists the GitHub issues client passes to the tool, as keys for
// `ScriptedRunner::answer` (the body file's path written as kBodyFile).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support/scripted_runner.h"

namespace test_support {

// gh issue comment N --repo S --body-file F
inline std::vector<std::string> gh_comment_key(const std::string& repo_slug, std::uint64_t number) {
  return {"issue",       "comment", std::to_string(number), "--repo", repo_slug,
          "--body-file", kBodyFile};
}

// gh issue create --repo S --title T --label L --body-file F
inline std::vector<std::string> gh_create_key(const std::string& repo_slug,
                                              const std::string& title, const std::string& label) {
  return {"issue", "create",  "--repo", repo_slug,     "--title",
          title,   "--label", label,    "--body-file", kBodyFile};
}

// gh api repos/{slug}/issues/N --jq .id
inline std::vector<std::string> gh_issue_id_key(const std::string& repo_slug,
                                                std::uint64_t number) {
  return {"api", "repos/" + repo_slug + "/issues/" + std::to_string(number), "--jq", ".id"};
}

// gh issue list of the open issues carrying `label`
inline std::vector<std::string> gh_list_key(const std::string& repo_slug,
                                            const std::string& label) {
  return {"issue",   "list", "--repo",  repo_slug, "--label", label,
          "--state", "open", "--limit", "1000",    "--json",  "number,title,body,url"};
}

}  // namespace test_support

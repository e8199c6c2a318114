// One list_open_issues round trip through a fake gh script, against a bare spawn of the
// same script with its output thrown away: the client's own cost (pipes, reading, JSON)
// on top of starting the tool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "integrations/github/issues_client.h"
#include "test_support/fake_gh.h"

extern char** environ;

namespace {

const std::vector<std::string> kListArguments = {
    "issue",   "list", "--repo",  "acme/ops", "--label", "cv-card",
    "--state", "open", "--limit", "1000",     "--json",  "number,title,body,url"};

// The fake tool, answering with a listing of 20 issues; its folder is removed at exit.
const test_support::FakeGh& fake_gh() {
  static const test_support::FakeGh gh;
  static const bool answered = [] {
    std::string out = "[";
    for (int i = 1; i <= 20; ++i) {
      if (i > 1) out += ",";
      out += "{\"number\":" + std::to_string(i) +
             ",\"title\":\"Ada - Widget\",\"body\":\"```json\\n{}\\n```\",\"url\":\"u\"}";
    }
    gh.answer("issue-list", out + "]");
    return true;
  }();
  (void)answered;
  return gh;
}

void BM_ListOpenIssuesRoundTrip(benchmark::State& state) {
  const integrations::github::GhIssuesClient client{
      .gh_path = fake_gh().path(), .owner = "acme", .repo = "ops"};
  for (auto _ : state) {
    auto rows = client.list_open_issues("cv-card");
    if (!rows || rows->size() != 20) state.SkipWithError("list_open_issues failed");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ListOpenIssuesRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareSpawnOfTheSameScript(benchmark::State& state) {
  const std::string program = fake_gh().path().string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : kListArguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0) {
      state.SkipWithError("spawn failed");
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_BareSpawnOfTheSameScript)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// One list_open_issues round trip through a fake gh script, against a bare spawn of the
// same script with its output thrown away: the client's own cost (pipes, reading, JSON)
// on top of starting the tool, measured side by side in the same process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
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

// The same script with the same arguments, started the plainest way from this process: no
// pipes, output thrown away, standard input from /dev/null as the client gives it.
class BareSpawn {
 public:
  BareSpawn() : program_(fake_gh().path().string()) {
    argv_.push_back(program_.data());
    for (const std::string& arg : kListArguments) argv_.push_back(const_cast<char*>(arg.c_str()));
    argv_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
  }
  ~BareSpawn() { posix_spawn_file_actions_destroy(&actions_); }
  BareSpawn(const BareSpawn&) = delete;
  BareSpawn& operator=(const BareSpawn&) = delete;

  // Whether the script ran and exited with status 0.
  bool run() const {
    pid_t pid = 0;
    int status = 0;
    return posix_spawn(&pid, program_.c_str(), &actions_, nullptr, argv_.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && status == 0;
  }

 private:
  std::string program_;
  std::vector<char*> argv_;
  posix_spawn_file_actions_t actions_;
};

// How long `step` took; a failed step clears `ok`.
template <class Step>
double seconds_of(const Step& step, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = step() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs one round trip and one bare spawn, in turns which goes first, so both
// see the same load on the machine. The time is the round trip's; the counters give the
// bare spawn's time and the round trip's time over it.
void BM_ListOpenIssuesRoundTrip(benchmark::State& state) {
  const integrations::github::GhIssuesClient client{
      .gh_path = fake_gh().path(), .owner = "acme", .repo = "ops"};
  const BareSpawn bare;
  const auto round_trip = [&] {
    auto rows = client.list_open_issues("cv-card");
    benchmark::DoNotOptimize(rows);
    return rows.has_value() && rows->size() == 20;
  };
  double round_trip_total = 0;
  double bare_total = 0;
  bool ok = true;
  bool round_trip_first = true;
  for (auto _ : state) {
    double round_trip_seconds = 0;
    if (round_trip_first) round_trip_seconds = seconds_of(round_trip, ok);
    bare_total += seconds_of([&] { return bare.run(); }, ok);
    if (!round_trip_first) round_trip_seconds = seconds_of(round_trip, ok);
    round_trip_first = !round_trip_first;
    round_trip_total += round_trip_seconds;
    state.SetIterationTime(round_trip_seconds);
  }
  if (!ok) state.SkipWithError("a run failed");
  state.counters["bare_spawn_ms"] =
      benchmark::Counter(bare_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["over_bare_spawn"] = bare_total > 0 ? round_trip_total / bare_total : 0;
}
BENCHMARK(BM_ListOpenIssuesRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

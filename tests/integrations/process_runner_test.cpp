#include "integrations/process_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support/fake_gh.h"
#include "test_support/scoped_env.h"

namespace integrations {
namespace {

TEST(SystemProcessRunner, ReportsTheExitCodeOrKillingSignalAndBothStreams) {
  struct Case {
    std::string script;  // run by sh -c
    int exit_status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"printf out; printf 'e\\0rr' >&2; exit 3", 3, "out", std::string("e\0rr", 4)},
      {"printf partial; kill -KILL $$", 9, "partial", ""},
      {"kill -TERM $$", 15, "", ""},
      {"cat; echo done", 0, "done\n", ""},  // standard input is empty, not inherited
  };
  for (const Case& c : cases) {
    const auto run = system_process_runner()->run("/bin/sh", {"-c", c.script});
    ASSERT_TRUE(run.has_value()) << c.script << ": " << run.error();
    EXPECT_EQ(run->exit_status, c.exit_status) << c.script;
    EXPECT_EQ(run->stdout_bytes, c.out) << c.script;
    EXPECT_EQ(run->stderr_bytes, c.err) << c.script;
  }
}

TEST(SystemProcessRunner, LooksUpANameWithoutASlashOnPath) {
  const test_support::FakeGh gh;
  gh.answer("api", "from the fake\n");
  // The fake's folder first; the rest of PATH serves the tools the fake script runs.
  const char* const inherited = ::getenv("PATH");
  const test_support::ScopedEnv path(
      "PATH", gh.path().parent_path().string() + ":" + (inherited ? inherited : "/usr/bin:/bin"));
  struct Case {
    std::filesystem::path program;
    std::optional<std::string> error;  // none when the fake runs
  };
  const Case cases[] = {
      {"gh", std::nullopt},
      {gh.path(), std::nullopt},  // a path with a slash is used as given
      {"gh-missing", "No such file or directory"},
      {gh.path().parent_path() / "gh-missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    const auto run = system_process_runner()->run(c.program, {"api", "x"});
    if (c.error) {
      ASSERT_FALSE(run.has_value()) << c.program;
      EXPECT_EQ(run.error(), *c.error) << c.program;
    } else {
      ASSERT_TRUE(run.has_value()) << c.program << ": " << run.error();
      EXPECT_EQ(run->stdout_bytes, "from the fake\n") << c.program;
    }
  }
}

}  // namespace
}  // namespace integrations

#include "integrations/process_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/fake_gh.h"
#include "test_support/scoped_env.h"

namespace integrations {
namespace {

// Points this process's standard input at a pipe that holds `bytes` and whose write end is
// already closed, and puts the earlier standard input back when destroyed. A child that
// inherited standard input would read `bytes` and then the end, so it cannot block.
class StandardInputFromPipe {
 public:
  explicit StandardInputFromPipe(std::string_view bytes) : saved_(::dup(0)) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    active_ = ::write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fds[1]);
    if (fds[0] == 0) return;  // standard input was closed, and the pipe took its place
    active_ = active_ && ::dup2(fds[0], 0) == 0;
    ::close(fds[0]);
  }
  ~StandardInputFromPipe() {
    if (saved_ < 0) {
      ::close(0);
      return;
    }
    ::dup2(saved_, 0);
    ::close(saved_);
  }
  StandardInputFromPipe(const StandardInputFromPipe&) = delete;
  StandardInputFromPipe& operator=(const StandardInputFromPipe&) = delete;

  // Whether standard input is the pipe.
  bool active() const { return active_; }

 private:
  int saved_;  // a copy of the earlier standard input; -1 when it was closed
  bool active_ = false;
};

TEST(SystemProcessRunner, ReportsTheExitCodeOrKillingSignalAndBothStreams) {
  const StandardInputFromPipe own_input("this process's input\n");
  ASSERT_TRUE(own_input.active());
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

// Child processes: run a program with an argument list and collect what it printed.
//
// The seam through which the core starts command-line tools. Arguments go to the program
// as a list (never through a shell), the child's standard input is empty, and standard
// output and standard error are read whole and concurrently, so a child that prints a
// lot on both never blocks. There is no time limit: a child that never ends blocks its
// caller. A child inherits no descriptor of a run started by another thread, so runs
// never wait for each other's children.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace integrations {

// A finished run of a child process.
struct ProcessOutput {
  int exit_status = 0;       // 0 for success; the exit code, or the signal number if killed
  std::string stdout_bytes;  // everything the child wrote to standard output
  std::string stderr_bytes;  // everything the child wrote to standard error

  bool succeeded() const { return exit_status == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Starts `program` with `arguments`, in this process's environment and working folder,
  // and waits for it to end and for both its output streams to close. A `program` without
  // a slash is looked up in the folders of PATH as the platform's exec does; one with a
  // slash is used as given. The error is the system's text for a child that could not be
  // started (such as "No such file or directory"), or whose output could not be read.
  // Thread-safe: calls from several threads run independent children.
  [[nodiscard]] virtual std::expected<ProcessOutput, std::string> run(
      const std::filesystem::path& program, const std::vector<std::string>& arguments) const = 0;
};

// The production runner, on posix_spawn. The returned object is created once, lives for as
// long as any holder keeps it, keeps no state and may be shared by any number of threads.
std::shared_ptr<const ProcessRunner> system_process_runner();

}  // namespace integrations

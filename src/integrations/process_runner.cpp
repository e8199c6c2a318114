#include "integrations/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

extern char** environ;

namespace integrations {
namespace {

std::string system_error_text(int error) { return std::generic_category().message(error); }

// One owned descriptor, closed when the object goes away.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

// A pipe whose two ends are close-on-exec from the start, so that no child started by
// another thread can inherit an end of it.
[[nodiscard]] std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
  return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

// The file actions of a child: standard input from /dev/null, standard output and error
// onto the write ends of the two pipes (dup2 clears close-on-exec on the copies only).
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }

  // The error number of the first step that could not be recorded, or 0.
  int set_up(int stdout_fd, int stderr_fd) {
    if (int error = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0))
      return error;
    if (int error = ::posix_spawn_file_actions_adddup2(&actions_, stdout_fd, 1)) return error;
    return ::posix_spawn_file_actions_adddup2(&actions_, stderr_fd, 2);
  }

  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Reads both pipes until each reports its end, whichever has data first, so a child that
// fills one pipe while the other is being read never blocks. The error is the system's
// text; both read ends are closed either way, so a child still writing then gets EPIPE.
[[nodiscard]] std::expected<void, std::string> drain(Descriptor& out, Descriptor& err,
                                                     ProcessOutput& output) {
  Descriptor* const sources[] = {&out, &err};
  std::string* const sinks[] = {&output.stdout_bytes, &output.stderr_bytes};
  const auto fail = [&](int error) {
    out.close();
    err.close();
    return std::unexpected(system_error_text(error));
  };
  char buffer[64 * 1024];
  while (out.is_open() || err.is_open()) {
    // poll skips the entry of a pipe already at its end (descriptor -1).
    pollfd polled[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      const ssize_t n = ::read(polled[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        sources[i]->close();
      } else if (errno != EINTR) {
        return fail(errno);
      }
    }
  }
  return {};
}

// The exit code of a child that exited, or the number of the signal that ended it.
[[nodiscard]] std::expected<int, std::string> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(system_error_text(errno));
  }
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return WEXITSTATUS(status);
}

class SpawnProcessRunner final : public ProcessRunner {
 public:
  [[nodiscard]] std::expected<ProcessOutput, std::string> run(
      const std::filesystem::path& program,
      const std::vector<std::string>& arguments) const override {
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());
    FileActions actions;
    if (int error = actions.set_up(out->write_end.get(), err->write_end.get())) {
      return std::unexpected(system_error_text(error));
    }

    const std::string& program_text = program.native();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program_text.c_str()));
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // posix_spawnp searches PATH only for a name without a slash, as execvp does. glibc
    // starts the child with a vfork-style clone, so no page tables are copied, and reports
    // a failed exec as the call's result.
    pid_t pid = 0;
    if (int error = ::posix_spawnp(&pid, program_text.c_str(), actions.get(), nullptr, argv.data(),
                                   environ)) {
      return std::unexpected(system_error_text(error));
    }
    // Only the child (and whatever it hands them on to) holds the write ends now, so each
    // pipe reaches its end when the child is done with it.
    out->write_end.close();
    err->write_end.close();

    ProcessOutput output;
    const auto drained = drain(out->read_end, err->read_end, output);
    const auto status = wait_for(pid);
    if (!drained) return std::unexpected(drained.error());
    if (!status) return std::unexpected(status.error());
    output.exit_status = *status;
    return output;
  }
};

}  // namespace

std::shared_ptr<const ProcessRunner> system_process_runner() {
  static const std::shared_ptr<const ProcessRunner> runner =
      std::make_shared<const SpawnProcessRunner>();
  return runner;
}

}  // namespace integrations

#include "integrations/process_runner.h"

#include <fcntl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/process.hpp>
#include <exception>

namespace integrations {
namespace {

namespace bp = boost::process;

class BoostProcessRunner final : public ProcessRunner {
 public:
  std::expected<ProcessOutput, std::string> run(
      const std::filesystem::path& program,
      const std::vector<std::string>& arguments) const override {
    try {
      boost::asio::io_context io;
      bp::async_pipe out_pipe(io);
      bp::async_pipe err_pipe(io);
      // Children started by other threads must not inherit these pipes, or this run's
      // output would only end when theirs does; dup2 onto the child's standard streams
      // clears the flag for the ends it uses.
      for (const int fd : {out_pipe.native_source(), out_pipe.native_sink(),
                           err_pipe.native_source(), err_pipe.native_sink()}) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      bp::child child(bp::exe = program.string(), bp::args = arguments, (bp::std_in < bp::null),
                      (bp::std_out > out_pipe), (bp::std_err > err_pipe));
      ProcessOutput output;
      // Both streams are drained together until each reaches its end.
      const auto ignore = [](const boost::system::error_code&, std::size_t) {};
      boost::asio::async_read(out_pipe, boost::asio::dynamic_buffer(output.stdout_bytes), ignore);
      boost::asio::async_read(err_pipe, boost::asio::dynamic_buffer(output.stderr_bytes), ignore);
      io.run();
      child.wait();
      output.exit_status = child.exit_code();
      return output;
    } catch (const std::exception& ex) {
      return std::unexpected(std::string(ex.what()));
    }
  }
};

}  // namespace

const ProcessRunner& system_process_runner() {
  static const BoostProcessRunner runner;
  return runner;
}

}  // namespace integrations

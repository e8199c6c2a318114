#include "integrations/process_runner.h"

#include <boost/asio/io_context.hpp>
#include <boost/process.hpp>
#include <exception>
#include <future>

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
      std::future<std::string> out;
      std::future<std::string> err;
      // limit_handles keeps pipes of children started by other threads out of this child,
      // so its output ends when it does.
      bp::child child(bp::exe = program.string(), bp::args = arguments,
                      bp::std_in<bp::null, bp::std_out> out, bp::std_err > err, bp::limit_handles,
                      io);
      io.run();
      child.wait();
      ProcessOutput output;
      output.exit_status = child.exit_code();
      output.stdout_bytes = out.get();
      output.stderr_bytes = err.get();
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

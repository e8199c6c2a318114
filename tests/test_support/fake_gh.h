// Test helper: a fake `gh` program, a shell script written into a fresh temporary folder
// and run as a real child process.
//
// Each run records its arguments and, for the argument after "--body-file", that file's
// bytes, permission bits and path, and on request the descriptors it holds open. It
// answers with the standard output, standard error and exit status chosen for its command:
// "issue-create", "issue-edit", "issue-comment", "issue-list" (the first two arguments
// joined by "-") or "api". An `api` run answers ahead of that with the answer set for
// "api " and its path (the second argument), when there is one, so one run can tell the
// sub-issue listing of one issue from the id lookup of another. It writes the chosen
// standard error before standard output. Not thread-safe to configure; runs of the script
// may overlap.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "test_support/temp_dir.h"

namespace test_support {

class FakeGh {
 public:
  // One recorded run.
  struct Call {
    std::vector<std::string> arguments;
    std::string body;       // the body file's bytes, when a body file was passed
    std::string body_mode;  // its permission bits in octal, such as "600"
    // With record_descriptors(): each descriptor the run held open, mapped to what it
    // names ("/dev/null", "pipe:[1234]", a path).
    std::map<int, std::string> descriptors;
  };

  FakeGh() {
    const std::string d = dir_.path().string();
    write(path(),
          "#!/bin/sh\n"
          "d='" +
              d +
              "'\n"
              "key=\"$1\"; [ \"$1\" = issue ] && key=\"$1-$2\"\n"
              "if [ \"$1\" = api ]; then\n"
              "  k=\"$(printf 'api %s' \"$2\" | tr / _)\"\n"
              "  [ -f \"$d/$k.status\" ] && key=\"$k\"\n"
              "fi\n"
              "printf '%s\\0' \"$@\" > \"$d/args.$$\"\n"
              "[ -f \"$d/fds\" ] && (ls -l \"/proc/$$/fd\" > \"$d/fds.$$\")\n"
              "[ -f \"$d/sleep\" ] && sleep \"$(cat \"$d/sleep\")\"\n"
              "if [ -f \"$d/$key.hold\" ]; then\n"
              "  : > \"$d/$key.held\"; n=0\n"
              "  while [ -f \"$d/$key.hold\" ] && [ $n -lt 2400 ]; do\n"
              "    sleep 0.05; n=$((n + 1))\n"
              "  done\n"
              "fi\n"
              "prev=\n"
              "for a in \"$@\"; do\n"
              "  if [ \"$prev\" = --body-file ]; then\n"
              "    cat \"$a\" > \"$d/body.$$\"; stat -c %a \"$a\" > \"$d/mode.$$\"\n"
              "  fi\n"
              "  prev=\"$a\"\n"
              "done\n"
              "echo $$ >> \"$d/calls\"\n"
              "[ -f \"$d/$key.err\" ] && cat \"$d/$key.err\" >&2\n"
              "[ -f \"$d/$key.out\" ] && cat \"$d/$key.out\"\n"
              "[ -f \"$d/$key.status\" ] && exit \"$(cat \"$d/$key.status\")\"\n"
              "exit 0\n");
    ::chmod(path().c_str(), 0755);
  }

  std::filesystem::path path() const { return dir_.path() / "gh"; }

  // Sets the answer of every later run of `key`: a command as above, or "api " followed by
  // an api path, such as "api repos/o/r/issues/7", for the api runs of that path alone.
  void answer(const std::string& key, const std::string& out, const std::string& err = "",
              int status = 0) const {
    write(file(key, ".out"), out);
    write(file(key, ".err"), err);
    write(file(key, ".status"), std::to_string(status));
  }

  // Makes every later run wait `seconds` before it reads its body file.
  void delay(const std::string& seconds) const { write(dir_.path() / "sleep", seconds); }

  // Makes every later run of `key` wait, before it answers, until release(key) or for at
  // most two minutes. An api path key holds only once an answer is set for it.
  void hold(const std::string& key) const {
    std::error_code ignored;
    std::filesystem::remove(file(key, ".held"), ignored);
    write(file(key, ".hold"), "");
  }
  void release(const std::string& key) const {
    std::error_code ignored;
    std::filesystem::remove(file(key, ".hold"), ignored);
  }
  // Whether a run of `key` has started waiting since hold(key).
  bool holding(const std::string& key) const { return std::filesystem::exists(file(key, ".held")); }

  // Makes every later run record the descriptors it holds open.
  void record_descriptors() const { write(dir_.path() / "fds", ""); }

  // The runs so far, in the order they finished.
  std::vector<Call> calls() const {
    std::vector<Call> calls;
    std::ifstream log(dir_.path() / "calls");
    std::string pid;
    while (std::getline(log, pid)) {
      Call call;
      std::istringstream args(read(dir_.path() / ("args." + pid)));
      for (std::string arg; std::getline(args, arg, '\0');) call.arguments.push_back(arg);
      call.body = read(dir_.path() / ("body." + pid));
      call.body_mode = read(dir_.path() / ("mode." + pid));
      if (!call.body_mode.empty()) call.body_mode.pop_back();
      std::istringstream listing(read(dir_.path() / ("fds." + pid)));
      for (std::string line; std::getline(listing, line);) {
        // "lrwx------ 1 user group 64 Jan  1 00:00 3 -> target"
        const std::size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos || arrow == 0) continue;
        const std::size_t space = line.rfind(' ', arrow - 1);
        if (space == std::string::npos) continue;
        call.descriptors[std::stoi(line.substr(space + 1, arrow - space - 1))] =
            line.substr(arrow + 4);
      }
      calls.push_back(std::move(call));
    }
    return calls;
  }

 private:
  // The file of `key` with `suffix`; the script names it the same way, "/" as "_".
  std::filesystem::path file(std::string key, const std::string& suffix) const {
    std::ranges::replace(key, '/', '_');
    return dir_.path() / (key + suffix);
  }

  static void write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir dir_;
};

}  // namespace test_support

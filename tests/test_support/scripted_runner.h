// Test helper: a process runner that starts nothing and answers from a script kept in
// memory, keyed by the whole argument list.
//
// The argument after "--body-file" names a fresh file with a random name, so a key writes
// kBodyFile in its place; the runner reads that file's bytes during the call, while the
// caller still holds it. Every call is recorded. A call whose argument list has no answer
// is a test failure, answered as a start failure, and is recorded too. Thread-safe: tests
// may configure it and call it from several threads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/mutex.h"
#include "integrations/process_runner.h"

namespace test_support {

// Stands for the body file's path in a key.
inline constexpr char kBodyFile[] = "<body-file>";

class ScriptedRunner final : public integrations::ProcessRunner {
 public:
  // A finished run, or the text of a start failure.
  using Answer = std::expected<integrations::ProcessOutput, std::string>;

  struct Call {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // as passed, the body file's real path included
    std::optional<std::string> body;     // the body file's bytes, when one was passed and read
  };

  // Answers the later calls whose argument list is `key` in turn: the n-th such call gets
  // answers[n], every call past the end the last one. Replaces an earlier script for the
  // same key and restarts its count. `answers` must not be empty.
  void answer(std::vector<std::string> key, std::vector<Answer> answers) {
    common::MutexLock lock(mutex_);
    scripts_[std::move(key)] = Script{std::move(answers), 0};
  }

  // Every call so far, in the order the calls came in.
  std::vector<Call> calls() const {
    common::MutexLock lock(mutex_);
    return calls_;
  }

  // The body file bytes of every call so far (none for a call without one), in call order.
  std::vector<std::optional<std::string>> bodies() const {
    common::MutexLock lock(mutex_);
    std::vector<std::optional<std::string>> out;
    for (const Call& call : calls_) out.push_back(call.body);
    return out;
  }

  std::expected<integrations::ProcessOutput, std::string> run(
      const std::filesystem::path& program,
      const std::vector<std::string>& arguments) const override {
    Call call{program, arguments, std::nullopt};
    std::vector<std::string> key = arguments;
    for (std::size_t i = 1; i < key.size(); ++i) {
      if (key[i - 1] != "--body-file") continue;
      std::ifstream file(arguments[i], std::ios::binary);
      if (file) call.body = std::string(std::istreambuf_iterator<char>(file), {});
      key[i] = kBodyFile;
    }
    common::MutexLock lock(mutex_);
    calls_.push_back(std::move(call));
    const auto script = scripts_.find(key);
    if (script == scripts_.end()) {
      std::string listed;
      for (const std::string& argument : key) listed += " [" + argument + "]";
      ADD_FAILURE() << "no scripted answer for the arguments" << listed;
      return std::unexpected("no scripted answer for the arguments" + listed);
    }
    Script& found = script->second;
    const std::size_t index = std::min(found.used++, found.answers.size() - 1);
    return found.answers[index];
  }

 private:
  struct Script {
    std::vector<Answer> answers;
    std::size_t used = 0;
  };

  mutable common::Mutex mutex_;
  mutable std::map<std::vector<std::string>, Script> scripts_ GUARDED_BY(mutex_);
  mutable std::vector<Call> calls_ GUARDED_BY(mutex_);
};

}  // namespace test_support

/*
 * Checks that ScriptedRunner matches a call by its whole argument list, hands out that list's
 * scripted answers in order and then repeats the last one, turns an unmatched list into a nonfatal
 * test failure plus a start error, and records every call with its program, arguments and the
 * bytes of any body file.
 */
#include "test_support/scripted_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"

namespace test_support {
namespace {

using integrations::ProcessOutput;

TEST(ScriptedRunner, AnswersByTheWholeArgumentListInTurnAndRecordsEveryCall) {
  const TempDir dir;
  const std::string body_path = (dir.path() / "body-Xy12ab.txt").string();
  // The length argument keeps the embedded NUL, which the char-pointer constructor would stop at.
  std::ofstream(body_path, std::ios::binary) << std::string("b\0dy", 4);

  ScriptedRunner runner;
  // The script names kBodyFile where the calls below pass a real file path, and those calls still
  // match it.
  runner.answer({"issue", "comment", "7", "--body-file", kBodyFile},
                {ProcessOutput{0, "first", ""}, std::unexpected(std::string("cannot start")),
                 ProcessOutput{1, "", "last"}});
  const std::vector<std::string> comment = {"issue", "comment", "7", "--body-file", body_path};
  std::vector<ScriptedRunner::Answer> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(runner.run("gh", comment));
  ASSERT_TRUE(answers[0].has_value());
  ASSERT_FALSE(answers[1].has_value());
  ASSERT_TRUE(answers[2].has_value());
  ASSERT_TRUE(answers[3].has_value());
  EXPECT_EQ(answers[0]->stdout_bytes, "first");
  EXPECT_EQ(answers[1].error(), "cannot start");
  EXPECT_EQ(answers[2]->stderr_bytes, "last");
  EXPECT_EQ(answers[3]->stderr_bytes, "last") << "the last answer repeats";

  // A list that differs in one argument has no answer: a test failure and a start failure.
  ScriptedRunner::Answer unknown;
  EXPECT_NONFATAL_FAILURE(unknown = runner.run("gh", {"issue", "comment", "8"}),
                          "no scripted answer for the arguments [issue] [comment] [8]");
  EXPECT_FALSE(unknown.has_value());

  const auto calls = runner.calls();
  // Four matched calls plus the unmatched one, which passes no --body-file and so records no body.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].program, "gh");
  EXPECT_EQ(calls[3].arguments, comment);
  EXPECT_EQ(calls[3].body, std::string("b\0dy", 4));
  EXPECT_EQ(calls[4].arguments, (std::vector<std::string>{"issue", "comment", "8"}));
  EXPECT_EQ(calls[4].body, std::nullopt);
}

}  // namespace
}  // namespace test_support

/*
 * Tests GhIssuesClient, which runs the gh command-line tool for issue operations in one
 * repository. Operations that carry text write it to a temporary body file in TMPDIR and pass its
 * path as the last argument; the file must be gone afterwards. Each run's exit status and error
 * text go through classify_gh_failure, and successful output is parsed per operation. Most tests
 * use a fake gh whose answers and recorded calls are set per subcommand, and one uses a scripted
 * runner that hands back outcomes in order.
 */
#include "integrations/github/issues_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/fake_gh.h"
#include "test_support/scoped_env.h"
#include "test_support/scripted_runner.h"
#include "test_support/temp_dir.h"

namespace integrations::github {

// Lets gtest print a GhError in its debug form when an expectation on errors fails.
void PrintTo(const GhError& error, std::ostream* out) { *out << error.to_debug(); }

namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Runs the client against a fake gh with TMPDIR pointed at a fresh folder, and checks
// after every test that no body file was left in it.
class GhIssuesClientTest : public ::testing::Test {
 protected:
  // Every test in the fixture shares this check, so even an operation that fails must have removed
  // its body file.
  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(tmp_.path())) << "a body file was left behind";
  }

  // Checks that `argument` names a fresh body file in TMPDIR: "<stem>-XXXXXX.txt".
  void expect_body_file_path(const std::string& argument, const std::string& stem) const {
    const std::filesystem::path path(argument);
    EXPECT_EQ(path.parent_path(), tmp_.path());
    const std::string name = path.filename().string();
    EXPECT_THAT(name, StartsWith(stem + "-"));
    // Worked size: the stem, a hyphen, six characters and ".txt", so the stem cor-vane-comment-42
    // gives a 30-character name.
    EXPECT_EQ(name.size(), stem.size() + 1 + 6 + 4) << name;
    EXPECT_TRUE(name.ends_with(".txt")) << name;
  }

  test_support::FakeGh gh_;
  test_support::TempDir tmp_;
  // Declared after tmp_ so the folder exists when its path is read, since members are built in
  // declaration order.
  test_support::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  // Pointing gh_path at the fake sends every run in this fixture to it.
  GhIssuesClient client_{.gh_path = gh_.path(), .owner = "acme", .repo = "ops"};
};

TEST_F(GhIssuesClientTest, EveryOperationPassesItsExactArgumentList) {
  // Each subcommand gets a harmless answer so that every call returns; only the argument list is
  // checked.
  gh_.answer("issue-create", "https://github.com/acme/ops/issues/42\n");
  gh_.answer("issue-list", "[]");
  gh_.answer("api", "[]");
  struct Case {
    std::function<void()> call;
    std::vector<std::string> arguments;  // without the body file's path
    std::string body_stem;               // empty when no body file is passed
  };
  // Comment files carry the issue number in their stem, while create and edit share one stem. The
  // maximum 64-bit issue number is printed in full in the API path.
  const std::vector<Case> cases = {
      {[&] { (void)client_.create_issue("Ada - Widget", "b", "cv-card"); },
       {"issue", "create", "--repo", "acme/ops", "--title", "Ada - Widget", "--label", "cv-card",
        "--body-file"},
       "cor-vane-issue-body"},
      {[&] { (void)client_.edit_issue_body(7, "b"); },
       {"issue", "edit", "7", "--repo", "acme/ops", "--body-file"},
       "cor-vane-issue-body"},
      {[&] { (void)client_.comment_on_issue(42, "b"); },
       {"issue", "comment", "42", "--repo", "acme/ops", "--body-file"},
       "cor-vane-comment-42"},
      {[&] { (void)client_.list_open_issues("cv-product"); },
       {"issue", "list", "--repo", "acme/ops", "--label", "cv-product", "--state", "open",
        "--limit", "1000", "--json", "number,title,body,url"},
       ""},
      {[&] { (void)client_.list_sub_issues(18446744073709551615u); },
       {"api", "repos/acme/ops/issues/18446744073709551615/sub_issues", "--paginate"},
       ""},
      {[&] { (void)client_.fetch_issue_database_id(5); },
       {"api", "repos/acme/ops/issues/5", "--jq", ".id"},
       ""},
  };
  for (const Case& c : cases) {
    // Only the first call each operation makes is checked, since create also runs a lookup
    // afterwards.
    const std::size_t before = gh_.calls().size();
    c.call();
    const auto calls = gh_.calls();
    ASSERT_GT(calls.size(), before);
    std::vector<std::string> arguments = calls[before].arguments;
    if (!c.body_stem.empty()) {
      ASSERT_FALSE(arguments.empty());
      // The body file path varies from run to run, so it is checked by shape and then dropped
      // before the rest is compared.
      expect_body_file_path(arguments.back(), c.body_stem);
      arguments.pop_back();
    }
    EXPECT_EQ(arguments, c.arguments);
  }
}

TEST_F(GhIssuesClientTest, BodyFileHoldsTheBodyBytesExactlyWithOwnerOnlyRights) {
  // Ends in "tail": the literal's own length, with the embedded NUL and without the final one.
  const std::string body = "line one\r\nzwei \xC3\xBC\n\0tail"s;
  // Trace: ten bytes for the first line with its CRLF, five for the second word and its space, two
  // UTF-8 bytes, the newline, the NUL and four for the tail make 23.
  ASSERT_EQ(body.size(), 23u);
  ASSERT_TRUE(client_.comment_on_issue(42, body).has_value());
  ASSERT_TRUE(client_.edit_issue_body(3, "").has_value());
  const auto calls = gh_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].body, body);
  // The fake reports the file's permission bits, so 600 means only the owner may read or write it.
  EXPECT_EQ(calls[0].body_mode, "600");
  // An empty body still gets a file, just an empty one.
  EXPECT_EQ(calls[1].body, "");
}

TEST_F(GhIssuesClientTest, ConcurrentCommentsOnOneIssueEachDeliverTheirOwnBody) {
  // A 0.3-second delay in the fake keeps both runs alive together, so their body files exist at
  // the same time.
  gh_.delay("0.3");
  GhResult<void> first, second;
  std::thread a([&] { first = client_.comment_on_issue(42, "body from A"); });
  std::thread b([&] { second = client_.comment_on_issue(42, "body from B"); });
  a.join();
  b.join();
  EXPECT_TRUE(first.has_value());
  EXPECT_TRUE(second.has_value());
  const auto calls = gh_.calls();
  ASSERT_EQ(calls.size(), 2u);
  std::vector<std::string> bodies = {calls[0].body, calls[1].body};
  std::sort(bodies.begin(), bodies.end());
  EXPECT_THAT(bodies, ElementsAre("body from A", "body from B"));
  // Both comments share the stem for issue 42, so distinct paths show that each run got its own
  // file.
  EXPECT_NE(calls[0].arguments.back(), calls[1].arguments.back());
}

TEST_F(GhIssuesClientTest, ConcurrentRunsNeitherShareDescriptorsNorWaitForEachOther) {
  // One listing is held until every other call is over. A child that inherited another
  // run's pipe would keep that run reading until the child ends, so the short calls all
  // finishing while the listing is still held shows that none of them waited for it; the
  // children's descriptor listings show that no child held another run's pipe at all.
  gh_.answer("issue-list", "[]");
  gh_.answer("api", "7\n");
  gh_.record_descriptors();
  gh_.hold("issue-list");
  std::atomic<bool> listing_done = false;
  GhResult<std::vector<GhIssueRow>> listing;
  std::thread held([&] {
    listing = client_.list_open_issues("cv-card");
    listing_done = true;
  });
  // Starts at one to count the held listing along with the short calls.
  std::atomic<int> runs = 1;
  std::atomic<int> failures = 0;
  std::vector<std::thread> short_callers;
  for (int t = 0; t < 6; ++t) {
    short_callers.emplace_back([&, t] {
      // At least sixteen calls each, and on until the listing's child is being held.
      for (int i = 0; i < 16 || (!gh_.holding("issue-list") && !listing_done); ++i) {
        // Alternating a lookup and a comment gives runs both with and without a body file.
        const bool ok = i % 2 == 0 ? client_.fetch_issue_database_id(7).has_value()
                                   : client_.comment_on_issue(t, "b").has_value();
        if (!ok) ++failures;
        ++runs;
      }
    });
  }
  for (std::thread& caller : short_callers) caller.join();
  // Read before the release, because after it the listing would finish regardless.
  const bool listing_finished_first = listing_done;
  gh_.release("issue-list");
  held.join();
  EXPECT_FALSE(listing_finished_first) << "a short call waited for the held listing";
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(listing.has_value());

  // What belongs to one run: its standard output and error pipes and its body file.
  const auto calls = gh_.calls();
  // Every run was recorded, which lets the loops below match each descriptor to its run by index.
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(runs));
  std::map<std::string, std::size_t> owner_of;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    for (const int fd : {1, 2}) {
      const auto it = calls[i].descriptors.find(fd);
      ASSERT_NE(it, calls[i].descriptors.end()) << "call " << i << " descriptor " << fd;
      EXPECT_THAT(it->second, StartsWith("pipe:"));
      owner_of[it->second] = i;
    }
    // A comment run also owns its body file path, which is its last argument.
    if (calls[i].arguments[1] == "comment") owner_of[calls[i].arguments.back()] = i;
  }
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Standard input of every child is the null device, so no child shares another run's input.
    EXPECT_EQ(calls[i].descriptors.at(0), "/dev/null");
    for (const auto& [fd, target] : calls[i].descriptors) {
      const auto owner = owner_of.find(target);
      // Targets that no run owns are skipped; any owned target must belong to the run holding it.
      if (owner == owner_of.end()) continue;
      EXPECT_EQ(owner->second, i) << "call " << i << " holds call " << owner->second << "'s "
                                  << target << " as descriptor " << fd;
    }
  }
}

TEST_F(GhIssuesClientTest, EachRunIsJudgedInTurnAndSeesItsBodyFileWhileItExists) {
  using test_support::kBodyFile;
  // The scripted runner replaces process launching. Each argument list gets a queue of outcomes,
  // handed out one per call, and kBodyFile matches the body file argument whatever its path.
  const auto runner = std::make_shared<test_support::ScriptedRunner>();
  const GhIssuesClient client{.gh_path = "gh", .owner = "acme", .repo = "ops", .runner = runner};
  // The three outcomes go to the three comment calls in turn: success, a 403 failure, and a launch
  // error from the runner itself.
  runner->answer({"issue", "comment", "42", "--repo", "acme/ops", "--body-file", kBodyFile},
                 {ProcessOutput{0, "", ""}, ProcessOutput{1, "", "HTTP 403: Forbidden\n"},
                  std::unexpected(std::string("Permission denied"))});
  runner->answer({"issue", "create", "--repo", "acme/ops", "--title", "t", "--label", "cv-card",
                  "--body-file", kBodyFile},
                 {ProcessOutput{0, "https://github.com/acme/ops/issues/42\n", ""}});
  runner->answer({"api", "repos/acme/ops/issues/42", "--jq", ".id"},
                 {ProcessOutput{0, "99\n", ""}});

  EXPECT_TRUE(client.comment_on_issue(42, "first").has_value());
  const auto second = client.comment_on_issue(42, "second");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), GhError::unauthorized());
  const auto third = client.comment_on_issue(42, "third");
  ASSERT_FALSE(third.has_value());
  // A runner error is not classified; it becomes a transport error with the gh exec failed prefix.
  EXPECT_EQ(third.error(), GhError::transport("gh exec failed: Permission denied"));
  const auto created = client.create_issue("t", "issue body", "cv-card");
  ASSERT_TRUE(created.has_value()) << created.error().to_debug();
  // The created issue takes its URL with the newline trimmed, its number from the URL and its
  // database id from the lookup.
  EXPECT_EQ(*created, (CreatedIssue{"https://github.com/acme/ops/issues/42", 42, 99}));

  const auto calls = runner->calls();
  ASSERT_EQ(calls.size(), 5u);
  std::vector<std::optional<std::string>> bodies;
  for (const auto& call : calls) bodies.push_back(call.body);
  // The runner sees each body's text while the file still exists; the lookup passes no file, so
  // its body is empty.
  EXPECT_THAT(bodies, ElementsAre("first", "second", "third", "issue body", std::nullopt));
  // The program is passed on as given, without being resolved to a full path.
  EXPECT_EQ(calls[4].program, "gh");
}

// Runs create, edit and comment with a body on `client`; each must fail, and `errors`
// receives their errors in that order (nothing when one succeeds).
void run_failing_body_operations(const GhIssuesClient& client, std::vector<GhError>& errors) {
  const auto created = client.create_issue("t", "b", "cv-card");
  const auto edited = client.edit_issue_body(1, "b");
  const auto commented = client.comment_on_issue(1, "b");
  // An ASSERT here returns from this helper only and leaves errors unchanged, which the callers'
  // checks then catch.
  ASSERT_FALSE(created.has_value());
  ASSERT_FALSE(edited.has_value());
  ASSERT_FALSE(commented.has_value());
  errors = {created.error(), edited.error(), commented.error()};
}

TEST_F(GhIssuesClientTest, NoBodyFileIsLeftWhateverTheOutcome) {
  // Each outcome runs all three body operations; TearDown checks the folder is empty.
  gh_.answer("issue-create", "", "HTTP 401: Unauthorized\n", 1);
  gh_.answer("issue-edit", "", "boom\n", 1);
  gh_.answer("issue-comment", "", "HTTP 404: Not Found\n", 1);
  std::vector<GhError> errors;
  run_failing_body_operations(client_, errors);
  // The first and third error texts map to unauthorized and not found. Text matching neither stays
  // a transport error carrying the text unchanged.
  EXPECT_THAT(errors, ElementsAre(GhError::unauthorized(), GhError::transport("boom\n"),
                                  GhError::not_found()));
  EXPECT_EQ(gh_.calls().size(), 3u);

  // A path to nothing and a path to a folder both fail to start. Each must still remove the file
  // and report a transport error with a reason after the prefix.
  for (const std::filesystem::path& program :
       {gh_.path().parent_path() / "missing-gh", gh_.path().parent_path()}) {
    const GhIssuesClient broken{.gh_path = program, .owner = "acme", .repo = "ops"};
    SCOPED_TRACE(program.string());
    errors.clear();
    run_failing_body_operations(broken, errors);
    EXPECT_EQ(errors.size(), 3u);
    for (const GhError& error : errors) {
      EXPECT_EQ(error.kind, GhError::Kind::Transport);
      EXPECT_THAT(error.message, StartsWith("gh exec failed: "));
      EXPECT_GT(error.message.size(), std::string("gh exec failed: ").size());
    }
  }
}
TEST_F(GhIssuesClientTest, AProgramThatCannotStartIsATransportError) {
  const GhIssuesClient broken{
      .gh_path = gh_.path().parent_path() / "missing-gh", .owner = "acme", .repo = "ops"};
  const auto listed = broken.list_open_issues("cv-card");
  ASSERT_FALSE(listed.has_value());
  // The listing passes no body file yet reports a launch failure the same way, and the debug form
  // wraps the message in Transport with quotes.
  EXPECT_THAT(listed.error().message, StartsWith("gh exec failed: "));
  EXPECT_THAT(listed.error().to_debug(), StartsWith("Transport(\"gh exec failed: "));
}

TEST_F(GhIssuesClientTest, AnUnwritableBodyFileStopsBeforeTheToolRuns) {
  // Pointing TMPDIR at a folder that does not exist makes the body file write fail.
  const test_support::ScopedEnv missing_tmpdir{"TMPDIR", (tmp_.path() / "missing").string()};
  std::vector<GhError> errors;
  run_failing_body_operations(client_, errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_THAT(errors[0].message, StartsWith("Failed to write temp body file: "));
  EXPECT_THAT(errors[1].message, StartsWith("Failed to write temp body file: "));
  // The comment operation names a comment file in its message, unlike create and edit.
  EXPECT_THAT(errors[2].message, StartsWith("Failed to write temp comment file: "));
  EXPECT_EQ(errors[2].kind, GhError::Kind::Transport);
  // No run happens at all once the file cannot be written.
  EXPECT_THAT(gh_.calls(), IsEmpty());
}

TEST(GhFailure, ClassificationTable) {
  struct Case {
    int status;
    std::string err;
    std::optional<GhError> expected;  // none for success
  };
  // Status zero is success whatever the error text says. Otherwise Forbidden, Unauthorized and
  // Authentication required match in any letter case and win over a 404 in the same text, while
  // the repository-resolution phrase matches only with its capitals. Bytes that are not valid
  // UTF-8 are replaced with U+FFFD in the message, and a word broken by such a byte no longer
  // matches.
  const Case cases[] = {
      {0, "warning: forbidden 404\n", std::nullopt},
      {1, "HTTP 403: Forbidden\n", GhError::unauthorized()},
      {1, "fORBIDDEN", GhError::unauthorized()},
      {1, "Authentication required", GhError::unauthorized()},
      {1, "UNAUTHORIZED", GhError::unauthorized()},
      {1, "\xC3\x84rger: Forbidden \xE2\x80\x94 nope", GhError::unauthorized()},
      {1, "forbidden (HTTP 404)", GhError::unauthorized()},
      {1, "HTTP 404: Not Found (https://api.github.com/x)\n", GhError::not_found()},
      {1, "GraphQL: Could not resolve to a Repository", GhError::not_found()},
      {1, "could not resolve to a repository\n",
       GhError::transport("could not resolve to a repository\n")},
      {1, "", GhError::transport("")},
      {2, "  network down\n", GhError::transport("  network down\n")},
      {1, "bad \xFF byte", GhError::transport("bad \xEF\xBF\xBD byte")},
      {9, "Forb\xFFidden", GhError::transport("Forb\xEF\xBF\xBDidden")},
  };
  for (const Case& c : cases) {
    // Standard output is the same in every case and plays no part in the result.
    const auto result = classify_gh_failure(ProcessOutput{c.status, "out", c.err});
    if (c.expected) {
      ASSERT_FALSE(result.has_value()) << c.err;
      EXPECT_EQ(result.error(), *c.expected) << c.err;
    } else {
      EXPECT_TRUE(result.has_value()) << c.err;
    }
  }
}

TEST(GhFailure, DebugForm) {
  EXPECT_EQ(GhError::unauthorized().to_debug(), "Unauthorized");
  EXPECT_EQ(GhError::not_found().to_debug(), "NotFound");
  EXPECT_EQ(GhError::transport("gh exec failed: x").to_debug(), "Transport(\"gh exec failed: x\")");
  // The debug form escapes quotes, backslashes and newlines the way a quoted string literal would.
  EXPECT_EQ(GhError::transport("say \"hi\"\\\n").to_debug(),
            "Transport(\"say \\\"hi\\\"\\\\\\n\")");
}

TEST_F(GhIssuesClientTest, CreateReadsTheNumberThenLooksUpTheId) {
  // Leading spaces and the trailing newline around the URL are trimmed before the number is read
  // from its last segment.
  gh_.answer("issue-create", "  https://github.com/acme/ops/issues/42\n");
  gh_.answer("api", "987654321\n");
  const auto created = client_.create_issue("t", "b", "cv-card");
  ASSERT_TRUE(created.has_value()) << created.error().to_debug();
  EXPECT_EQ(*created, (CreatedIssue{"https://github.com/acme/ops/issues/42", 42, 987654321}));
  const auto calls = gh_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_THAT(calls[1].arguments, ElementsAre("api", "repos/acme/ops/issues/42", "--jq", ".id"));
}

TEST_F(GhIssuesClientTest, CreateFailsOnAUrlWithoutANumberAndRunsNoLookup) {
  // A trailing slash, non-digits, a sign, a value one past the 64-bit maximum and an empty line
  // all fail, and the error quotes the trimmed URL.
  const char* urls[] = {"https://github.com/acme/ops/issues/42/", "https://x/issues/abc",
                        "https://x/issues/-1", "https://x/issues/18446744073709551616", ""};
  for (const char* url : urls) {
    gh_.answer("issue-create", std::string(url) + "\n");
    const std::size_t before = gh_.calls().size();
    const auto created = client_.create_issue("t", "b", "cv-card");
    ASSERT_FALSE(created.has_value()) << url;
    EXPECT_EQ(created.error(),
              GhError::transport(std::string("Failed to parse issue number from URL: ") + url));
    // Only the create run happened, so no lookup follows a bad URL.
    EXPECT_EQ(gh_.calls().size(), before + 1) << url;
  }
}

TEST_F(GhIssuesClientTest, CreatePassesOnTheLookupError) {
  gh_.answer("issue-create", "https://github.com/acme/ops/issues/9\n");
  gh_.answer("api", "", "HTTP 403: Forbidden\n", 1);
  const auto created = client_.create_issue("t", "b", "cv-card");
  ASSERT_FALSE(created.has_value());
  // The lookup's own classified error is returned unchanged, not wrapped as a transport error.
  EXPECT_EQ(created.error(), GhError::unauthorized());
}

TEST_F(GhIssuesClientTest, DatabaseIdReader) {
  struct Case {
    std::string out;
    std::optional<std::uint64_t> id;
    std::string error;
  };
  // Surrounding whitespace is trimmed. Anything other than plain decimal digits within 64 bits,
  // including a sign or the literal null, fails with the raw text quoted.
  const Case cases[] = {
      {"4242\n", 4242, ""},
      {" 18446744073709551615 ", 18446744073709551615u, ""},
      {"null\n", std::nullopt, "Failed to parse database_id 'null': "},
      {"", std::nullopt, "Failed to parse database_id '': "},
      {"-1", std::nullopt, "Failed to parse database_id '-1': "},
      {"+1", std::nullopt, "Failed to parse database_id '+1': "},
      {"18446744073709551616", std::nullopt,
       "Failed to parse database_id '18446744073709551616': "},
  };
  for (const Case& c : cases) {
    gh_.answer("api", c.out);
    const auto id = client_.fetch_issue_database_id(1);
    if (c.id) {
      ASSERT_TRUE(id.has_value()) << c.out;
      EXPECT_EQ(*id, *c.id);
    } else {
      ASSERT_FALSE(id.has_value()) << c.out;
      EXPECT_EQ(id.error().kind, GhError::Kind::Transport);
      EXPECT_THAT(id.error().message, StartsWith(c.error));
      EXPECT_GT(id.error().message.size(), c.error.size()) << "a reason follows";
    }
  }
}

TEST_F(GhIssuesClientTest, ListOpenIssuesReadsCompleteRows) {
  // Extra keys such as labels and any key order are accepted, whitespace around the array is
  // ignored, and invalid UTF-8 in a field is replaced with U+FFFD.
  gh_.answer("issue-list",
             " [{\"number\":1,\"title\":\"T\",\"body\":\"B\",\"url\":\"u1\",\"labels\":[]},\n"
             "  {\"url\":\"u2\",\"body\":\"\",\"title\":\"bad \xFF\",\"number\":2}] \n");
  const auto rows = client_.list_open_issues("cv-card");
  ASSERT_TRUE(rows.has_value()) << rows.error().to_debug();
  EXPECT_THAT(*rows, ElementsAre(GhIssueRow{1, "T", "B", "u1"},
                                 GhIssueRow{2, "bad \xEF\xBF\xBD", "", "u2"}));
  gh_.answer("issue-list", "[]\n");
  const auto none = client_.list_open_issues("cv-card");
  ASSERT_TRUE(none.has_value()) << none.error().to_debug();
  EXPECT_THAT(*none, IsEmpty());
}

TEST_F(GhIssuesClientTest, ListOpenIssuesRejectsAnythingElseAsAWhole) {
  // The listing is read strictly. One missing field, repeated key, negative or quoted number, null
  // title or non-object element fails the whole listing, as do empty output and anything other
  // than exactly one array.
  const char* outputs[] = {
      "",
      "{}",
      "[",
      "[][]",
      "[{\"number\":1,\"title\":\"T\",\"body\":\"B\"}]",
      "[{\"number\":1,\"title\":\"T\",\"body\":\"B\",\"url\":\"u\",\"url\":\"v\"}]",
      "[{\"number\":-1,\"title\":\"T\",\"body\":\"B\",\"url\":\"u\"}]",
      "[{\"number\":\"1\",\"title\":\"T\",\"body\":\"B\",\"url\":\"u\"}]",
      "[{\"number\":1,\"title\":null,\"body\":\"B\",\"url\":\"u\"}]",
      "[7]",
  };
  for (const char* out : outputs) {
    gh_.answer("issue-list", out);
    const auto rows = client_.list_open_issues("cv-card");
    ASSERT_FALSE(rows.has_value()) << out;
    EXPECT_EQ(rows.error().kind, GhError::Kind::Transport);
    EXPECT_THAT(rows.error().message, StartsWith("Failed to parse list_issues response: "));
  }
  // The duplicate-key case is run again to check that the parser's reason is kept in the message.
  gh_.answer("issue-list",
             "[{\"number\":1,\"title\":\"T\",\"body\":\"B\",\"url\":\"u\",\"url\":\"v\"}]");
  const auto duplicate = client_.list_open_issues("cv-card");
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_THAT(duplicate.error().message, HasSubstr("duplicate key"));
}

TEST_F(GhIssuesClientTest, ListOpenIssuesReadsAVeryLargeOutputWithLargeErrorText) {
  // About 5 MB on standard output and 5 MB on standard error, the error text written
  // first: a reader that drains one stream before the other would block.
  std::string out = "[";
  const std::string body(5000, 'x');
  for (int i = 1; i <= 1000; ++i) {
    if (i > 1) out += ",";
    out += "{\"number\":" + std::to_string(i) + ",\"title\":\"t\",\"body\":\"" + body +
           "\",\"url\":\"u\"}";
  }
  out += "]";
  gh_.answer("issue-list", out, std::string(5'000'000, 'e'));
  const auto rows = client_.list_open_issues("cv-card");
  ASSERT_TRUE(rows.has_value()) << rows.error().message.substr(0, 200);
  // Checking the last row's number and full body shows that the output was read to its end.
  ASSERT_EQ(rows->size(), 1000u);
  EXPECT_EQ(rows->back().number, 1000u);
  EXPECT_EQ(rows->back().body, body);
}

TEST_F(GhIssuesClientTest, SubIssuesJoinPagesAndReadElementsLeniently) {
  // Builds one page of count sub-issues numbered from first, each with an id a hundred times its
  // number and a title made from it.
  const auto page = [](int first, int count) {
    std::string text = "[";
    for (int i = first; i < first + count; ++i) {
      if (i > first) text += ",";
      text += "{\"number\":" + std::to_string(i) + ",\"id\":" + std::to_string(i * 100) +
              ",\"title\":\"SN-" + std::to_string(i) + "\",\"body\":\"b\"}";
    }
    return text + "]";
  };
  struct Case {
    std::string out;
    std::vector<std::int64_t> numbers;
  };
  std::vector<std::int64_t> sixty_five;
  for (int i = 1; i <= 65; ++i) sixty_five.push_back(i);
  // The paginated output is a run of arrays joined back to back, with any whitespace or none
  // between them. Empty pages add nothing, and elements keep their page order.
  const Case cases[] = {
      {"[]\n", {}},
      {page(1, 2), {1, 2}},
      {page(1, 2) + page(3, 1), {1, 2, 3}},
      {page(1, 30) + "\n" + page(31, 30) + " \r\n\t" + page(61, 5) + "\n", sixty_five},
      {"[]" + page(4, 1) + "[]", {4}},
  };
  for (const Case& c : cases) {
    gh_.answer("api", c.out);
    const auto subs = client_.list_sub_issues(10);
    ASSERT_TRUE(subs.has_value()) << subs.error().to_debug();
    std::vector<std::int64_t> numbers;
    for (const SubIssue& sub : *subs) {
      numbers.push_back(sub.number);
      EXPECT_EQ(sub.id, sub.number * 100);
      EXPECT_EQ(sub.title, "SN-" + std::to_string(sub.number));
    }
    EXPECT_EQ(numbers, c.numbers);
  }

  // Elements are read leniently: a non-object becomes a default SubIssue, and a missing field
  // takes its default. Each field of the fifth element has the wrong type or lies past the signed
  // 64-bit range, and it reads as all defaults. Negative numbers are kept, and invalid UTF-8 is
  // replaced.
  gh_.answer("api",
             "[{\"number\":7},1,\"x\",null,"
             "{\"number\":1.5,\"id\":9223372036854775808,\"title\":3,\"body\":null},"
             "{\"number\":-3,\"id\":9223372036854775807,\"title\":\"t\",\"body\":\"\xFF\"}]");
  const auto lenient = client_.list_sub_issues(10);
  ASSERT_TRUE(lenient.has_value()) << lenient.error().to_debug();
  EXPECT_THAT(*lenient, ElementsAreArray({SubIssue{7, 0, "", ""}, SubIssue{}, SubIssue{},
                                          SubIssue{}, SubIssue{},
                                          SubIssue{-3, 9223372036854775807, "t", "\xEF\xBF\xBD"}}));
}

TEST_F(GhIssuesClientTest, SubIssuesRejectWhatIsNotASequenceOfArrays) {
  // Only whitespace may separate arrays: a comma, trailing text, a non-array value or an unclosed
  // array fails. A repeated key also fails, even though elements are otherwise read leniently.
  const char* outputs[] = {
      "", "{}", "[1] {}", "[1] trailing", "[1][2", "[1],[2]", "[{\"id\":1,\"id\":2}]", "null"};
  for (const char* out : outputs) {
    gh_.answer("api", out);
    const auto subs = client_.list_sub_issues(10);
    ASSERT_FALSE(subs.has_value()) << out;
    EXPECT_EQ(subs.error().kind, GhError::Kind::Transport);
    EXPECT_THAT(subs.error().message, StartsWith("Failed to parse subissues response: "));
  }
}

TEST_F(GhIssuesClientTest, FailedRunsAreClassifiedForEveryReader) {
  // The fake's standard output is ignored when the status is nonzero, so only the error text
  // decides.
  gh_.answer("issue-list", "[]", "HTTP 404\n", 1);
  // Both api readers get this answer, and the capitalised Could not resolve wording is classed as
  // not found, as in the repository case of the classification table.
  gh_.answer("api", "[]", "Could not resolve host\n", 1);
  const auto listed = client_.list_open_issues("cv-card");
  const auto subs = client_.list_sub_issues(1);
  const auto id = client_.fetch_issue_database_id(1);
  ASSERT_FALSE(listed.has_value());
  ASSERT_FALSE(subs.has_value());
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(listed.error(), GhError::not_found());
  EXPECT_EQ(subs.error(), GhError::not_found());
  EXPECT_EQ(id.error(), GhError::not_found());
}

}  // namespace
}  // namespace integrations::github

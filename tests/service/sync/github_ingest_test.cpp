/*
 * Tests ingest_project_rows, which asks a ProjectRowSource exactly once for the rows of a project
 * id and source argument. It turns rows into recipients, with a warning for each row that yields
 * no key, and diffs them against the known recipients. The tests also cover diff_records_by_id,
 * which compares records by key. RecordDiff holds added, changed and removed keys, each sorted and
 * listed once.
 */
#include "service/sync/github_ingest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace service::sync {
namespace {

using integrations::ProjectRecipient;
using integrations::ProjectRow;
using integrations::github::GhError;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A row source that answers with fixed rows or a fixed error and records its calls.
class FixedRowSource : public ProjectRowSource {
 public:
  // Returned by value on every call; set it before calling.
  std::expected<std::vector<ProjectRow>, GhError> answer;
  // Mutable because fetch_project_rows is const; holds one (project id, source argument) pair per
  // call, in order.
  mutable std::vector<std::pair<std::string, std::string>> calls;

  std::expected<std::vector<ProjectRow>, GhError> fetch_project_rows(
      std::string_view project_id, std::string_view source_argument) const override {
    calls.emplace_back(project_id, source_argument);
    return answer;
  }
};

// Both fields are set; every other field keeps its default, and the default item "item" makes two
// such records with the same key compare unchanged.
ProjectRecipient recipient(std::string key, std::string item = "item") {
  ProjectRecipient r;
  r.recipient_key = std::move(key);
  r.github_item_id = std::move(item);
  return r;
}

// Rows i1 and i4 share the key "zed" and i2 has no fields, so three recipients remain and i2 is
// the only warning. The i3 profile URL yields "ada", matching the known ada on item i3, so ada is
// unchanged, zed is added once and old is removed.
TEST(GithubIngest, ReadsRowsAndComparesWithTheKnownList) {
  FixedRowSource source;
  source.answer =
      std::vector<ProjectRow>{{"i1", {{"Title", "zed"}}},
                              {"i2", {}},
                              {"i3", {{"github_profile_url", "https://github.com/Ada"}}},
                              {"i4", {{"Title", "zed"}}}};
  const auto outcome = ingest_project_rows(source, {"PVT_1", "--owner acme"},
                                           {recipient("old"), recipient("ada", "i3")});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_THAT(source.calls,
              ElementsAre(std::pair<std::string, std::string>("PVT_1", "--owner acme")));
  ASSERT_EQ(outcome->recipients.size(), 3u);
  EXPECT_EQ(outcome->recipients[1].recipient_key, "ada");
  ASSERT_EQ(outcome->warnings.size(), 1u);
  EXPECT_EQ(outcome->warnings[0].item, "i2");
  EXPECT_EQ(outcome->diff, (RecordDiff{{"zed"}, {}, {"old"}}));
}

// Duplicate "b" rows both stay as recipients, but the diff lists "b" once, after "a".
TEST(GithubIngest, EmptyKnownListAddsEveryKeyOnce) {
  FixedRowSource source;
  source.answer = std::vector<ProjectRow>{
      {"i1", {{"Title", "b"}}}, {"i2", {{"Title", "a"}}}, {"i3", {{"Title", "b"}}}};
  const auto outcome = ingest_project_rows(source, {"p", ""}, {});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->diff, (RecordDiff{{"a", "b"}, {}, {}}));
  EXPECT_EQ(outcome->recipients.size(), 3u);
}

// The removed keys come out sorted even though the known list held them as "b", "a".
TEST(GithubIngest, NoRowsRemovesEveryKnownKey) {
  FixedRowSource source;
  source.answer = std::vector<ProjectRow>{};
  const auto outcome = ingest_project_rows(source, {"p", ""}, {recipient("b"), recipient("a")});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_THAT(outcome->recipients, IsEmpty());
  EXPECT_THAT(outcome->warnings, IsEmpty());
  EXPECT_EQ(outcome->diff, (RecordDiff{{}, {}, {"a", "b"}}));
}

// Each error kind comes back equal to the one the source gave, after a single call with no retry.
TEST(GithubIngest, TheSourcesErrorPassesUnchanged) {
  for (const GhError& error :
       {GhError::unauthorized(), GhError::not_found(), GhError::transport("gh exec failed: x")}) {
    FixedRowSource source;
    source.answer = std::unexpected(error);
    const auto outcome = ingest_project_rows(source, {"p", "a"}, {recipient("k")});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), error);
    EXPECT_EQ(source.calls.size(), 1u);
  }
}

// Purpose, colour, vision, avatar, Shopify and product fields are ignored by the diff; only the
// item id and the two discord fields can mark a record changed.
TEST(DiffRecordsById, OnlyItemIdAndDiscordFieldsCount) {
  const ProjectRecipient base = recipient("ada", "i1");
  std::vector<std::function<void(ProjectRecipient&)>> unchanged = {
      [](ProjectRecipient& r) { r.purpose = "Testing"; },
      [](ProjectRecipient& r) { r.purpose_color = "#4a7cff"; },
      [](ProjectRecipient& r) { r.vision_rx_od = "-1"; },
      [](ProjectRecipient& r) { r.vision_rx_os = "-2"; },
      [](ProjectRecipient& r) { r.avatar_hash = "h"; },
      [](ProjectRecipient& r) { r.avatar_gh_sha = "s"; },
      [](ProjectRecipient& r) { r.shopify_profile_url = "u"; },
      [](ProjectRecipient& r) { r.product_names = {"Widget"}; },
      [](ProjectRecipient& r) { r.product_shopify_urls = {"u"}; },
  };
  for (const auto& edit : unchanged) {
    ProjectRecipient other = base;
    edit(other);
    EXPECT_EQ(diff_records_by_id({base}, {other}), RecordDiff{});
  }
  std::vector<std::function<void(ProjectRecipient&)>> changed = {
      [](ProjectRecipient& r) { r.github_item_id = "i2"; },
      [](ProjectRecipient& r) { r.discord_username = "ada"; },
      [](ProjectRecipient& r) { r.discord_username = ""; },
      [](ProjectRecipient& r) { r.discord_user_id = "42"; },
  };
  // Each change is checked in both directions, so the comparison is symmetric.
  for (const auto& edit : changed) {
    ProjectRecipient other = base;
    edit(other);
    EXPECT_EQ(diff_records_by_id({base}, {other}), (RecordDiff{{}, {"ada"}, {}}));
    EXPECT_EQ(diff_records_by_id({other}, {base}), (RecordDiff{{}, {"ada"}, {}}));
  }
}

TEST(DiffRecordsById, DuplicatesKeepTheLastRecordAndKeysSortByByte) {
  // Known: "ada" last seen as i2; fetched: "ada" first i1 then i2, so it is unchanged.
  EXPECT_EQ(diff_records_by_id({recipient("ada", "i1"), recipient("ada", "i2")},
                               {recipient("ada", "i1"), recipient("ada", "i2")}),
            RecordDiff{});
  // The known record ends on i2 and the fetched one on i3, so the last record of each decides and
  // ada is changed.
  EXPECT_EQ(diff_records_by_id({recipient("ada", "i2")},
                               {recipient("ada", "i2"), recipient("ada", "i3")}),
            (RecordDiff{{}, {"ada"}, {}}));
  // Byte order puts "B" (0x42) before "a" (0x61) and "b", and the two-byte key starting 0xC3 last;
  // the repeated "b" is listed once.
  EXPECT_EQ(diff_records_by_id({}, {recipient("b"), recipient("\xC3\xA9"), recipient("B"),
                                    recipient("a"), recipient("b")}),
            (RecordDiff{{"B", "a", "b", "\xC3\xA9"}, {}, {}}));
}

}  // namespace
}  // namespace service::sync

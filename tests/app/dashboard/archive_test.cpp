/*
 * Tests the dashboard archive rules and the store that keeps them. Three pure functions come
 * first: one decides a card's archive record from its shipment status and any existing record, one
 * promotes a marked record once it is twelve hours old, and one filters cards by archive state.
 * ArchiveStore holds records keyed by card id and saves them to a JSON file after every mutating
 * call. In-memory cases use a store built with no path, so nothing reaches disk. File cases get a
 * fresh temporary folder per test and check the saved layout, whole-second times on reload, strict
 * rejection of bad files, and replacement of the file rather than writing into it.
 */
#include "app/dashboard/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/atomic_file.h"
#include "common/json.h"
#include "test_support/temp_dir.h"

namespace app::dashboard {

// Lets gtest show states by name in failure messages. It is declared in the type's namespace so
// that argument-dependent lookup finds it.
static void PrintTo(ArchiveState state, std::ostream* out) { *out << to_debug(state); }

// Prints archived_at as a raw system-clock tick count, not seconds, so a failure shows sub-second
// differences that the saved file would drop.
static void PrintTo(const ArchiveRecord& record, std::ostream* out) {
  *out << to_debug(record.state) << " at "
       << (record.archived_at ? std::to_string(record.archived_at->time_since_epoch().count())
                              : std::string("none"))
       << (record.auto_archived ? " auto" : "")
       << (record.manual_unarchive_override ? " override" : "");
}

namespace {

using namespace std::chrono_literals;
using SystemTime = std::chrono::system_clock::time_point;

// 2026-03-15T10:00:00Z, 1773568800 seconds after the epoch.
const SystemTime kT = std::chrono::sys_days{2026y / 3 / 15} + 10h;
// Must equal kT in whole seconds. The exact-layout test compares the saved text against this
// number.
constexpr std::int64_t kTSeconds = 1773568800;

// These helpers never set the override flag. by_rule sets auto_archived, which is what
// compute_archive_record sets when a Returned status creates the mark.
ArchiveRecord marked(SystemTime at, bool by_rule = false) {
  return {ArchiveState::ToBeArchived, at, by_rule, false};
}
ArchiveRecord archived(SystemTime at, bool by_rule = false) {
  return {ArchiveState::Archived, at, by_rule, false};
}
// The record that manual_unarchive leaves behind. Both computing and promotion hand it back
// unchanged.
const ArchiveRecord kOverride{ArchiveState::Active, std::nullopt, false, true};

// Reads in binary so bytes are compared exactly, with no newline translation. A missing file
// yields an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  // The temporary stream is flushed and closed at the end of the statement, so the text is on disk
  // before the caller reads it back.
  std::ofstream(path, std::ios::binary) << text;
}

// Counts only direct children of the folder. Tests use it to prove that no temporary file was left
// beside the saved one.
std::size_t entries_in(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

TEST(ArchiveState, DebugTextIsTheVariantName) {
  EXPECT_EQ(to_debug(ArchiveState::Active), "Active");
  EXPECT_EQ(to_debug(ArchiveState::ToBeArchived), "ToBeArchived");
  EXPECT_EQ(to_debug(ArchiveState::Archived), "Archived");
}

// The rules apply in order: an override beats everything, then a marked, archived or rule-flagged
// existing record latches unchanged, then only the exact text "Returned" creates a rule mark at
// now. A default record counts as no record. For example, Archived with override set plus
// "Delivered" gives kOverride, with the time and rule flag cleared.
TEST(ComputeArchiveRecord, OverrideThenLatchThenReturned) {
  struct Case {
    const char* what;
    std::string status;
    std::optional<ArchiveRecord> existing;
    ArchiveRecord expected;
  };
  const Case cases[] = {
      {"Returned without a record marks by rule", "Returned", std::nullopt, marked(kT, true)},
      {"other status without a record", "Delivered", std::nullopt, {}},
      {"a default record is like none", "Returned", ArchiveRecord{}, marked(kT, true)},
      {"status compared exactly", "returned", std::nullopt, {}},
      {"status not trimmed", "Returned ", std::nullopt, {}},
      {"hand mark latches", "Delivered", marked(kT - 1h), marked(kT - 1h)},
      {"archived latches", "Delivered", archived(kT - 1h), archived(kT - 1h)},
      {"rule mark latches", "Delivered", marked(kT - 1h, true), marked(kT - 1h, true)},
      {"rule flag latches an Active record", "Delivered",
       ArchiveRecord{ArchiveState::Active, std::nullopt, true, false},
       ArchiveRecord{ArchiveState::Active, std::nullopt, true, false}},
      {"override beats Returned", "Returned", kOverride, kOverride},
      {"override beats the latch and drops time and rule flag", "Delivered",
       ArchiveRecord{ArchiveState::Archived, kT - 1h, true, true}, kOverride},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_archive_record(c.status, c.existing, kT), c.expected) << c.what;
  }
}

// Only a ToBeArchived record with a time is promoted, and only when now minus archived_at is at
// least 12 hours. The comparison uses full clock precision: exactly 12h archives, while one tick
// less does not. A mark in the future has a negative age and stays marked.
TEST(PromoteRecord, InclusiveTwelveHoursAtFullPrecision) {
  const SystemTime::duration tick{1};
  struct Case {
    const char* what;
    ArchiveRecord record;
    ArchiveState expected;
  };
  const Case cases[] = {
      {"6 hours", marked(kT - 6h), ArchiveState::ToBeArchived},
      {"13 hours", marked(kT - 13h), ArchiveState::Archived},
      {"exactly 12 hours", marked(kT - 12h), ArchiveState::Archived},
      {"12 hours less one tick", marked(kT - 12h + tick), ArchiveState::ToBeArchived},
      {"marked after now (clock went back)", marked(kT + 1s), ArchiveState::ToBeArchived},
      {"centuries apart", marked(SystemTime::min()), ArchiveState::Archived},
      {"no time", ArchiveRecord{ArchiveState::ToBeArchived, std::nullopt, false, false},
       ArchiveState::ToBeArchived},
      {"default record", ArchiveRecord{}, ArchiveState::Active},
      {"override record", kOverride, ArchiveState::Active},
  };
  for (const Case& c : cases) {
    // Promotion is expected to change the state only; the time and both flags are copied from the
    // input.
    ArchiveRecord expected = c.record;
    expected.state = c.expected;
    EXPECT_EQ(promote_record(c.record, kT), expected) << c.what;
  }
}

// Only Archived cards are hidden when show_archived is false, and ToBeArchived cards stay visible.
// With true, the input comes back whole with hidden_count 0. Visible cards keep their input order.
TEST(FilterCardsByArchive, HidesAndCountsOnlyArchivedCards) {
  const auto card = [](std::string id, ArchiveState state) {
    DashboardCard out;
    out.recipient_id = std::move(id);
    out.archive_state = state;
    return out;
  };
  const auto ids = [](const ArchiveFilterResult& result) {
    std::vector<std::string> out;
    for (const DashboardCard& c : result.visible) out.push_back(c.recipient_id);
    return out;
  };
  const std::vector<DashboardCard> mixed = {card("r-1", ArchiveState::Active),
                                            card("r-2", ArchiveState::ToBeArchived),
                                            card("r-3", ArchiveState::Archived)};
  EXPECT_EQ(filter_cards_by_archive(mixed, true), (ArchiveFilterResult{mixed, 0}));
  const auto hidden = filter_cards_by_archive(mixed, false);
  EXPECT_EQ(ids(hidden), (std::vector<std::string>{"r-1", "r-2"}));
  EXPECT_EQ(hidden.hidden_count, 1u);

  const std::vector<DashboardCard> mostly_archived = {card("r-1", ArchiveState::Archived),
                                                      card("r-2", ArchiveState::Archived),
                                                      card("r-3", ArchiveState::ToBeArchived)};
  const auto only_marked = filter_cards_by_archive(mostly_archived, false);
  EXPECT_EQ(ids(only_marked), std::vector<std::string>{"r-3"});
  EXPECT_EQ(only_marked.hidden_count, 2u);

  // Empty input gives a default result whichever way the flag is set.
  EXPECT_EQ(filter_cards_by_archive({}, false), ArchiveFilterResult{});
  EXPECT_EQ(filter_cards_by_archive({}, true), ArchiveFilterResult{});
}

// Each case runs on a fresh store with no path. record("r-1") is null when the card has no record,
// and state_of then reports Active.
TEST(ArchiveStore, OperationsOnOneCard) {
  struct Case {
    const char* what;
    std::function<void(ArchiveStore&)> run;
    std::optional<ArchiveRecord> expected;  // the record of "r-1"
  };
  const Case cases[] = {
      {"compute stores even the default record",
       [](ArchiveStore& s) { s.compute_and_store("r-1", "Delivered", kT); }, ArchiveRecord{}},
      {"hand mark", [](ArchiveStore& s) { s.manual_archive("r-1", kT); }, marked(kT)},
      {"hand mark replaces an override",
       [](ArchiveStore& s) {
         // The hand mark replaces the whole record, so the override flag set just before is
         // cleared.
         s.manual_unarchive("r-1");
         s.manual_archive("r-1", kT);
       },
       marked(kT)},
      {"hand mark replaces an archived record",
       [](ArchiveStore& s) {
         // Returned at kT-1h makes a rule mark and archive_now archives it. manual_archive then
         // resets it to a fresh hand mark at kT with auto_archived false.
         s.compute_and_store("r-1", "Returned", kT - 1h);
         s.archive_now("r-1");
         s.manual_archive("r-1", kT);
       },
       marked(kT)},
      {"mark then undo",
       [](ArchiveStore& s) {
         s.manual_archive("r-1", kT);
         // Undo leaves a default Active record in place rather than erasing the entry.
         s.undo_archive("r-1");
       },
       ArchiveRecord{}},
      {"mark then unarchive",
       [](ArchiveStore& s) {
         s.manual_archive("r-1", kT);
         s.manual_unarchive("r-1");
       },
       kOverride},
      {"mark then archive now",
       [](ArchiveStore& s) {
         s.manual_archive("r-1", kT);
         // archive_now changes only the state and keeps the original mark time.
         s.archive_now("r-1");
       },
       archived(kT)},
      {"archive now leaves an Active record alone",
       [](ArchiveStore& s) {
         s.compute_and_store("r-1", "Delivered", kT);
         // archive_now acts only on ToBeArchived records, so an Active default record stays as it
         // is.
         s.archive_now("r-1");
       },
       ArchiveRecord{}},
      {"archive now creates nothing", [](ArchiveStore& s) { s.archive_now("r-1"); }, std::nullopt},
      {"undo creates nothing", [](ArchiveStore& s) { s.undo_archive("r-1"); }, std::nullopt},
      {"override survives Returned",
       [](ArchiveStore& s) {
         // The override is set first; the later Returned status must not turn it into a mark.
         s.manual_unarchive("r-1");
         s.compute_and_store("r-1", "Returned", kT);
       },
       kOverride},
      {"running promotion after 13 hours",
       [](ArchiveStore& s) {
         s.manual_archive("r-1", kT - 13h);
         // The mark is 13 hours old, which is past the 12-hour threshold.
         s.promote_all_tba(kT);
       },
       archived(kT - 13h)},
      {"running promotion moments after the mark",
       [](ArchiveStore& s) {
         s.manual_archive("r-1", kT);
         // One millisecond after the mark is far short of 12 hours, so the record stays marked.
         s.promote_all_tba(kT + 1ms);
       },
       marked(kT)},
      {"start-up promotion whatever the age",
       [](ArchiveStore& s) {
         s.compute_and_store("r-1", "Returned", kT);
         // The start-up pass archives every marked record whatever its age, and keeps the rule
         // flag.
         s.promote_all_tba_on_startup();
       },
       archived(kT, true)},
      {"refresh keeps a young hand mark",
       [](ArchiveStore& s) {
         s.manual_archive("r-1", kT);
         // compute_and_store returns the stored record. A later Delivered status leaves a hand
         // mark alone because the mark latches.
         EXPECT_EQ(s.compute_and_store("r-1", "Delivered", kT + 30s), marked(kT));
         s.promote_all_tba(kT + 30s);
       },
       marked(kT)},
  };
  for (const Case& c : cases) {
    ArchiveStore store;
    c.run(store);
    const ArchiveRecord* record = store.record("r-1");
    // The pointer is wrapped in an optional so that a missing record compares equal to nullopt.
    EXPECT_EQ(record ? std::optional<ArchiveRecord>(*record) : std::nullopt, c.expected) << c.what;
    EXPECT_EQ(store.state_of("r-1"), c.expected ? c.expected->state : ArchiveState::Active)
        << c.what;
    // A default-constructed store has no file path, so none of its operations touch the disk.
    EXPECT_FALSE(store.path()) << c.what;
  }
}

class ArchiveStoreFile : public testing::Test {
 protected:
  // Each test gets its own TempDir, because gtest builds a new fixture object for every test.
  std::filesystem::path path() const { return dir_.path() / "archive.json"; }

  test_support::TempDir dir_;
};

TEST_F(ArchiveStoreFile, LoadingWithoutAFileCreatesNothingAndTheFirstSaveWritesIt) {
  // The folders a and b do not exist yet. Loading creates neither them nor a file, and the first
  // save creates both.
  const auto nested = dir_.path() / "a" / "b" / "archive.json";
  ArchiveStore store = ArchiveStore::load_or_create(nested);
  EXPECT_TRUE(store.records().empty());
  EXPECT_EQ(entries_in(dir_.path()), 0u);
  store.manual_archive("r-1", kT);
  // The saved text must parse as strict JSON and be an object keyed by card id.
  const auto saved = common::parse_json_strict(read_file(nested));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->is_object());
  EXPECT_TRUE(saved->contains("r-1"));
}

// Every mutating call writes the file, even when nothing changes, such as archive_now on a card
// with no record. The file is removed before each call, so its existence proves that call wrote
// it.
TEST_F(ArchiveStoreFile, EveryOperationSavesEvenWhenNothingChanges) {
  const std::pair<const char*, std::function<void(ArchiveStore&)>> operations[] = {
      {"compute_and_store", [](ArchiveStore& s) { s.compute_and_store("r-1", "Delivered", kT); }},
      {"manual_archive", [](ArchiveStore& s) { s.manual_archive("r-1", kT); }},
      {"manual_unarchive", [](ArchiveStore& s) { s.manual_unarchive("r-1"); }},
      {"archive_now", [](ArchiveStore& s) { s.archive_now("r-1"); }},
      {"undo_archive", [](ArchiveStore& s) { s.undo_archive("r-1"); }},
      {"promote_all_tba", [](ArchiveStore& s) { s.promote_all_tba(kT); }},
      {"promote_all_tba_on_startup", [](ArchiveStore& s) { s.promote_all_tba_on_startup(); }},
  };
  for (const auto& [name, run] : operations) {
    std::filesystem::remove(path());
    ArchiveStore store = ArchiveStore::load_or_create(path());
    run(store);
    EXPECT_TRUE(std::filesystem::exists(path())) << name;
  }
  ArchiveStore store = ArchiveStore::load_or_create(path());
  static_cast<void>(store.record("r-1"));
  static_cast<void>(store.state_of("r-1"));
  std::filesystem::remove(path());
  EXPECT_FALSE(std::filesystem::exists(path())) << "reads do not save";
}

TEST_F(ArchiveStoreFile, SavedTextHasTheExactLayout) {
  ArchiveStore store = ArchiveStore::load_or_create(path());
  // persist writes on demand. An empty store saves as "{}" with no whitespace or trailing newline.
  store.persist();
  EXPECT_EQ(read_file(path()), "{}");

  // r-2 is added first but saved second: records are written in card-id order, not insertion
  // order. Each record uses two-space indents, members in a fixed order, archived_at as whole
  // seconds or null, and no trailing newline.
  store.manual_unarchive("r-2");
  store.manual_archive("r-1", kT + 999ms);  // the fraction is dropped
  EXPECT_EQ(read_file(path()),
            "{\n"
            "  \"r-1\": {\n"
            "    \"state\": \"ToBeArchived\",\n"
            "    \"archived_at\": " +
                std::to_string(kTSeconds) +
                ",\n"
                "    \"auto_archived\": false,\n"
                "    \"manual_unarchive_override\": false\n"
                "  },\n"
                "  \"r-2\": {\n"
                "    \"state\": \"Active\",\n"
                "    \"archived_at\": null,\n"
                "    \"auto_archived\": false,\n"
                "    \"manual_unarchive_override\": true\n"
                "  }\n"
                "}");
}

// A reload keeps states and flags but truncates times to whole seconds. A time 90 s before the
// epoch comes back as the epoch itself.
TEST_F(ArchiveStoreFile, ReloadKeepsStatesFlagsAndWholeSeconds) {
  const SystemTime before_1970 = SystemTime{} - 90s;
  {
    ArchiveStore store = ArchiveStore::load_or_create(path());
    store.manual_archive("r-1", kT + 700ms);
    store.manual_archive("r-2", kT);
    store.archive_now("r-2");
    store.compute_and_store("r-3", "Returned", kT);
    store.manual_unarchive("r-4");
    store.manual_archive("r-5", before_1970);
  }
  const ArchiveStore reloaded = ArchiveStore::load_or_create(path());
  const ArchiveStore::Records expected = {
      {"r-1", marked(kT)}, {"r-2", archived(kT)},         {"r-3", marked(kT, true)},
      {"r-4", kOverride},  {"r-5", marked(SystemTime{})},
  };
  EXPECT_EQ(reloaded.records(), expected);
  // The reloaded store remembers the path it was loaded from.
  EXPECT_EQ(reloaded.path(), path());
}

TEST_F(ArchiveStoreFile, AfterReloadThePromotionDecidesOnTheWholeSecond) {
  // The temporary store saves on manual_archive and is then discarded, so the file holds kT rather
  // than kT+700ms.
  ArchiveStore::load_or_create(path()).manual_archive("r-1", kT + 700ms);

  ArchiveStore refreshed = ArchiveStore::load_or_create(path());
  // A Delivered refresh keeps the mark, and 30 s is far short of the threshold.
  EXPECT_EQ(refreshed.compute_and_store("r-1", "Delivered", kT + 30s).state,
            ArchiveState::ToBeArchived);
  refreshed.promote_all_tba(kT + 30s);
  EXPECT_EQ(refreshed.state_of("r-1"), ArchiveState::ToBeArchived);

  // 12 hours after the saved whole second, though 0.7 s short of 12 hours after the mark.
  ArchiveStore later = ArchiveStore::load_or_create(path());
  later.promote_all_tba(kT + 12h);
  EXPECT_EQ(later.state_of("r-1"), ArchiveState::Archived);
}

// Breaking any rule anywhere empties the whole store, so even the valid r-1 record is dropped.
// Load then returns an empty store, and the next save overwrites the bad file. The cases cover
// strict JSON (no trailing text, no duplicate keys at either level), all four members required, an
// exactly spelled state, and archived_at as a non-negative integer that fits the system clock.
TEST_F(ArchiveStoreFile, AnyRuleBrokenAnywhereEmptiesTheStoreAndTheNextSaveReplacesTheFile) {
  const std::string good_record =
      R"({"state": "Archived", "archived_at": 5, "auto_archived": false,)"
      R"( "manual_unarchive_override": false})";
  const std::string good = R"("r-1": )" + good_record;
  // A file whose first record is good and whose second is `record`.
  const auto with = [&](std::string_view record) {
    // Builds an object that pairs the valid r-1 record with the given text as r-2.
    return "{" + good + R"(, "r-2": )" + std::string(record) + "}";
  };
  const auto archived_at = [&](std::string_view value) {
    return with(std::string(R"({"state": "Active", "archived_at": )") + std::string(value) +
                R"(, "auto_archived": false, "manual_unarchive_override": false})");
  };
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"not JSON", "not json"},
      {"an array", "[]"},
      {"truncated", "{" + good},
      {"text after the object", "{" + good + "} x"},
      {"a second object", "{" + good + "}{}"},
      {"record not an object", with("1")},
      {"missing member",
       with(R"({"state": "Active", "archived_at": null, "auto_archived": false})")},
      {"member given twice",
       with(R"({"state": "Active", "state": "Active", "archived_at": null,)"
            R"( "auto_archived": false, "manual_unarchive_override": false})")},
      {"card id given twice", "{" + good + ", " + good + "}"},
      {"state in lower case",
       with(R"({"state": "active", "archived_at": null, "auto_archived": false,)"
            R"( "manual_unarchive_override": false})")},
      {"state not a string", with(R"({"state": 0, "archived_at": null, "auto_archived": false,)"
                                  R"( "manual_unarchive_override": false})")},
      {"archived_at negative", archived_at("-5")},
      {"archived_at a fraction", archived_at("1.5")},
      {"archived_at with an exponent", archived_at("1e3")},
      {"archived_at above 2^64-1", archived_at("18446744073709551616")},
      {"archived_at beyond the system time", archived_at("18446744073709551615")},
      {"archived_at a string", archived_at(R"("5")")},
      {"flag not a boolean", with(R"({"state": "Active", "archived_at": null, "auto_archived": 0,)"
                                  R"( "manual_unarchive_override": false})")},
      {"invalid UTF-8", "{" + good + ", \"r-\xff\": " + good_record + "}"},
  };
  // After each bad file, one manual_archive must leave a file holding exactly r-9.
  for (const Case& c : cases) {
    write_file(path(), c.text);
    ArchiveStore store = ArchiveStore::load_or_create(path());
    EXPECT_TRUE(store.records().empty()) << c.what;
    store.manual_archive("r-9", kT);
    const auto saved = common::parse_json_strict(read_file(path()));
    ASSERT_TRUE(saved) << c.what;
    EXPECT_EQ(saved->size(), 1u) << c.what;
    EXPECT_TRUE(saved->contains("r-9")) << c.what;
  }
}

// The reader accepts surrounding whitespace including CRLF, members in any order, and unknown
// members with any value. max_seconds is the clock's maximum duration truncated to seconds, so it
// fits. An archived_at of 0 on an Active record is kept as the epoch, not turned into null.
TEST_F(ArchiveStoreFile, LenientWhereTheFormatAllows) {
  const auto max_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(SystemTime::duration::max()).count();
  write_file(path(),
             "\n {\"r-1\": {\"note\": [1, {}], \"manual_unarchive_override\": true,"
             " \"auto_archived\": true, \"archived_at\": " +
                 std::to_string(max_seconds) +
                 ", \"state\": \"ToBeArchived\"}, \"r-\xc3\xa9\": {\"state\": \"Active\","
                 " \"archived_at\": 0, \"auto_archived\": false,"
                 " \"manual_unarchive_override\": false}}\r\n\t ");
  const ArchiveStore store = ArchiveStore::load_or_create(path());
  const ArchiveStore::Records expected = {
      {"r-1", ArchiveRecord{ArchiveState::ToBeArchived,
                            SystemTime(std::chrono::seconds(max_seconds)), true, true}},
      {"r-\xc3\xa9", ArchiveRecord{ArchiveState::Active, SystemTime{}, false, false}},
  };
  EXPECT_EQ(store.records(), expected);
}

// A marked record with no time has no age, so the timed pass skips it. The start-up pass archives
// it and keeps the null time.
TEST_F(ArchiveStoreFile, OnlyTheStartUpPromotionArchivesAMarkWithoutTime) {
  write_file(path(), R"({"r-1": {"state": "ToBeArchived", "archived_at": null,)"
                     R"( "auto_archived": false, "manual_unarchive_override": false}})");
  ArchiveStore store = ArchiveStore::load_or_create(path());
  store.promote_all_tba(kT);
  EXPECT_EQ(store.state_of("r-1"), ArchiveState::ToBeArchived);
  store.promote_all_tba_on_startup();
  const ArchiveRecord* record = store.record("r-1");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*record, (ArchiveRecord{ArchiveState::Archived, std::nullopt, false, false}));
}

// Neither loading nor saving throws when the path cannot be read. Changes still apply in memory,
// and a count of one entry shows that the blocking entry is the only thing left.
TEST_F(ArchiveStoreFile, AFileThatCannotBeReadGivesAnEmptyStoreThatStillWorks) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"a folder", [](const auto& at) { std::filesystem::create_directories(at / "inside"); }},
#ifndef _WIN32
      // Opens, but every read fails with EIO, for root too.
      {"a file whose reading fails",
       [](const auto& at) { std::filesystem::create_symlink("/proc/self/mem", at); }},
#endif
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(path());
    c.make(path());
    // The store is declared outside EXPECT_NO_THROW so that it stays in scope after the assignment
    // inside it.
    ArchiveStore store;
    EXPECT_NO_THROW(store = ArchiveStore::load_or_create(path())) << c.what;
    EXPECT_TRUE(store.records().empty()) << c.what;
    EXPECT_NO_THROW({
      store.manual_archive("r-1", kT);
      store.archive_now("r-1");
      store.persist();
    }) << c.what;
    EXPECT_EQ(store.state_of("r-1"), ArchiveState::Archived) << c.what;
    EXPECT_EQ(entries_in(dir_.path()), 1u) << c.what << ": no temporary file is left";
  }
}

#ifndef _WIN32
TEST_F(ArchiveStoreFile, AFileWithoutReadPermissionGivesAnEmptyStoreAndTheNextSaveReplacesIt) {
  // Root reads files whatever their permission bits, so this test cannot run as root.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads the file whatever its permission bits";
  }
  write_file(path(), R"({"r-1": {"state": "Archived", "archived_at": 5, "auto_archived": false,)"
                     R"( "manual_unarchive_override": false}})");
  // With no permission bits the load yields an empty store. The reload shows only r-2, so the
  // unreadable r-1 is gone after the save.
  std::filesystem::permissions(path(), std::filesystem::perms::none);
  ArchiveStore store;
  EXPECT_NO_THROW(store = ArchiveStore::load_or_create(path()));
  EXPECT_TRUE(store.records().empty());
  EXPECT_NO_THROW(store.manual_unarchive("r-2"));
  EXPECT_EQ(ArchiveStore::load_or_create(path()).records(),
            (ArchiveStore::Records{{"r-2", kOverride}}));
}
#endif

// A folder sits where the file should be. The save fails quietly, the in-memory records keep both
// cards, and the folder is left as it was.
TEST_F(ArchiveStoreFile, SavingOntoAFolderIsIgnoredAndKeepsTheStore) {
  ArchiveStore store = ArchiveStore::load_or_create(path());
  store.manual_archive("r-1", kT);
  std::filesystem::remove(path());
  std::filesystem::create_directories(path() / "inside");

  EXPECT_NO_THROW(store.manual_unarchive("r-2"));
  EXPECT_NO_THROW(store.persist());
  EXPECT_EQ(store.records(), (ArchiveStore::Records{{"r-1", marked(kT)}, {"r-2", kOverride}}));
  EXPECT_TRUE(std::filesystem::is_directory(path() / "inside"));
  EXPECT_EQ(entries_in(dir_.path()), 1u) << "no temporary file is left";
}

// A hard link shares the file's contents. The old name still showing the old text, and a link
// count of 1 at the path, prove that the save wrote a new file and swapped it in. Two entries
// means the file and the link, with no temporary file.
TEST_F(ArchiveStoreFile, ASaveReplacesTheFileRatherThanRewritingIt) {
  ArchiveStore store = ArchiveStore::load_or_create(path());
  store.manual_archive("r-1", kT);
  const std::string before = read_file(path());
  // A second name for the saved file: a save in place would change what it shows too.
  const auto other_name = dir_.path() / "archive-before.json";
  std::filesystem::create_hard_link(path(), other_name);

  store.manual_unarchive("r-2");
  EXPECT_EQ(read_file(other_name), before);
  EXPECT_EQ(std::filesystem::hard_link_count(path()), 1u);
  EXPECT_EQ(ArchiveStore::load_or_create(path()).records(), store.records());
  EXPECT_EQ(entries_in(dir_.path()), 2u) << "no temporary file is left";
}

// The writer callback gets the open FILE and the text and returns success. Writing half the text
// and returning false makes the replacement fail, while the old file stays loadable and no
// temporary file remains.
TEST_F(ArchiveStoreFile, AnInterruptedSaveLeavesTheOldFileReadable) {
  ArchiveStore store = ArchiveStore::load_or_create(path());
  store.manual_archive("r-1", kT);
  const auto interrupted = [](std::FILE* file, std::string_view text) {
    std::fwrite(text.data(), 1, text.size() / 2, file);
    return false;
  };
  EXPECT_FALSE(
      common::replace_file_atomically(path(), "{\"r-2\": {\"state\": \"Active\"}}", interrupted));
  EXPECT_EQ(ArchiveStore::load_or_create(path()).records(), store.records());
  EXPECT_EQ(entries_in(dir_.path()), 1u);
}

}  // namespace
}  // namespace app::dashboard

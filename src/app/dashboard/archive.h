// The archive lifecycle of dashboard cards, and the archive store that keeps one record per
// card id, optionally in a JSON file.
//
// A card whose shipment status becomes "Returned" is marked `ToBeArchived` and stays on the
// dashboard; once the mark is `ARCHIVE_PROMOTION_AGE` old the running promotion archives it,
// and archived cards are hidden unless asked for. The operator can mark a card by hand,
// archive it at once, undo the archiving, or unarchive it for good.
//
// The rules are pure functions. Nothing here reads a clock: every operation that needs the
// time takes the current wall-clock time. Nothing is logged. A store is used from its
// holder's thread only; it is not safe for concurrent use.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/archive_state.h"
#include "app/dashboard/projection.h"

namespace app::dashboard {

// The archive state of one card. The default record is `Active`, no time, both flags false.
struct ArchiveRecord {
  ArchiveState state = ArchiveState::Active;
  // When the card entered `ToBeArchived`; none otherwise.
  std::optional<std::chrono::system_clock::time_point> archived_at;
  // Set by the "Returned" rule. It latches: the shipment status no longer changes the record.
  bool auto_archived = false;
  // The operator unarchived the card. While set, the card stays `Active` whatever its status.
  bool manual_unarchive_override = false;

  bool operator==(const ArchiveRecord&) const = default;
};

// How long a card stays `ToBeArchived` before `promote_all_tba` archives it.
inline constexpr std::chrono::seconds ARCHIVE_PROMOTION_AGE{12 * 60 * 60};

// The record of a card with shipment status `status` (exact text) and record `existing`
// (none for a card without one); the first rule that applies wins:
//   1. an existing record with the override: `Active`, override kept, time and
//      `auto_archived` cleared;
//   2. an existing record with `auto_archived`, or not `Active`: unchanged (the latch);
//   3. `status` "Returned": `ToBeArchived` at `now`, `auto_archived`;
//   4. otherwise the default record.
ArchiveRecord compute_archive_record(std::string_view status,
                                     const std::optional<ArchiveRecord>& existing,
                                     std::chrono::system_clock::time_point now);

// `record` with `state` `Archived` when it is `ToBeArchived`, has an `archived_at`, `now` is
// not before it, and at least `ARCHIVE_PROMOTION_AGE` (inclusive, at the clock's full
// precision) has passed since; otherwise `record` unchanged.
ArchiveRecord promote_record(ArchiveRecord record, std::chrono::system_clock::time_point now);

// The outcome of `filter_cards_by_archive`.
struct ArchiveFilterResult {
  std::vector<DashboardCard> visible;  // copies, in input order
  std::size_t hidden_count = 0;        // `Archived` cards left out

  bool operator==(const ArchiveFilterResult&) const = default;
};

// With `show_archived`, copies of all cards and 0; otherwise copies of the cards whose
// `archive_state` is not `Archived`, and how many were left out.
ArchiveFilterResult filter_cards_by_archive(std::span<const DashboardCard> cards,
                                            bool show_archived);

// One `ArchiveRecord` per card id; a card without a record counts as `Active`. A store with a
// file path saves its whole map to that file at the end of every operation that may change
// a record (`persist`); a store without one never touches the disk.
//
// The file is one JSON object from card id to record, each record an object with "state"
// (the variant name), "archived_at" (whole seconds since the Unix epoch, the fraction
// dropped and a time before 1970 written as 0; null for none), "auto_archived" and
// "manual_unarchive_override", in that order; pretty-printed with two-blank indentation, no
// line end after the closing brace, "{}" for no records. Card ids come in byte order.
class ArchiveStore {
 public:
  using Records = std::map<std::string, ArchiveRecord, std::less<>>;

  // An empty store without a path.
  ArchiveStore() = default;

  // A store that keeps `path` and holds the records of the file there. A missing or
  // unreadable file (one that cannot be opened, or whose reading fails part-way, such as a
  // folder at `path`), or one that breaks any rule of the format anywhere (a record member
  // missing or given twice, a state name not spelled exactly, an "archived_at" that is not
  // null or an integer from 0 to 2^64-1 or lies beyond the range of the system time, a flag
  // that is not a boolean, anything but white space after the object, text that is not
  // UTF-8), gives no records at all, silently; record members of other names are skipped.
  // Nothing is created or written. Never throws: every failure of the read or the parse
  // gives the empty store.
  static ArchiveStore load_or_create(std::filesystem::path path);

  const std::optional<std::filesystem::path>& path() const { return path_; }
  const Records& records() const { return records_; }

  // The card's record, or nullptr. The pointer stays valid until the next operation that
  // may change a record.
  const ArchiveRecord* record(std::string_view card_id) const;
  // The card's state; `Active` without a record.
  ArchiveState state_of(std::string_view card_id) const;

  // The seven operations below change records as described, then call `persist` once,
  // whether or not anything changed.

  // Stores `compute_archive_record` of the status and the card's record (even the default
  // record, so the card has one afterwards) and returns it; the reference stays valid until
  // the next operation that may change a record.
  const ArchiveRecord& compute_and_store(std::string_view card_id, std::string_view status,
                                         std::chrono::system_clock::time_point now);
  // The card's record becomes `ToBeArchived` at `now`, both flags false, whatever it was.
  void manual_archive(std::string_view card_id, std::chrono::system_clock::time_point now);
  // The card's record becomes `Active` with the override, no time, `auto_archived` false.
  void manual_unarchive(std::string_view card_id);
  // A `ToBeArchived` record becomes `Archived`, time and flags kept; others are left alone.
  void archive_now(std::string_view card_id);
  // An existing record becomes the default record; no record is created.
  void undo_archive(std::string_view card_id);
  // Every `ToBeArchived` record becomes `promote_record` of it at `now`.
  void promote_all_tba(std::chrono::system_clock::time_point now);
  // Every `ToBeArchived` record becomes `Archived`, whatever its age; time and flags kept.
  void promote_all_tba_on_startup();

  // Without a path, does nothing. Otherwise creates the file's missing folders and replaces
  // the file with the whole map, atomically: a failed save leaves the previous file whole.
  // Every failure is ignored silently, also one the file or allocation layer reports by
  // throwing (nothing propagates to the caller, and so neither to the seven operations);
  // the store in memory is unchanged either way.
  void persist() const;

 private:
  // The card's record, created as the default record when missing.
  ArchiveRecord& record_for_update(std::string_view card_id);

  std::optional<std::filesystem::path> path_;
  Records records_;
};

}  // namespace app::dashboard

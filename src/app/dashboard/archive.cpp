#include "app/dashboard/archive.h"

#include <array>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/states.h"
#include "common/atomic_file.h"
#include "common/json.h"
#include "common/utc_time.h"

namespace app::dashboard {
namespace {

using SystemTime = std::chrono::system_clock::time_point;

constexpr std::array<ArchiveState, 3> kStates = {ArchiveState::Active, ArchiveState::ToBeArchived,
                                                 ArchiveState::Archived};

// Whether at least `ARCHIVE_PROMOTION_AGE` lies between `since` and `now`; false when `now`
// is before `since`. Exact for any two times, however far apart.
bool promotion_age_reached(SystemTime since, SystemTime now) {
  if (now < since) return false;
  // Both counts are signed 64-bit; their difference always fits in an unsigned one.
  const std::uint64_t elapsed = static_cast<std::uint64_t>(now.time_since_epoch().count()) -
                                static_cast<std::uint64_t>(since.time_since_epoch().count());
  const auto age = std::chrono::duration_cast<SystemTime::duration>(ARCHIVE_PROMOTION_AGE);
  return elapsed >= static_cast<std::uint64_t>(age.count());
}

// `Active` with the override and nothing else: a card the operator unarchived.
ArchiveRecord unarchived_for_good() {
  ArchiveRecord record;
  record.manual_unarchive_override = true;
  return record;
}

// The file form of one record, members in their fixed order.
common::OrderedJson record_to_json(const ArchiveRecord& record) {
  common::OrderedJson object = common::OrderedJson::object();
  object["state"] = std::string(to_debug(record.state));
  object["archived_at"] = record.archived_at
                              ? common::OrderedJson(common::unix_seconds(*record.archived_at))
                              : common::OrderedJson(nullptr);
  object["auto_archived"] = record.auto_archived;
  object["manual_unarchive_override"] = record.manual_unarchive_override;
  return object;
}

std::string records_to_json(const ArchiveStore::Records& records) {
  common::OrderedJson object = common::OrderedJson::object();
  for (const auto& [card_id, record] : records) object[card_id] = record_to_json(record);
  return common::to_pretty_json(object);
}

std::optional<ArchiveState> state_from_json(const common::Json& value) {
  if (!value.is_string()) return std::nullopt;
  for (ArchiveState state : kStates) {
    if (value.get_ref<const std::string&>() == to_debug(state)) return state;
  }
  return std::nullopt;
}

// The epoch plus a JSON integer of seconds from 0 to 2^64-1; none for any other value, and
// for a count beyond the range of the system time.
std::optional<SystemTime> time_from_json(const common::Json& value) {
  if (!value.is_number_unsigned()) return std::nullopt;
  const auto seconds = value.get<std::uint64_t>();
  constexpr auto kMaxSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(SystemTime::duration::max()).count();
  if (seconds > static_cast<std::uint64_t>(kMaxSeconds)) return std::nullopt;
  return SystemTime(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

// One record of the file; none when it breaks a rule. Duplicate members never get here: the
// strict parse refuses them.
std::optional<ArchiveRecord> record_from_json(const common::Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto state = value.find("state");
  const auto archived_at = value.find("archived_at");
  const auto auto_archived = value.find("auto_archived");
  const auto override_flag = value.find("manual_unarchive_override");
  if (state == value.end() || archived_at == value.end() || auto_archived == value.end() ||
      override_flag == value.end()) {
    return std::nullopt;
  }
  ArchiveRecord record;
  const auto parsed_state = state_from_json(*state);
  if (!parsed_state) return std::nullopt;
  record.state = *parsed_state;
  if (!archived_at->is_null()) {
    record.archived_at = time_from_json(*archived_at);
    if (!record.archived_at) return std::nullopt;
  }
  if (!auto_archived->is_boolean() || !override_flag->is_boolean()) return std::nullopt;
  record.auto_archived = auto_archived->get<bool>();
  record.manual_unarchive_override = override_flag->get<bool>();
  return record;
}

std::optional<ArchiveStore::Records> records_from_json(std::string_view text) {
  const auto parsed = common::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  ArchiveStore::Records records;
  for (const auto& [card_id, value] : parsed->items()) {
    auto record = record_from_json(value);
    if (!record) return std::nullopt;
    records.emplace(card_id, *record);
  }
  return records;
}

// The bytes of the file at `path`; none when it cannot be opened or read. The stream
// reports a failed read (such as of a folder, EISDIR) by throwing `std::ios_base::failure`
// from the iterator, so the read may throw; `load_or_create` catches it.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::string_view to_debug(ArchiveState state) {
  switch (state) {
    case ArchiveState::Active:
      return "Active";
    case ArchiveState::ToBeArchived:
      return "ToBeArchived";
    case ArchiveState::Archived:
      return "Archived";
  }
  return {};
}

ArchiveRecord compute_archive_record(std::string_view status,
                                     const std::optional<ArchiveRecord>& existing, SystemTime now) {
  if (existing) {
    if (existing->manual_unarchive_override) {
      return unarchived_for_good();
    }
    if (existing->auto_archived || existing->state != ArchiveState::Active) return *existing;
  }
  if (status == shipment_status::kReturned) {
    return ArchiveRecord{
        .state = ArchiveState::ToBeArchived, .archived_at = now, .auto_archived = true};
  }
  return ArchiveRecord{};
}

ArchiveRecord promote_record(ArchiveRecord record, SystemTime now) {
  if (record.state == ArchiveState::ToBeArchived && record.archived_at &&
      promotion_age_reached(*record.archived_at, now)) {
    record.state = ArchiveState::Archived;
  }
  return record;
}

ArchiveFilterResult filter_cards_by_archive(std::span<const DashboardCard> cards,
                                            bool show_archived) {
  ArchiveFilterResult result;
  for (const DashboardCard& card : cards) {
    if (!show_archived && card.archive_state == ArchiveState::Archived) {
      ++result.hidden_count;
    } else {
      result.visible.push_back(card);
    }
  }
  return result;
}

ArchiveStore ArchiveStore::load_or_create(std::filesystem::path path) {
  ArchiveStore store;
  // Whatever fails while reading or parsing, the store starts empty; nothing reaches the
  // caller.
  try {
    if (const auto text = read_whole_file(path)) {
      if (auto records = records_from_json(*text)) store.records_ = std::move(*records);
    }
  } catch (const std::exception&) {
    store.records_.clear();
  }
  store.path_ = std::move(path);
  return store;
}

const ArchiveRecord* ArchiveStore::record(std::string_view card_id) const {
  const auto found = records_.find(card_id);
  return found == records_.end() ? nullptr : &found->second;
}

ArchiveState ArchiveStore::state_of(std::string_view card_id) const {
  const ArchiveRecord* found = record(card_id);
  return found ? found->state : ArchiveState::Active;
}

ArchiveRecord& ArchiveStore::record_for_update(std::string_view card_id) {
  auto found = records_.find(card_id);
  if (found == records_.end())
    found = records_.emplace(std::string(card_id), ArchiveRecord{}).first;
  return found->second;
}

const ArchiveRecord& ArchiveStore::compute_and_store(std::string_view card_id,
                                                     std::string_view status, SystemTime now) {
  const ArchiveRecord* existing = record(card_id);
  const ArchiveRecord updated = compute_archive_record(
      status, existing ? std::optional<ArchiveRecord>(*existing) : std::nullopt, now);
  ArchiveRecord& stored = record_for_update(card_id);
  stored = updated;
  persist();
  return stored;
}

void ArchiveStore::manual_archive(std::string_view card_id, SystemTime now) {
  record_for_update(card_id) =
      ArchiveRecord{.state = ArchiveState::ToBeArchived, .archived_at = now};
  persist();
}

void ArchiveStore::manual_unarchive(std::string_view card_id) {
  record_for_update(card_id) = unarchived_for_good();
  persist();
}

void ArchiveStore::archive_now(std::string_view card_id) {
  const auto found = records_.find(card_id);
  if (found != records_.end() && found->second.state == ArchiveState::ToBeArchived) {
    found->second.state = ArchiveState::Archived;
  }
  persist();
}

void ArchiveStore::undo_archive(std::string_view card_id) {
  const auto found = records_.find(card_id);
  if (found != records_.end()) found->second = ArchiveRecord{};
  persist();
}

void ArchiveStore::promote_all_tba(SystemTime now) {
  for (auto& [card_id, record] : records_) record = promote_record(record, now);
  persist();
}

void ArchiveStore::promote_all_tba_on_startup() {
  for (auto& [card_id, record] : records_) {
    if (record.state == ArchiveState::ToBeArchived) record.state = ArchiveState::Archived;
  }
  persist();
}

void ArchiveStore::persist() const {
  if (!path_) return;
  // A failed save leaves the previous file whole; the next save tries again. Failures that
  // come as exceptions (an allocation, the random source of the temporary name) are
  // ignored the same way.
  try {
    std::error_code ignored;
    if (path_->has_parent_path())
      std::filesystem::create_directories(path_->parent_path(), ignored);
    static_cast<void>(common::replace_file_atomically(*path_, records_to_json(records_)));
  } catch (const std::exception&) {
  }
}

}  // namespace app::dashboard

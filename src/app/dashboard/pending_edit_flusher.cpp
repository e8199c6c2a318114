#include "app/dashboard/pending_edit_flusher.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "app/pending_edit_queue.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/utc_time.h"

namespace app::dashboard {

namespace {

constexpr std::string_view kLogPrefix = "[queue_unit_state_edit] ";

// `text` as a signed 64-bit decimal integer: an optional '+' or '-', then one or more ASCII
// digits and nothing else; none when it does not parse or lies out of range.
std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Read as unsigned, which takes digits only: no sign, no blank, nothing empty.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax + 1) return std::nullopt;
  if (magnitude == kMax + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::uint64_t backoff_secs(std::int32_t retry_count) {
  const std::int32_t doublings = std::clamp(retry_count, 0, kBackoffMaxDoublings);
  return std::min(kBackoffBaseSecs << doublings, kBackoffCapSecs);
}

bool should_skip_for_backoff(const PendingEdit& edit) {
  if (edit.retry_count == 0) return false;
  if (edit.retry_count >= kMaxRetries) return true;
  if (!edit.last_attempted_at) return false;
  const std::optional<std::int64_t> last = parse_signed_decimal(*edit.last_attempted_at);
  if (!last) return false;
  const std::uint64_t now = common::unix_seconds(common::system_now());
  const std::uint64_t backoff = backoff_secs(edit.retry_count);
  // now − last < backoff  ⇔  now < last + backoff, the time the edit is due again. Neither
  // sum can overflow: backoff is at most 900, so a negative last gives a due time below
  // 900, and a non-negative one a due time below 2^63 + 900.
  if (*last < 0) {
    const std::int64_t due = *last + static_cast<std::int64_t>(backoff);
    return due > 0 && now < static_cast<std::uint64_t>(due);
  }
  return now < static_cast<std::uint64_t>(*last) + backoff;
}

void queue_unit_state_edit(service::db::SqliteStore& store, std::string_view serial_id,
                           std::string_view new_state,
                           const std::optional<std::string>& assigned_card_id) {
  const std::string serial(serial_id);
  auto unit = store.get_serial_instance(serial_id);
  if (!unit) {
    common::log_line(std::string(kLogPrefix) + "DB error reading unit " + serial + ": " +
                     unit.error().to_message());
    return;
  }
  if (!*unit) {
    common::log_line(std::string(kLogPrefix) + "Unit " + serial + " not found");
    return;
  }
  const service::db::SerialInstanceRow& row = **unit;
  if (!row.github_issue_number) {
    common::log_line(std::string(kLogPrefix) + "Unit " + serial +
                     " has no github_issue_number \u2014 skipping GH write-back");
    return;
  }

  auto queued = queue_edit(
      store, update_unit_state_edit(UnitStateChange{.serial_id = serial,
                                                    .product_id = row.product_id,
                                                    .state = std::string(new_state),
                                                    .assigned_card_id = assigned_card_id,
                                                    .issue_number = *row.github_issue_number}));
  if (!queued) {
    common::log_line(std::string(kLogPrefix) + "Failed to insert pending edit for " + serial +
                     ": " + queued.error().to_message());
  }
}

}  // namespace app::dashboard

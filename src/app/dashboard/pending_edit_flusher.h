// The pending-edit queue's rules: the retry back-off of queued edits and the queueing of a
// unit's new state for write-back to its GitHub issue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/db/sqlite.h"

namespace app::dashboard {

// PLACEHOLDER until the queue rules land: queues nothing.
void queue_unit_state_edit(service::db::SqliteStore& store, std::string_view serial_id,
                           std::string_view new_state,
                           const std::optional<std::string>& assigned_card_id);

}  // namespace app::dashboard

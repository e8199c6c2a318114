// Card issue synchronisation: queues body and title edits of cards whose issue exists,
// creates the missing "cv-card" issues and posts the cards' unsynced notes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "integrations/github/issues_client.h"
#include "service/db/sqlite.h"

namespace app {

// PLACEHOLDER until the write-back lands: queues nothing.
void queue_card_issue_edits(service::db::SqliteStore& store,
                            const std::vector<service::db::CardRow>& rows_before,
                            const std::vector<service::db::CardRow>& rows_after);

// PLACEHOLDER until the write-back lands: succeeds with 0 without effect.
std::expected<std::uint64_t, std::string> sync_card_issues(
    const integrations::github::GhIssuesClient& issues, service::db::SqliteStore& store);

}  // namespace app

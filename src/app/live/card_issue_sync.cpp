#include "app/live/card_issue_sync.h"

namespace app {

void queue_card_issue_edits(service::db::SqliteStore&, const std::vector<service::db::CardRow>&,
                            const std::vector<service::db::CardRow>&) {}

std::expected<std::uint64_t, std::string> sync_card_issues(
    const integrations::github::GhIssuesClient&, service::db::SqliteStore&) {
  return 0;
}

}  // namespace app

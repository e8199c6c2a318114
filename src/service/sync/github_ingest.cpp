/*
 * Ingests a project in three steps: one fetch through the row source, the rows turned into
 * recipients and warnings, and a key-wise diff of those recipients against the known list. The
 * diff indexes each list in a sorted map. It walks the fetched index and then the known one, so
 * every output list comes out in key order.
 */
#include "service/sync/github_ingest.h"

#include <map>
#include <tuple>

namespace service::sync {
namespace {

using integrations::ProjectRecipient;

// Index by key; std::map keeps the keys in byte order, and a later record replaces an
// earlier one with the same key.
std::map<std::string, const ProjectRecipient*> index_by_key(
    const std::vector<ProjectRecipient>& records) {
  std::map<std::string, const ProjectRecipient*> index;
  // The map holds pointers into records, so the index is usable only while the caller's vector is
  // alive and unchanged.
  for (const ProjectRecipient& record : records) index[record.recipient_key] = &record;
  return index;
}

bool identity_differs(const ProjectRecipient& a, const ProjectRecipient& b) {
  // The tied tuples compare unequal when any one of the three fields differs.
  return std::tie(a.github_item_id, a.discord_username, a.discord_user_id) !=
         std::tie(b.github_item_id, b.discord_username, b.discord_user_id);
}

}  // namespace

std::expected<IngestOutcome, integrations::github::GhError> ingest_project_rows(
    const ProjectRowSource& source, const ProjectIngestRequest& request,
    const std::vector<ProjectRecipient>& known) {
  auto rows = source.fetch_project_rows(request.project_id, request.source_argument);
  if (!rows) return std::unexpected(std::move(rows.error()));
  integrations::RecipientReadResult read = integrations::read_recipient_rows(*rows);
  IngestOutcome outcome;
  // The diff must run before read.recipients is moved into the outcome; after the move it would
  // compare against a moved-from vector.
  outcome.diff = diff_records_by_id(known, read.recipients);
  outcome.recipients = std::move(read.recipients);
  outcome.warnings = std::move(read.warnings);
  return outcome;
}

RecordDiff diff_records_by_id(const std::vector<ProjectRecipient>& known,
                              const std::vector<ProjectRecipient>& fetched) {
  const auto known_index = index_by_key(known);
  const auto fetched_index = index_by_key(fetched);
  RecordDiff diff;
  // Example: known holds a and b, and fetched holds c and a b with another username. Then c is
  // added, b is changed, and the second loop finds a removed.
  for (const auto& [key, record] : fetched_index) {
    const auto it = known_index.find(key);
    if (it == known_index.end()) {
      diff.added.push_back(key);
    } else if (identity_differs(*it->second, *record)) {
      diff.changed.push_back(key);
    }
  }
  for (const auto& [key, record] : known_index) {
    if (!fetched_index.contains(key)) diff.removed.push_back(key);
  }
  return diff;
}

}  // namespace service::sync

// The GitHub Project ingest: fetches a project's rows through a row source, reads the
// recipients from them and names the recipient keys added, changed or removed against a
// list of recipients already known. Touches neither the store nor the network itself,
// writes no log lines and keeps no state.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/github/gh_error.h"
#include "integrations/recipient_reader.h"

namespace service::sync {

// Where the rows of a GitHub Project come from. No implementation is part of the core.
// Holders share a source read-only (`std::shared_ptr<const ProjectRowSource>`) and may call
// it from any thread; a source called from several threads at once must be thread-safe for
// const use.
class ProjectRowSource {
 public:
  virtual ~ProjectRowSource() = default;

  // Every item of the project `project_id` as a row, or the failure. `source_argument` is
  // the source's own setting, passed unchanged.
  [[nodiscard]] virtual std::expected<std::vector<integrations::ProjectRow>,
                                      integrations::github::GhError>
  fetch_project_rows(std::string_view project_id, std::string_view source_argument) const = 0;
};

struct ProjectIngestRequest {
  std::string project_id;       // the GitHub Project's node id
  std::string source_argument;  // handed to the source unchanged
};

// Recipient keys, each at most once per list, each list sorted by byte order.
struct RecordDiff {
  std::vector<std::string> added;
  std::vector<std::string> changed;
  std::vector<std::string> removed;

  bool operator==(const RecordDiff&) const = default;
};

struct IngestOutcome {
  std::vector<integrations::ProjectRecipient> recipients;  // in the order of the rows
  std::vector<integrations::IngestWarning> warnings;       // in the order of the rows
  RecordDiff diff;
};

// Calls the source once; its error is returned unchanged. Otherwise reads the rows and
// compares the recipients with `known`. Runs on the caller's thread; `source` is only
// used during the call.
[[nodiscard]] std::expected<IngestOutcome, integrations::github::GhError> ingest_project_rows(
    const ProjectRowSource& source, const ProjectIngestRequest& request,
    const std::vector<integrations::ProjectRecipient>& known);

// Compares two recipient lists by key; of records sharing a key within one list the last
// counts. A key is changed when its two records differ in `github_item_id`,
// `discord_username` or `discord_user_id`; no other field counts.
RecordDiff diff_records_by_id(const std::vector<integrations::ProjectRecipient>& known,
                              const std::vector<integrations::ProjectRecipient>& fetched);

}  // namespace service::sync
